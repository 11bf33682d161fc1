// KaDBClient: TKaClientDataSet, the client dataset modules fill field by field to build
// result packets, and the free routines on datasets, fields and query parameters that
// the same code uses. The dataset can write into read-only fields, append or copy the
// rows of another dataset, keep its packet in a blob field, and never posts a row whose
// required fields are empty ("Field 'X' must have a value").
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Variant.h"
#include "platform/db/MemTable.h"

namespace platform {
class DataSet;
class Field;
class Param;
}

// Packet formats of SaveToField. This server writes the XML form for all three: it is
// the form its packets travel in, and LoadFromField reads it back.
enum class TDataPacketFormat { dfBinary, dfXML, dfXMLUTF8 };

class TKaClientDataSet : public platform::MemTable {
public:
    void ForceValue(std::string_view FieldName, const platform::Variant& Value);
    // Appends every row of the source, copying fields by name (ignoring case).
    void AppendDataSet(platform::DataSet& Source);
    // Takes the source's field structure (name, type, size, required) and rows.
    void LoadFromDataSet(platform::DataSet& Source);
    void SaveToField(platform::Field& Field, TDataPacketFormat Format = TDataPacketFormat::dfBinary);
    void LoadFromField(platform::Field& Field);
    void CheckRequired();

protected:
    // The required-field check first, then the ordinary before-post step.
    void DoBeforePost() override;
};

bool FieldExistsByDisplayName(const platform::DataSet& DataSet, std::string_view DisplayName);
void SetFieldDisplay(platform::DataSet& DataSet, std::string_view FieldName, const std::string& DisplayLabel,
                     int DisplayWidth, const std::string& DisplayFormat);
// Writes the value even into a read-only field; the flag is put back in every case.
void ForceFieldValue(platform::Field& Field, const platform::Variant& Value, bool AsText = false);
void ForceFieldValueByName(platform::DataSet& DataSet, std::string_view FieldName, const platform::Variant& Value);
void AssignParamFromField(platform::Param& Param, const platform::Field& Field);
// The first required field that is NULL (or an empty text) raises "Field '%s' must have a value".
void CheckRequiredFields(const platform::DataSet& DataSet);
