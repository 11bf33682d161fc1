// Field: one column of a dataset (a query result or an in-memory table) with its
// metadata and the value of the dataset's current row. Values are platform::Variant; the
// As... accessors apply the platform's conversions with the system's formats (a Date
// field's AsString is the short date, a Float's is "12,5", NULL reads as 0, "" or false).
// Setters work on in-memory tables in edit or insert state and cut texts to the size.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/FieldType.h"
#include "platform/core/Variant.h"

namespace platform {

class DataSet;

class Field {
public:
    Field(DataSet* owner, int index, std::string name, FieldType type, int size = 0);

    // Metadata.
    const std::string& Name() const { return name_; }
    // The display label when one was given, else the name.
    const std::string& DisplayName() const { return displayLabel_.empty() ? name_ : displayLabel_; }
    const std::string& DisplayLabel() const { return displayLabel_; }
    void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
    int DisplayWidth() const { return displayWidth_; }
    void SetDisplayWidth(int width) { displayWidth_ = width; }
    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(std::string format) { displayFormat_ = std::move(format); }
    FieldType DataType() const { return type_; }
    int Size() const { return size_; }
    int Precision() const { return precision_; }
    int Scale() const { return scale_; }
    bool Required() const { return required_; }
    bool ReadOnly() const { return readOnly_; }
    bool AutoIncrement() const { return autoIncrement_; }
    void SetRequired(bool v) { required_ = v; }
    void SetReadOnly(bool v) { readOnly_ = v; }
    void SetAutoIncrement(bool v) { autoIncrement_ = v; }
    void SetPrecision(int precision, int scale) { precision_ = precision; scale_ = scale; }
    int Index() const { return index_; }          // 0-based position in the dataset
    int FieldNo() const { return index_ + 1; }
    DataSet& Owner() const { return *owner_; }
    bool IsNumeric() const;                       // integer, float, currency and decimal kinds
    bool IsDateTimeKind() const;                  // Date, Time, DateTime, TimeStamp
    bool IsTextKind() const;                      // String, WideString, Memo, WideMemo

    // Value of the current row.
    Variant Value() const;
    bool IsNull() const;
    std::string AsString() const;
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    std::string AsBytes() const;  // raw bytes of a blob (the text of other kinds)

    // Writing (in-memory tables in edit/insert state). A read-only field refuses with
    // "Field 'X' cannot be modified"; a text longer than Size is cut to Size characters.
    void SetValue(const Variant& v);
    void SetAsString(const std::string& v);
    void SetAsInteger(int32_t v) { SetValue(Variant(int64_t(v))); }
    void SetAsLargeInt(int64_t v) { SetValue(Variant(v)); }
    void SetAsFloat(double v) { SetValue(Variant(v)); }
    void SetAsCurrency(Currency v) { SetValue(Variant(v)); }
    void SetAsDateTime(TDateTime v) { SetValue(Variant(v)); }
    void SetAsBoolean(bool v) { SetValue(Variant(v)); }
    void Clear() { SetValue(Variant::Null()); }
    Field& operator=(const Variant& v) { SetValue(v); return *this; }

    // The value converted to this field's kind (text cut to size, date-only for Date,
    // ...) as it would be stored; used by SetValue and by in-memory tables.
    Variant Coerce(const Variant& v) const;

private:
    friend class DataSet;
    // Makes a field of a list that closed into a new one, as the constructor would make
    // it, keeping the room its texts had.
    void Reuse(DataSet* owner, int index, std::string_view name, FieldType type, int size);
    TDateTime AsDateTimeOf(const Variant& v) const;

    DataSet* owner_;
    int index_;
    std::string name_;
    std::string displayLabel_;
    std::string displayFormat_;
    FieldType type_;
    int size_;
    int precision_ = 0;
    int scale_ = 0;
    int displayWidth_ = 0;
    bool required_ = false;
    bool readOnly_ = false;
    bool autoIncrement_ = false;
};

}  // namespace platform
