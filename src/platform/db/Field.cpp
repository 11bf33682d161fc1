// Field value conversions. They follow the platform's field classes: each kind reads
// and writes the value its class would (a Date field keeps the day, a Boolean's text is
// "True"/"False", a Float's text uses the decimal comma) and NULL reads as 0, "" or
// false.
#include "platform/db/Field.h"

#include <cmath>

#include "platform/core/Convert.h"
#include "platform/core/Text.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"

namespace platform {

namespace {

// Coerce lists the same kinds in its integer case; a kind added to one list belongs in the other,
// or SetAsString would parse its text as a number and Coerce would not store it as one.
bool IsIntegerKind(FieldType t) {
    switch (t) {
    case FieldType::ShortInt: case FieldType::Byte: case FieldType::SmallInt: case FieldType::Word:
    case FieldType::Integer: case FieldType::LongWord: case FieldType::LargeInt:
    case FieldType::AutoInc:
        return true;
    default:
        return false;
    }
}

bool IsFloatKind(FieldType t) {
    return t == FieldType::Float || t == FieldType::Single || t == FieldType::Extended;
}

bool IsDecimalKind(FieldType t) {
    return t == FieldType::Currency || t == FieldType::BCD || t == FieldType::FMTBcd;
}

}  // namespace

Field::Field(DataSet* owner, int index, std::string name, FieldType type, int size)
    : owner_(owner), index_(index), name_(std::move(name)), type_(type), size_(size) {}

// Makes an existing Field describe another column. Each attribute goes back to its starting value,
// or a display format or read-only flag would carry over from the previous column; a new attribute
// needs its reset here too.
void Field::Reuse(DataSet* owner, int index, std::string_view name, FieldType type, int size) {
    owner_ = owner;
    index_ = index;
    name_.assign(name);
    displayLabel_.clear();
    displayFormat_.clear();
    type_ = type;
    size_ = size;
    precision_ = 0;
    scale_ = 0;
    displayWidth_ = 0;
    required_ = false;
    readOnly_ = false;
    autoIncrement_ = false;
}

bool Field::IsNumeric() const {
    return IsIntegerKind(type_) || IsFloatKind(type_) || IsDecimalKind(type_);
}

bool Field::IsDateTimeKind() const {
    return type_ == FieldType::Date || type_ == FieldType::Time || type_ == FieldType::DateTime ||
           type_ == FieldType::TimeStamp;
}

// Blob and byte kinds are not text here, which matters to SetAsString: empty text stored in them
// becomes NULL, while in a text field it stays an empty string.
bool Field::IsTextKind() const {
    return type_ == FieldType::String || type_ == FieldType::WideString ||
           type_ == FieldType::Memo || type_ == FieldType::WideMemo;
}

// The field holds no value of its own: reads and writes go to the owner's slot index_, so the
// owner must outlive the field's use.
Variant Field::Value() const { return owner_->GetFieldValue(index_); }

bool Field::IsNull() const { return owner_->GetFieldIsNull(index_); }

// The field's kind picks the format, not the kind of value held. A boolean field holding a number
// still reads "True" or "False".
std::string Field::AsString() const {
    Variant v = Value();
    if (v.IsEmpty()) return {};
    switch (type_) {
    case FieldType::Boolean:
        return v.AsBoolean() ? "True" : "False";
    case FieldType::Date:
        return DateToStr(v.AsDateTime());
    case FieldType::Time:
        return TimeToStr(v.AsDateTime());
    case FieldType::DateTime: case FieldType::TimeStamp:
        return DateTimeToStr(v.AsDateTime());
    case FieldType::Float: case FieldType::Single: case FieldType::Extended:
        return FloatToStr(v.AsFloat());
    case FieldType::Currency: case FieldType::BCD: case FieldType::FMTBcd:
        // Coerce leaves a Double in an FMTBcd field as it is, so it is printed as a float here
        // rather than turned into Currency first. A value held as text is returned unchanged.
        if (v.Type() == VarType::Double) return FloatToStr(v.AsFloat());
        if (v.Type() == VarType::String) return v.AsString();
        return CurrToStr(v.AsCurrency());
    case FieldType::Blob: case FieldType::Bytes: case FieldType::VarBytes:
        if (const Bytes* b = v.Get<Bytes>()) return b->data;
        return v.AsString();
    default:
        return v.AsString();
    }
}

int32_t Field::AsInteger() const {
    Variant v = Value();
    if (v.IsEmpty()) return 0;
    // llround takes halves away from zero: 2.5 gives 3 and -2.5 gives -3. The result is then
    // narrowed to 32 bits without a range check, so larger values need AsLargeInt.
    if (v.Type() == VarType::Double) return int32_t(std::llround(v.AsFloat()));
    if (v.Type() == VarType::Currency) return int32_t(std::llround(v.AsCurrency().ToDouble()));
    return v.AsInteger();
}

int64_t Field::AsLargeInt() const {
    Variant v = Value();
    if (v.IsEmpty()) return 0;
    if (v.Type() == VarType::Double) return std::llround(v.AsFloat());
    if (v.Type() == VarType::Currency) return std::llround(v.AsCurrency().ToDouble());
    return v.AsLargeInt();
}

double Field::AsFloat() const {
    Variant v = Value();
    if (v.IsEmpty()) return 0;
    return v.AsFloat();
}

Currency Field::AsCurrency() const {
    Variant v = Value();
    if (v.IsEmpty()) return Currency();
    return v.AsCurrency();
}

TDateTime Field::AsDateTime() const {
    Variant v = Value();
    if (v.IsEmpty()) return TDateTime();
    // Text is parsed by the field's kind with the system's formats. Coerce takes the wider path
    // through AsDateTimeOf, which tries SQL text as well.
    if (v.Type() == VarType::String) {
        const std::string_view s = *v.GetText();
        if (type_ == FieldType::Date) return StrToDate(s);
        if (type_ == FieldType::Time) return StrToTime(s);
        return StrToDateTime(s);
    }
    return v.AsDateTime();
}

bool Field::AsBoolean() const {
    Variant v = Value();
    if (v.IsEmpty()) return false;
    return v.AsBoolean();
}

// Raw bytes come back untouched; any other value comes back as the text AsString makes of it, so a
// Date field gives its formatted day.
std::string Field::AsBytes() const {
    Variant v = Value();
    if (v.IsEmpty()) return {};
    if (const Bytes* b = v.Get<Bytes>()) return b->data;
    return AsString();
}

// Turns a value into the form this kind of field stores, so that the readers above find the type
// they expect. SetValue sends each value through here, and an empty variant is stored as NULL
// whatever the kind.
Variant Field::Coerce(const Variant& v) const {
    if (v.IsEmpty()) return Variant::Null();
    switch (type_) {
    case FieldType::String: case FieldType::WideString: {
        std::string s = v.Type() == VarType::Bytes ? v.Get<Bytes>()->data : v.AsString();
        // size_ counts characters while s.size() counts bytes. Text that fits in bytes surely fits
        // in characters, so the count is made only beyond that: with size_ 3, three two-byte
        // characters take 6 bytes, count as 3 and are kept whole. Longer text is cut without an
        // error.
        if (size_ > 0 && s.size() > size_t(size_) && CharLength(s) > size_t(size_))
            s = CharSubstr(s, 0, size_t(size_));
        return Variant(std::move(s));
    }
    case FieldType::Memo: case FieldType::WideMemo:
        return Variant(v.Type() == VarType::Bytes ? v.Get<Bytes>()->data : v.AsString());
    case FieldType::Blob: case FieldType::Bytes: case FieldType::VarBytes: {
        // Bytes pass unchanged; other values are wrapped as the bytes of their text, which is how
        // SetAsString fills a blob.
        if (v.Get<Bytes>()) return v;
        return Variant(Bytes{v.AsString()});
    }
    case FieldType::Boolean:
        return Variant(v.AsBoolean());
    case FieldType::ShortInt: case FieldType::Byte: case FieldType::SmallInt: case FieldType::Word:
    case FieldType::Integer: case FieldType::LongWord: case FieldType::LargeInt:
    case FieldType::AutoInc:
        // A Double is rounded as AsInteger does, so 2.5 is stored as 3.
        if (v.Type() == VarType::Double) return Variant(int64_t(std::llround(v.AsFloat())));
        return Variant(v.AsLargeInt());
    case FieldType::Float: case FieldType::Single: case FieldType::Extended:
        return Variant(v.AsFloat());
    case FieldType::Currency: case FieldType::BCD:
        return Variant(v.AsCurrency());
    case FieldType::FMTBcd:
        // Unlike Currency and BCD, this kind keeps a Double as given, without passing it through
        // Currency.
        if (v.Type() == VarType::Double) return v;
        return Variant(v.AsCurrency());
    case FieldType::Date:
        // Only the day is kept: a value at 14:30 loses its time, and the Time case below keeps
        // just the 14:30.
        return Variant(DateOf(AsDateTimeOf(v)));
    case FieldType::Time:
        return Variant(TimeOf(AsDateTimeOf(v)));
    case FieldType::DateTime: case FieldType::TimeStamp:
        return Variant(AsDateTimeOf(v));
    default:
        return v;
    }
}

// Tries the system's formats first and SQL text last. A Time field tries a bare time before a full
// date and time; for other kinds the time-only attempt is skipped.
TDateTime Field::AsDateTimeOf(const Variant& v) const {
    if (v.Type() == VarType::String) {
        const std::string_view s = *v.GetText();
        TDateTime out;
        if (type_ == FieldType::Time && TryStrToTime(s, out)) return out;
        if (TryStrToDateTime(s, out)) return out;
        return SqlTextToDateTime(s);
    }
    return v.AsDateTime();
}

// The read-only test comes first, and Coerce finishes before the dataset is called, so a value
// that cannot be converted raises its error with the row unchanged.
void Field::SetValue(const Variant& v) {
    if (readOnly_)
        throw EDatabaseError("Field '" + DisplayName() + "' cannot be modified");
    owner_->SetFieldValue(index_, Coerce(v));
}

void Field::SetAsString(const std::string& v) {
    // Text given to a field of another kind is parsed with the system's formats.
    if (IsTextKind() || v.empty()) {
        // Empty text clears a field of another kind to NULL instead of failing in a parser. Only
        // truly empty text counts; a single space goes on to the conversion below.
        SetValue(v.empty() && !IsTextKind() ? Variant::Null() : Variant(v));
        return;
    }
    switch (type_) {
    case FieldType::Float: case FieldType::Single: case FieldType::Extended:
        SetValue(Variant(StrToFloat(v)));
        return;
    case FieldType::Currency: case FieldType::BCD: case FieldType::FMTBcd:
        SetValue(Variant(StrToCurr(v)));
        return;
    case FieldType::Date:
        SetValue(Variant(StrToDate(v)));
        return;
    case FieldType::Time:
        SetValue(Variant(StrToTime(v)));
        return;
    case FieldType::DateTime: case FieldType::TimeStamp:
        SetValue(Variant(StrToDateTime(v)));
        return;
    case FieldType::Boolean: {
        // Case and outer spaces are ignored, so " s " gives true. Text outside the two lists
        // raises an error rather than reading as false.
        std::string u = UpperCase(Trim(v));
        if (u == "TRUE" || u == "T" || u == "S" || u == "1") SetValue(Variant(true));
        else if (u == "FALSE" || u == "F" || u == "N" || u == "0") SetValue(Variant(false));
        else throw EConvertError("'" + v + "' is not a valid boolean value for field '" + DisplayName() + "'");
        return;
    }
    default:
        // Integer kinds are what is left of the numeric ones here, as floats and decimals returned
        // above. Blob and byte kinds fall through with their text, which Coerce wraps as bytes.
        if (IsNumeric()) { SetValue(Variant(StrToInt64(v))); return; }
        SetValue(Variant(v));
    }
}

}  // namespace platform
