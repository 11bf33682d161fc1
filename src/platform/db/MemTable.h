// MemTable: the in-memory client dataset. Field definitions (type, size, required,
// read-only), then rows edited through the usual states: Append/Insert/Edit set the
// fields, Post stores the row (checking required fields: "Field 'X' must have a value"),
// Cancel drops the change, Delete removes the row. It keeps rows in the order of the
// active index (field lists, each field ascending or descending) or in insertion order,
// can hide rows through a simple filter ("A='x' and B>2"), numbers AutoInc fields and
// cuts texts to their size. Data packets are built from it and loaded into it through
// the field definitions and AppendRecord.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/FieldType.h"
#include "platform/core/Variant.h"
#include "platform/db/DataSet.h"

namespace platform {

struct FieldDef {
    std::string Name;
    FieldType DataType = FieldType::String;
    int Size = 0;           // characters for texts; decimals for BCD/FMTBcd
    bool Required = false;
    bool ReadOnly = false;
    int Precision = 0;      // digits of BCD/FMTBcd
    std::string DisplayLabel;
};

struct IndexDef {
    std::string Name;
    std::string Fields;      // "A;B"
    std::string DescFields;  // the fields of Fields that sort descending
    bool CaseInsensitive = false;
};

class MemTable : public DataSet {
public:
    MemTable();
    ~MemTable() override;

    // Structure. Changing definitions needs a closed table.
    std::vector<FieldDef>& FieldDefs() { return fieldDefs_; }
    const std::vector<FieldDef>& FieldDefs() const { return fieldDefs_; }
    FieldDef& AddFieldDef(std::string name, FieldType type, int size = 0, bool required = false);
    void ClearFieldDefs();
    // Builds the fields from the definitions and opens the table empty.
    void CreateDataSet();
    void Open();   // as CreateDataSet when not active; keeps rows otherwise
    void Close();  // drops rows and fields, keeps definitions and indexes
    void EmptyDataSet();

    DataSetState State() const override { return state_; }

    // Row editing.
    void Append();  // new row placed at the end (or at its index position on Post)
    void Insert();  // new row placed before the current one
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Appends and posts one row with the values in field order (fewer values leave the
    // rest NULL). The fast path for building tables from packets and queries.
    void AppendRecord(const VariantArray& values);

    // Indexes.
    void AddIndex(IndexDef index);
    void SetIndexName(std::string_view name);      // "" for insertion order
    void SetIndexFieldNames(std::string_view fields);  // ascending, "" for none
    const std::string& IndexFieldNames() const { return indexFieldNames_; }

    // Filter: comparisons (= <> < > <= >=) of a field with a literal ('text', number,
    // NULL), IS [NOT] NULL, AND, OR, NOT and parentheses.
    void SetFilter(std::string filter);
    const std::string& Filter() const { return filterText_; }
    void SetFiltered(bool filtered);
    bool Filtered() const { return filtered_; }

    bool Locate(std::string_view fieldNames, const Variant& values,
                LocateOptions options = {}) override;

    int RecordCount() const override { return int(view_.size()); }
    Variant GetFieldValue(int index) const override;
    void SetFieldValue(int index, const Variant& value) override;

    struct FilterExpr;  // parsed filter (MemTable.cpp)

    // Runs at Post before the required check; the default calls OnBeforePost when set.
    // TKaClientDataSet puts its own required check in front of it.
    std::function<void(MemTable&)> OnBeforePost;

protected:
    virtual void DoBeforePost();
    // The platform's required check: the first required, writable field that is NULL
    // (or an empty text) raises "Field 'X' must have a value".
    void CheckRequired() const;
    void BeforeScroll() override;
    Variant GetRowValue(int row, int index) const override;

private:
    struct Row { VariantArray values; };
    struct KeyPart { int field; bool desc; bool caseInsensitive; };

    void Rebuild();  // view_ from rows_ by the active index and filter
    bool Visible(const Row& r) const;
    int CompareRows(const Row& a, const Row& b) const;
    void CheckActive() const;
    void CheckBrowse(const char* operation);
    void SetKeys(std::vector<KeyPart> keys);

    std::vector<FieldDef> fieldDefs_;
    std::vector<std::unique_ptr<Row>> rows_;  // every row, owner
    std::vector<Row*> view_;                  // visible rows in index order
    DataSetState state_ = DataSetState::Inactive;
    std::unique_ptr<Row> buffer_;             // row being edited or inserted
    Row* editing_ = nullptr;                  // stored row under Edit
    bool appending_ = false;
    int insertAt_ = 0;
    std::vector<IndexDef> indexes_;
    std::string indexName_;
    std::string indexFieldNames_;
    std::vector<KeyPart> keys_;
    std::string filterText_;
    bool filtered_ = false;
    std::shared_ptr<FilterExpr> filter_;
    int64_t autoIncNext_ = 1;
};

}  // namespace platform
