// The one table that decides the dataset field of every server column type. A row
// matches by the client library's type code and, where the kind depends on it, by
// signedness or the binary character set; the size rule turns the server's byte length
// into the field size the packets advertise (characters for texts).
#include "platform/db/FieldTypeMap.h"

#include <mysql.h>

namespace platform {
namespace {

constexpr unsigned kBinaryCharset = 63;

enum class SizeRule { None, Chars, Bytes, Decimal };
enum class Sign { Any, Signed, Unsigned };
enum class Text { Any, Binary, Characters };

struct MapRow {
    enum_field_types sqlType;
    Sign sign;
    Text text;
    FieldType type;
    SizeRule size;
};

// Type code, signedness, character set, field type, size rule. First match wins; the
// special cases that depend on the display length (TINYINT(1), BIT(1), decimals within
// BCD range) are settled in MapColumn after the look-up.
constexpr MapRow kMap[] = {
    {MYSQL_TYPE_TINY, Sign::Signed, Text::Any, FieldType::ShortInt, SizeRule::None},
    {MYSQL_TYPE_TINY, Sign::Unsigned, Text::Any, FieldType::Byte, SizeRule::None},
    {MYSQL_TYPE_SHORT, Sign::Signed, Text::Any, FieldType::SmallInt, SizeRule::None},
    {MYSQL_TYPE_SHORT, Sign::Unsigned, Text::Any, FieldType::Word, SizeRule::None},
    {MYSQL_TYPE_INT24, Sign::Any, Text::Any, FieldType::Integer, SizeRule::None},
    {MYSQL_TYPE_LONG, Sign::Signed, Text::Any, FieldType::Integer, SizeRule::None},
    {MYSQL_TYPE_LONG, Sign::Unsigned, Text::Any, FieldType::LongWord, SizeRule::None},
    {MYSQL_TYPE_LONGLONG, Sign::Any, Text::Any, FieldType::LargeInt, SizeRule::None},
    {MYSQL_TYPE_YEAR, Sign::Any, Text::Any, FieldType::Word, SizeRule::None},
    {MYSQL_TYPE_BIT, Sign::Any, Text::Any, FieldType::LargeInt, SizeRule::None},
    {MYSQL_TYPE_NEWDECIMAL, Sign::Any, Text::Any, FieldType::FMTBcd, SizeRule::Decimal},
    {MYSQL_TYPE_DECIMAL, Sign::Any, Text::Any, FieldType::FMTBcd, SizeRule::Decimal},
    {MYSQL_TYPE_DOUBLE, Sign::Any, Text::Any, FieldType::Float, SizeRule::None},
    {MYSQL_TYPE_FLOAT, Sign::Any, Text::Any, FieldType::Single, SizeRule::None},
    {MYSQL_TYPE_DATE, Sign::Any, Text::Any, FieldType::Date, SizeRule::None},
    {MYSQL_TYPE_NEWDATE, Sign::Any, Text::Any, FieldType::Date, SizeRule::None},
    {MYSQL_TYPE_TIME, Sign::Any, Text::Any, FieldType::Time, SizeRule::None},
    {MYSQL_TYPE_DATETIME, Sign::Any, Text::Any, FieldType::DateTime, SizeRule::None},
    {MYSQL_TYPE_TIMESTAMP, Sign::Any, Text::Any, FieldType::DateTime, SizeRule::None},
    {MYSQL_TYPE_STRING, Sign::Any, Text::Binary, FieldType::Bytes, SizeRule::Bytes},
    {MYSQL_TYPE_STRING, Sign::Any, Text::Characters, FieldType::String, SizeRule::Chars},
    {MYSQL_TYPE_VAR_STRING, Sign::Any, Text::Binary, FieldType::VarBytes, SizeRule::Bytes},
    {MYSQL_TYPE_VAR_STRING, Sign::Any, Text::Characters, FieldType::String, SizeRule::Chars},
    {MYSQL_TYPE_VARCHAR, Sign::Any, Text::Binary, FieldType::VarBytes, SizeRule::Bytes},
    {MYSQL_TYPE_VARCHAR, Sign::Any, Text::Characters, FieldType::String, SizeRule::Chars},
    {MYSQL_TYPE_ENUM, Sign::Any, Text::Any, FieldType::String, SizeRule::Chars},
    {MYSQL_TYPE_SET, Sign::Any, Text::Any, FieldType::String, SizeRule::Chars},
    {MYSQL_TYPE_TINY_BLOB, Sign::Any, Text::Binary, FieldType::Blob, SizeRule::None},
    {MYSQL_TYPE_TINY_BLOB, Sign::Any, Text::Characters, FieldType::Memo, SizeRule::None},
    {MYSQL_TYPE_BLOB, Sign::Any, Text::Binary, FieldType::Blob, SizeRule::None},
    {MYSQL_TYPE_BLOB, Sign::Any, Text::Characters, FieldType::Memo, SizeRule::None},
    {MYSQL_TYPE_MEDIUM_BLOB, Sign::Any, Text::Binary, FieldType::Blob, SizeRule::None},
    {MYSQL_TYPE_MEDIUM_BLOB, Sign::Any, Text::Characters, FieldType::Memo, SizeRule::None},
    {MYSQL_TYPE_LONG_BLOB, Sign::Any, Text::Binary, FieldType::Blob, SizeRule::None},
    {MYSQL_TYPE_LONG_BLOB, Sign::Any, Text::Characters, FieldType::Memo, SizeRule::None},
    {MYSQL_TYPE_JSON, Sign::Any, Text::Any, FieldType::Memo, SizeRule::None},
    {MYSQL_TYPE_GEOMETRY, Sign::Any, Text::Any, FieldType::Blob, SizeRule::None},
    {MYSQL_TYPE_NULL, Sign::Any, Text::Any, FieldType::String, SizeRule::Chars},
};

// Decimals up to this precision and scale fit the BCD field (a currency-sized value);
// wider ones (sums and averages of decimals come back wider) are FMTBcd.
constexpr int kMaxBcdPrecision = 18;
constexpr int kMaxBcdScale = 4;

unsigned BytesPerChar(unsigned charsetNr) {
    if (charsetNr == kBinaryCharset) return 1;
    if (const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_nr(charsetNr))
        return cs->char_maxlen ? cs->char_maxlen : 1;
    return 4;
}

}  // namespace

FieldShape MapColumn(const ColumnInfo& c) {
    const bool isUnsigned = c.Flags & UNSIGNED_FLAG;
    const bool isBinary = c.CharsetNr == kBinaryCharset;
    FieldShape shape;
    shape.AutoIncrement = c.Flags & AUTO_INCREMENT_FLAG;
    const MapRow* row = nullptr;
    for (const MapRow& r : kMap) {
        if (r.sqlType != c.SqlType) continue;
        if (r.sign == Sign::Signed && isUnsigned) continue;
        if (r.sign == Sign::Unsigned && !isUnsigned) continue;
        if (r.text == Text::Binary && !isBinary) continue;
        if (r.text == Text::Characters && isBinary) continue;
        row = &r;
        break;
    }
    if (!row) {
        shape.DataType = FieldType::String;
        shape.Size = int(c.Length / BytesPerChar(c.CharsetNr));
        return shape;
    }
    shape.DataType = row->type;
    switch (row->size) {
    case SizeRule::None: break;
    case SizeRule::Chars: shape.Size = int(c.Length / BytesPerChar(c.CharsetNr)); break;
    case SizeRule::Bytes: shape.Size = int(c.Length); break;
    case SizeRule::Decimal: {
        // The display length counts the sign and the decimal point.
        int precision = int(c.Length) - (c.Decimals > 0 ? 1 : 0) - (isUnsigned ? 0 : 1);
        shape.Precision = precision;
        shape.Scale = int(c.Decimals);
        shape.Size = int(c.Decimals);
        if (precision <= kMaxBcdPrecision && int(c.Decimals) <= kMaxBcdScale)
            shape.DataType = FieldType::BCD;
        break;
    }
    }
    if (c.SqlType == MYSQL_TYPE_TINY && c.Length == 1) shape.DataType = FieldType::Boolean;
    if (c.SqlType == MYSQL_TYPE_BIT && c.Length == 1) shape.DataType = FieldType::Boolean;
    if (shape.AutoIncrement &&
        (shape.DataType == FieldType::Integer || shape.DataType == FieldType::LongWord))
        shape.DataType = FieldType::AutoInc;
    return shape;
}

}  // namespace platform
