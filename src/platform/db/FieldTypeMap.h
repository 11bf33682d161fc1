// FieldTypeMap: how a result column of the server becomes a dataset field (type, size in
// characters, precision, scale, auto-increment). The whole mapping is the one table in
// FieldTypeMap.cpp, so that what every data packet advertises is decided in one place.
#pragma once

#include <string>

#include "platform/core/FieldType.h"

namespace platform {

// What the server says about a column, independent of the client library's structs.
struct ColumnInfo {
    int SqlType = 0;          // enum_field_types of the client library
    unsigned long Length = 0; // display length in bytes as the server reports it
    unsigned Decimals = 0;
    unsigned Flags = 0;       // NOT_NULL_FLAG, UNSIGNED_FLAG, AUTO_INCREMENT_FLAG, ...
    unsigned CharsetNr = 0;   // 63 = binary
};

struct FieldShape {
    FieldType DataType = FieldType::Unknown;
    int Size = 0;             // characters for texts, decimals for BCD/FMTBcd, else 0
    int Precision = 0;        // digits of a decimal
    int Scale = 0;            // decimals of a decimal
    bool AutoIncrement = false;
};

FieldShape MapColumn(const ColumnInfo& column);

}  // namespace platform
