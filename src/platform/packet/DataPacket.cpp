// DataPacket: the in-memory side of the packet (field list, row-major values, row states).
// The XML form is in PacketXml.cpp, building from datasets in PacketBuilder.cpp.
#include "platform/packet/DataPacket.h"

#include <stdexcept>

#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/ColunasLidas.h"

namespace platform {

void ThrowInvalidDataPacket() {
    throw Exception(kInvalidDataPacket, "EDBClient");
}

// Each field goes through AddField, so the list gets the same checks and adjustments as fields
// added one by one, and a repeated or empty name throws from the constructor.
DataPacket::DataPacket(std::vector<PacketField> fields) {
    fields_.reserve(fields.size());
    for (auto& f : fields) AddField(std::move(f));
}

DataPacket::~DataPacket() { colunas::Esquecer(this); }

// Returns -1 when no field matches, so test the result before using it as an index; FieldIndexOf
// throws instead.
int DataPacket::FieldIndex(std::string_view name) const {
    colunas::ColunaProcurada(this, name, false);
    // Exact match first: the usual case, and cheaper than case folding.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].Name == name) return int(i);
    for (size_t i = 0; i < fields_.size(); ++i)
        if (SameText(fields_[i].Name, name)) return int(i);
    return -1;
}

size_t DataPacket::FieldIndexOf(std::string_view name) const {
    colunas::ColunaProcurada(this, name, true);
    int i = FieldIndex(name);
    if (i < 0)
        throw Exception("Campo '" + std::string(name) + "' não encontrado no pacote de dados");
    return size_t(i);
}

void DataPacket::AddField(PacketField field) {
    Changed();
    // Values lie in one flat array with the field count as the row width. Going from 2 to 3 fields
    // would move the start of row 1 from cell 2 to cell 3 and misread the stored rows, so fields
    // are fixed once a row exists.
    if (!states_.empty())
        throw Exception("Não é possível incluir o campo '" + field.Name +
                        "' num pacote de dados que já tem registros");
    if (field.Name.empty())
        throw Exception("Campo sem nome no pacote de dados");
    // FieldIndex also matches regardless of letter case, so "Nome" and "NOME" count as the same
    // field.
    if (FieldIndex(field.Name) >= 0)
        throw Exception("Campo '" + field.Name + "' repetido no pacote de dados");
    if (field.Type == FieldType::AutoInc) field.AutoInc = true;
    // Numbers, flags and dates have no size of their own; a size given to one (a rule's
    // "size 10 when 0" reaching a SmallInt) would make the field invalid for a client
    // dataset, so it is dropped here.
    switch (field.Type) {
        case FieldType::String: case FieldType::WideString: case FieldType::Bytes:
        case FieldType::VarBytes: case FieldType::Blob: case FieldType::Memo:
        case FieldType::WideMemo: case FieldType::BCD: case FieldType::FMTBcd:
            break;
        default:
            field.Size = 0;
    }
    fields_.push_back(std::move(field));
}

// With 3 fields, row 2 is the cells 6 to 8. The span points into values_, so appending rows may
// invalidate it.
std::span<const Variant> DataPacket::Row(size_t row) const {
    if (row >= states_.size()) throw std::out_of_range("DataPacket::Row");
    return {values_.data() + row * fields_.size(), fields_.size()};
}

std::span<Variant> DataPacket::Row(size_t row) {
    // A value handed out for writing may change at any time after.
    Changed();
    if (row >= states_.size()) throw std::out_of_range("DataPacket::Row");
    return {values_.data() + row * fields_.size(), fields_.size()};
}

const Variant& DataPacket::Value(size_t row, size_t field) const {
    // Both indexes need their own check: with 3 fields, row 0 and field 3 would give cell 3, which
    // exists but belongs to row 1.
    if (row >= states_.size() || field >= fields_.size())
        throw std::out_of_range("DataPacket::Value");
    return values_[row * fields_.size() + field];
}

Variant& DataPacket::Value(size_t row, size_t field) {
    Changed();
    if (row >= states_.size() || field >= fields_.size())
        throw std::out_of_range("DataPacket::Value");
    return values_[row * fields_.size() + field];
}

// Searches the field list by name on each call and throws when the field is unknown. Code that
// loops over many rows can call FieldIndexOf once and use the index.
const Variant& DataPacket::Value(size_t row, std::string_view field) const {
    return Value(row, FieldIndexOf(field));
}

// Returns the new row for the caller to fill in. Fill it before appending another, since growth of
// values_ can move the storage under the span.
std::span<Variant> DataPacket::AppendRow(RowState state) {
    Changed();
    // A modified row starts with every field "not changed"; any other row with nulls.
    values_.resize(values_.size() + fields_.size(),
                   state == RowState::Modified ? Variant() : Variant::Null());
    // Must come before the call to Row, which checks the index against states_.
    states_.push_back(state);
    return Row(states_.size() - 1);
}

void DataPacket::AppendRow(std::vector<Variant> values, RowState state) {
    Changed();
    // Checked before anything is stored, so a wrong count leaves the rows as they were. All row
    // access relies on values_ holding exactly the row count times the field count.
    if (values.size() != fields_.size())
        throw Exception("O registro tem " + std::to_string(values.size()) +
                        " valores e o pacote de dados tem " + std::to_string(fields_.size()) +
                        " campos");
    for (auto& v : values) values_.push_back(std::move(v));
    states_.push_back(state);
}

// `rows` is the total to make room for, not an addition to the present rows. Add the fields first:
// with none, the room reserved for values is zero.
void DataPacket::ReserveRows(size_t rows) {
    values_.reserve(rows * fields_.size());
    states_.reserve(rows);
}

// The field list stays, so rows can be appended again at once. With no rows left, AddField also
// accepts new fields again.
void DataPacket::ClearRows() {
    Changed();
    values_.clear();
    states_.clear();
}

// A packet whose own rows are all unmodified is still a delta when a nested dataset, at any depth,
// holds a changed row.
bool DataPacket::IsDelta() const {
    for (auto s : states_)
        if (s != RowState::Unmodified) return true;
    for (size_t f = 0; f < fields_.size(); ++f) {
        if (fields_[f].Type != FieldType::DataSet) continue;
        for (size_t r = 0; r < states_.size(); ++r)
            if (auto n = Nested(r, f); n && n->IsDelta()) return true;
    }
    return false;
}

// Null when the cell holds no packet, such as a null detail field. An index out of range throws,
// through Value.
std::shared_ptr<const DataPacket> DataPacket::Nested(size_t row, size_t field) const {
    const Variant& v = Value(row, field);
    if (v.Type() != VarType::Packet) return nullptr;
    return v.AsPacket();
}

// The old values of a modified row are expected in the row directly before it, in state Original.
// For the states Original, Modified, row 1 gives 0; without such a neighbour the result is -1.
std::ptrdiff_t DataPacket::OriginalRowOf(size_t row) const {
    if (row >= states_.size() || states_[row] != RowState::Modified) return -1;
    if (row == 0 || states_[row - 1] != RowState::Original) return -1;
    return std::ptrdiff_t(row - 1);
}

// Original rows get no entry of their own; they are reached through the change that follows them.
// The states Original, Modified, Inserted give two changes: row 1 with original 0, and row 2 with
// original -1.
std::vector<DeltaChange> DataPacket::Changes() const {
    std::vector<DeltaChange> out;
    for (size_t r = 0; r < states_.size(); ++r) {
        RowState st = states_[r];
        if (st == RowState::Inserted || st == RowState::Deleted || st == RowState::Modified)
            out.push_back({st, r, OriginalRowOf(r)});
    }
    return out;
}

// An unassigned value in a modified row means "not changed", so the value is read from the
// original row. Without an original row the unassigned value itself is returned.
const Variant& DataPacket::NewValue(const DeltaChange& c, size_t field) const {
    const Variant& v = Value(c.Row, field);
    if (c.Kind == RowState::Modified && v.IsUnassigned() && c.Original >= 0)
        return Value(size_t(c.Original), field);
    return v;
}

const Variant& DataPacket::OldValue(const DeltaChange& c, size_t field) const {
    // Static because the method returns a reference, which must stay valid after the call.
    static const Variant kNull = Variant::Null();
    if (c.Kind == RowState::Inserted) return kNull;
    if (c.Kind == RowState::Modified) return c.Original >= 0 ? Value(size_t(c.Original), field) : kNull;
    return Value(c.Row, field);
}

// In a modified row, a field set to null counts as changed, since only unassigned means untouched.
// An inserted row counts the fields that are not empty, and a deleted row reports no changed
// field.
bool DataPacket::Changed(const DeltaChange& c, size_t field) const {
    const Variant& v = Value(c.Row, field);
    if (c.Kind == RowState::Modified) return !v.IsUnassigned();
    if (c.Kind == RowState::Inserted) return !v.IsEmpty();
    return false;
}

bool DataPacket::operator==(const DataPacket& o) const {
    // Equal fields and states also mean equally long value arrays, which the loop needs in order
    // to index both with `i`.
    if (!(fields_ == o.fields_ && states_ == o.states_ && Params == o.Params)) return false;
    // Nested datasets compare by their rows, not by which packet object holds them.
    for (size_t i = 0; i < values_.size(); ++i) {
        const Variant& a = values_[i];
        const Variant& b = o.values_[i];
        if (a.Type() == VarType::Packet && b.Type() == VarType::Packet) {
            auto pa = a.AsPacket(), pb = b.AsPacket();
            // The same object, or null on both sides, is equal at once. Null on one side only is a
            // difference, and two distinct packets are compared recursively.
            if (pa != pb && (!pa || !pb || !(*pa == *pb))) return false;
        } else if (!(a == b)) {
            return false;
        }
    }
    return true;
}

}  // namespace platform
