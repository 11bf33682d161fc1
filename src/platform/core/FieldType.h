// FieldType: the dataset model's field types, shared by query fields, in-memory tables
// and data packets. The names are the ones logs and error texts print.
#pragma once

#include <string_view>

namespace platform {

enum class FieldType {
    Unknown,
    String,      // fixed-size text (CHAR/VARCHAR(n))
    WideString,
    ShortInt,    // 8-bit signed (TINYINT)
    Byte,        // 8-bit unsigned
    SmallInt,    // 16-bit (SMALLINT)
    Word,        // 16-bit unsigned
    Integer,     // 32-bit (INT, MEDIUMINT)
    LongWord,    // 32-bit unsigned (INT UNSIGNED)
    LargeInt,    // 64-bit (BIGINT)
    AutoInc,     // auto-increment integer
    Boolean,     // TINYINT(1)
    Float,       // DOUBLE
    Single,      // FLOAT
    Extended,
    Currency,
    BCD,
    FMTBcd,      // DECIMAL
    Date,
    Time,
    DateTime,
    TimeStamp,
    Bytes,
    VarBytes,
    Blob,
    Memo,        // TEXT
    WideMemo,
    Variant,
    DataSet,     // nested dataset
};

std::string_view FieldTypeName(FieldType t);  // "ftString", "ftInteger", ...

}  // namespace platform
