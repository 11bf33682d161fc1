// DataSet: what a query result and an in-memory table have in common: an ordered list
// of fields, a cursor over rows (First/Next/Prior/Last, Eof/Bof, RecNo, RecordCount),
// field look-up by name (case-insensitive) and Locate. Code that only reads rows, such
// as the data-packet builder, is written against this class.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Variant.h"
#include "platform/db/Field.h"

namespace platform {

enum class DataSetState { Inactive, Browse, Edit, Insert };

struct LocateOptions {
    bool CaseInsensitive = false;
    bool PartialKey = false;  // texts match when they start with the value sought
};

class DataSet {
public:
    DataSet() = default;
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;
    virtual ~DataSet();

    // Fields, in column order.
    int FieldCount() const { return int(fields_.size()); }
    Field& Fields(int index) const;                 // raises on a bad index
    const std::vector<std::unique_ptr<Field>>& FieldList() const { return fields_; }
    Field* FindField(std::string_view name) const;  // nullptr when absent
    Field& FieldByName(std::string_view name) const; // "Field 'X' not found"
    Variant FieldValues(std::string_view name) const { return FieldByName(name).Value(); }

    // Cursor. RecNo is 1-based (0 on an empty dataset).
    bool Active() const { return active_; }
    virtual DataSetState State() const { return active_ ? DataSetState::Browse : DataSetState::Inactive; }
    bool IsEmpty() const { return RecordCount() == 0; }
    virtual int RecordCount() const = 0;
    int RecNo() const { return RecordCount() == 0 ? 0 : cursor_ + 1; }
    void SetRecNo(int recNo);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    void First();
    void Last();
    void Next();
    void Prior();
    void MoveBy(int distance);

    // Finds the first row whose fields (names separated by ';') equal the values (one
    // value, or a variant array of as many values); moves there and answers true, or
    // stays and answers false.
    virtual bool Locate(std::string_view fieldNames, const Variant& values,
                        LocateOptions options = {});

    // Value of a field in the current row; an empty dataset gives Null.
    virtual Variant GetFieldValue(int index) const = 0;
    virtual bool GetFieldIsNull(int index) const { return GetFieldValue(index).IsNull(); }
    // Writing a field; only in-memory tables accept it.
    virtual void SetFieldValue(int index, const Variant& value);

    // Splits "A;B;C" and finds every field (raising for an unknown one).
    std::vector<Field*> FieldsByNames(std::string_view names) const;

protected:
    // Subclasses rebuild the field list when they open and clear it when they close.
    Field& AddField(std::string_view name, FieldType type, int size);
    void ClearFields();
    void SetActive(bool active) { active_ = active; }
    // Places the cursor on a row (0-based) and sets Eof/Bof as a fresh First does.
    void SetCursor(int row);
    int Cursor() const { return cursor_; }
    // Called before the cursor moves (in-memory tables post a pending edit there).
    virtual void BeforeScroll() {}
    // values already converted to the fields' kinds.
    bool RowMatches(int row, const std::vector<Field*>& fields, const VariantArray& values,
                    const LocateOptions& options) const;
    virtual Variant GetRowValue(int row, int index) const = 0;

private:
    std::vector<std::unique_ptr<Field>> fields_;
    bool active_ = false;
    int cursor_ = 0;
    bool eof_ = true;
    bool bof_ = true;
};

}  // namespace platform
