// TKaClientDataSet and the dataset helpers. Row positions of the datasets involved are
// restored after copying, also when a copy stops on an error.
#include "base/KaDBClient.h"

#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"

using platform::DataSet;
using platform::Field;
using platform::FieldType;
using platform::Variant;

void TKaClientDataSet::ForceValue(std::string_view FieldName, const Variant& Value) {
    ForceFieldValueByName(*this, FieldName, Value);
}

// Both positions are noted before the source is moved, and the local guard puts them back on
// return or on an exception. Rows posted before an error stay in this dataset.
void TKaClientDataSet::AppendDataSet(DataSet& Source) {
    const int sourceRow = Source.RecNo();
    const int ownRow = RecNo();
    struct Restore {
        DataSet& src;
        TKaClientDataSet& self;
        int srcRow, ownRow;
        // Exceptions are swallowed here because one leaving a destructor, above all during
        // unwinding, would end the process.
        ~Restore() {
            try {
                // A row left half filled by a failed copy is discarded first, before this dataset
                // is moved to another row.
                if (self.State() == platform::DataSetState::Insert) self.Cancel();
                if (srcRow > 0) src.SetRecNo(srcRow);
                if (ownRow > 0 && self.Active()) self.SetRecNo(ownRow);
            } catch (...) {
            }
        }
    } restore{Source, *this, sourceRow, ownRow};
    // Source field of each own field, by name.
    std::vector<Field*> from;
    // The list runs parallel to this dataset's own fields, so index i means the same field in
    // both. A name the source lacks leaves a null entry, and that field is skipped for every row.
    for (const auto& f : FieldList()) from.push_back(Source.FindField(f->Name()));
    for (Source.First(); !Source.Eof(); Source.Next()) {
        Append();
        for (size_t i = 0; i < from.size(); ++i)
            if (from[i]) Fields(int(i)).SetValue(from[i]->Value());
        // The required-field check applies here, so a required field left empty by the copy stops
        // it at this row.
        Post();
    }
}

void TKaClientDataSet::LoadFromDataSet(DataSet& Source) {
    // The order matters: the old table is closed, its definitions replaced, the new table created,
    // and only then filled. The source must be a different dataset, because this one loses its
    // structure before the source's fields are read.
    Close();
    FieldDefs().clear();
    for (const auto& f : Source.FieldList()) {
        platform::FieldDef& d = AddFieldDef(f->Name(), f->DataType(), f->Size(), f->Required());
        d.Precision = f->Precision();
    }
    CreateDataSet();
    AppendDataSet(Source);
    First();
}

void TKaClientDataSet::SaveToField(Field& Field, TDataPacketFormat) {
    std::string xml = platform::DataPacket::FromMemTable(*this)->ToXml();
    Field.SetValue(Variant(platform::Bytes{std::move(xml)}));
}

void TKaClientDataSet::LoadFromField(Field& Field) {
    platform::DataPacket::FromXml(Field.AsBytes())->LoadIntoMemTable(*this);
    First();
}

void TKaClientDataSet::CheckRequired() { CheckRequiredFields(*this); }

void TKaClientDataSet::DoBeforePost() {
    // The check comes first so that a row with a missing value raises before the inherited step
    // runs.
    CheckRequired();
    MemTable::DoBeforePost();
}

bool FieldExistsByDisplayName(const DataSet& DataSet, std::string_view DisplayName) {
    for (const auto& f : DataSet.FieldList())
        if (f->DisplayName() == DisplayName) return true;
    return false;
}

void SetFieldDisplay(DataSet& DataSet, std::string_view FieldName, const std::string& DisplayLabel,
                     int DisplayWidth, const std::string& DisplayFormat) {
    Field& f = DataSet.FieldByName(FieldName);
    f.SetDisplayLabel(DisplayLabel);
    f.SetDisplayWidth(DisplayWidth);
    // For other kinds of field, such as text, the display format passed in is ignored.
    if (f.IsNumeric() || f.IsDateTimeKind()) f.SetDisplayFormat(DisplayFormat);
}

void ForceFieldValue(Field& Field, const Variant& Value, bool AsText) {
    const bool wasReadOnly = Field.ReadOnly();
    Field.SetReadOnly(false);
    try {
        // A string value goes through the field's text conversion even when `AsText` is false;
        // other types are handed over as they are. `AsText` forces every value through its text
        // form.
        if (AsText) Field.SetAsString(Value.AsString());
        else if (Value.Type() == platform::VarType::String) Field.SetAsString(std::string(*Value.GetText()));
        else Field.SetValue(Value);
    } catch (...) {
        // The flag is restored on this path too, and the original exception then continues to the
        // caller.
        Field.SetReadOnly(wasReadOnly);
        throw;
    }
    Field.SetReadOnly(wasReadOnly);
}

void ForceFieldValueByName(DataSet& DataSet, std::string_view FieldName, const Variant& Value) {
    ForceFieldValue(DataSet.FieldByName(FieldName), Value, false);
}

void AssignParamFromField(platform::Param& Param, const Field& Field) {
    // An auto-increment column becomes a plain integer parameter; other types carry over
    // unchanged.
    Param.SetDataType(Field.DataType() == FieldType::AutoInc ? FieldType::Integer : Field.DataType());
    if (Field.IsNull()) {
        // A NULL still carries the type chosen above, so the parameter is cleared but not left
        // untyped.
        Param.Clear(Param.DataType());
        return;
    }
    const FieldType type = Param.DataType();
    Param.SetValue(Field.Value());
    Param.SetDataType(type);  // the field's type decides how the value is written
}

void CheckRequiredFields(const DataSet& DataSet) {
    for (const auto& f : DataSet.FieldList()) {
        if (!f->Required()) continue;
        bool empty = f->IsNull();
        // Only text can be empty without being NULL. A zero counts as a value, and so does a text
        // of spaces, since nothing is trimmed.
        if (!empty && (f->IsTextKind() || f->DataType() == FieldType::String)) empty = f->AsString().empty();
        if (empty) throw platform::Exception("Field '" + f->DisplayName() + "' must have a value");
    }
}
