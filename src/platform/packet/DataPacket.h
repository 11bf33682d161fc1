// DataPacket: the client dataset's data packet, the usual result of a read method and the
// form in which clients send their changes back (delta packets). A packet is a field list
// (name, dataset field type, size, flags) and rows of Variant, each row with its state.
// It travels as the client dataset's XML data-packet text (DATAPACKET Version="2.0"), which
// ToXml writes and FromXml reads; rows are built from a query or an in-memory table with
// FromDataSet, where the caller's field-list rule (PacketBuilder.h) decides each column's
// packet field, and go back into an in-memory table with LoadIntoMemTable.
//
// Values by field type: text fields hold std::string (UTF-8); integer fields int64; Boolean
// bool; Float and Single double; Currency Currency; BCD and FMTBcd Currency when they have at
// most four decimals, else double; Date, Time, DateTime and TimeStamp TDateTime; Blob and
// Bytes Bytes; Memo and WideMemo std::string; DataSet (a nested dataset) a packet of its own
// whose fields are the field's Fields, its rows the detail rows of that row (in a delta,
// with their own row states). Null is Variant::Null(). Writing converts a value of another
// type by the variant rules (an Integer field given the text "12" writes 12).
//
// Delta rows: an inserted row holds its values; a deleted row the values it had; a modified
// row comes right after its original (state Original) and holds only the changed values,
// Variant() (unassigned) standing for "not changed" and Variant::Null() for "set to null".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/FieldType.h"
#include "platform/core/Variant.h"

namespace platform {

// The text every malformed, missing or unassigned packet raises, as the client dataset does.
inline constexpr const char* kInvalidDataPacket = "Invalid data packet";

struct PacketField {
    std::string Name;
    FieldType Type = FieldType::String;
    // Characters of a text field, bytes of a Bytes or blob field; for BCD and FMTBcd the
    // decimals (as the dataset model counts them); 0 for every other type (AddField clears
    // a size given to a number, flag or date).
    int Size = 0;
    bool Required = false;
    bool ReadOnly = false;
    // Fed by an auto-increment counter (written as the "Autoinc" subtype of its integer type).
    bool AutoInc = false;
    // BCD and FMTBcd: total digits and decimals.
    int Precision = 0;
    int Scale = 0;
    // DataSet: the fields of the nested rows (at least one).
    std::vector<PacketField> Fields;

    bool operator==(const PacketField&) const = default;
};

// Row states as the client dataset's change log numbers them.
enum class RowState : uint8_t {
    Unmodified = 0,
    Original = 1,   // the row as it was before the modification that follows it
    Deleted = 2,
    Inserted = 4,
    Modified = 8,
};

class DataSet;
class MemTable;
class Query;

// What reading one XML packet text may cost besides its size (DataPacket::FromXml).
struct PacketXmlLimits {
    // Deepest element nesting: a packet needs four levels (DATAPACKET, METADATA, FIELDS,
    // FIELD), two more per level of nested datasets, a little more for the PARAM
    // children other writers add.
    size_t MaxDepth = 16;
    // Most elements, attributes, comments and processing instructions: each costs the
    // parsed tree a few hundred bytes, so this keeps the tree of a hostile text near a
    // gigabyte while a packet of 100 000 rows of 40 values fits.
    size_t MaxNodes = 4'200'000;
};
struct FieldListRule;

// One change of a delta packet, as apply-updates walks them.
struct DeltaChange {
    RowState Kind;            // Inserted, Deleted or Modified
    size_t Row;               // the row with the new values (the row itself when Deleted)
    std::ptrdiff_t Original;  // the original row of a modification, else -1
};

class DataPacket {
public:
    DataPacket() = default;
    explicit DataPacket(std::vector<PacketField> fields);
    // A packet freed no longer carries a caller's columns: a new one at its address is not it.
    ~DataPacket();
    DataPacket(const DataPacket&) = default;
    DataPacket(DataPacket&&) = default;
    DataPacket& operator=(const DataPacket&) = default;
    DataPacket& operator=(DataPacket&&) = default;

    // ---- fields ----
    const std::vector<PacketField>& Fields() const { return fields_; }
    size_t FieldCount() const { return fields_.size(); }
    const PacketField& Field(size_t i) const { return fields_.at(i); }
    // Position of the field with this name (letter case ignored), or -1.
    int FieldIndex(std::string_view name) const;
    // Throws platform::Exception "Campo '<name>' não encontrado no pacote de dados".
    size_t FieldIndexOf(std::string_view name) const;
    // Adds a field; only while the packet has no rows. A name already present (letter case
    // ignored) or empty raises.
    void AddField(PacketField field);

    // ---- rows ----
    size_t RowCount() const { return states_.size(); }
    bool Empty() const { return states_.empty(); }
    RowState State(size_t row) const { return states_.at(row); }
    std::span<const Variant> Row(size_t row) const;
    std::span<Variant> Row(size_t row);
    const Variant& Value(size_t row, size_t field) const;
    Variant& Value(size_t row, size_t field);
    const Variant& Value(size_t row, std::string_view field) const;

    // Appends a row whose values are all null (all unassigned for a Modified row) and
    // returns it for filling (the span is valid until the next row is appended).
    std::span<Variant> AppendRow(RowState state = RowState::Unmodified);
    // Appends a row with these values; their count must equal the field count.
    void AppendRow(std::vector<Variant> values, RowState state = RowState::Unmodified);
    void ReserveRows(size_t rows);
    void ClearRows();

    // True when some row has a state other than Unmodified, or a nested dataset of an
    // unmodified row holds such a row (a master row that carries only detail changes).
    bool IsDelta() const;
    // The nested packet a DataSet field holds in this row; null when the value is null or
    // unassigned.
    std::shared_ptr<const DataPacket> Nested(size_t row, size_t field) const;
    // The Original row a Modified row stands after; -1 for rows of other states.
    std::ptrdiff_t OriginalRowOf(size_t row) const;

    // The changes of a delta in row order (originals are reached through their change).
    std::vector<DeltaChange> Changes() const;
    // What a change leaves in a field: a modification's new value where it set one, else
    // the original's; an inserted row's value; the deleted row's value.
    const Variant& NewValue(const DeltaChange& change, size_t field) const;
    // What the field held before: the original's value (the deleted row's for Deleted);
    // null for an inserted row. Key fields of the WHERE clause come from here.
    const Variant& OldValue(const DeltaChange& change, size_t field) const;
    // Whether the change writes this field: set in a modification, not null in an insert.
    bool Changed(const DeltaChange& change, size_t field) const;

    // PARAMS attributes other than the change log (LCID, DEFAULT_ORDER, ...), kept in order.
    std::vector<std::pair<std::string, std::string>> Params;

    // ---- XML data-packet form ----
    std::string ToXml() const;
    // Raises platform::Exception kInvalidDataPacket for anything that is not a well-formed
    // packet (malformed XML, missing DATAPACKET/METADATA/FIELDS, an unknown field type, a
    // value that does not read as its field's type, an oversized text). A text with a
    // DOCTYPE, or over the limits, raises a refusal of its own that names the cause.
    static std::shared_ptr<DataPacket> FromXml(std::string_view xml);
    static std::shared_ptr<DataPacket> FromXml(std::string_view xml, const PacketXmlLimits& limits);
    // The packet a Variant carries: a packet value as it is, a text as its XML form;
    // unassigned, null and anything else raise kInvalidDataPacket.
    static std::shared_ptr<const DataPacket> FromVariant(const Variant& v);

    // ---- datasets (PacketBuilder.h has the rule) ----
    // Every row of the dataset, first to last, with the fields the rule gives; the cursor
    // is left where it was. A value that does not fit its packet field raises.
    static std::shared_ptr<DataPacket> FromDataSet(DataSet& source, const FieldListRule& rule);
    // The packet FromDataSet gives of the query opened on `sql` (cursor on the first row),
    // built while the rows arrive (Query::OpenStreamed): each block of rows becomes values
    // as soon as it is read, under the server's sending of the next. The query is left open
    // as Open leaves it; an error leaves it closed, and no packet. `withXml` also writes the
    // rows' XML as they arrive, kept for ToXml while the packet is not changed: for packets
    // that go out as XML (a read method's answer).
    static std::shared_ptr<DataPacket> FromQueryStreamed(Query& query, std::string sql, const FieldListRule& rule,
                                                         bool withXml = false);
    // FromQueryStreamed under Query::OpenStreamedCapped's cap on the answer's bytes. False,
    // no packet and the query closed when the values passed `maxBytes`. Otherwise true, the
    // query open as Open leaves it and `packet` FromQueryStreamed's packet; or no packet when
    // a value did not fit its packet field (or the fields could not be made): the reading
    // then goes on to the last row rather than raise midway, so that the caller's checks of
    // the whole answer come before that error, which FromDataSet raises on the open query,
    // as when the packet was built after OpenCapped.
    static bool FromQueryStreamedCapped(Query& query, std::string sql, const FieldListRule& rule, uint64_t maxBytes,
                                        std::shared_ptr<DataPacket>& packet, bool withXml = false);
    // The table's fields as they are and its rows in the table's current order (index and
    // filter as set).
    static std::shared_ptr<DataPacket> FromMemTable(MemTable& table);
    // Replaces the table's definitions and rows with the packet's. A delta loads as the data
    // after its changes: an original with its modification as one row, inserted rows,
    // deleted rows left out.
    void LoadIntoMemTable(MemTable& table) const;

    // Largest XML text FromXml accepts.
    static constexpr size_t kMaxXmlBytes = size_t(256) << 20;

    bool operator==(const DataPacket& o) const;

private:
    // Reads the row elements under an XML node (PacketXml.cpp).
    static void ReadRows(DataPacket& packet, const void* parentNode, std::string_view rowName);
    struct Build;    // fields and values from a dataset (PacketBuilder.cpp)
    // FromQueryStreamed and FromQueryStreamedCapped (a null cap: none).
    static bool Streamed(Query& query, std::string sql, const FieldListRule& rule, bool withXml,
                         const uint64_t* maxBytes, std::shared_ptr<DataPacket>& packet);
    // A block of rows' XML text: written in place, never set to zeros first as a string's
    // room is.
    struct XmlPiece {
        std::unique_ptr<char[]> data;
        size_t size = 0;
    };
    // The ROWDATA text of rows as they are added, for rowsXml_ (PacketXml.cpp).
    class XmlRows {
    public:
        explicit XmlRows(DataPacket& packet);
        void Append(size_t firstRow, size_t count);
        void Finish();  // the packet keeps the text

    private:
        DataPacket& packet_;
        std::vector<XmlPiece> pieces_;
        size_t lastPiece_ = 0;  // bytes of the last block's text
        std::shared_ptr<const void> fieldForms_;  // how each field is written (PacketXml.cpp)
        bool failed_ = false;
    };
    // Every change of fields or rows drops the kept rows' XML.
    void Changed() { rowsXml_.reset(); }

    std::vector<PacketField> fields_;
    std::vector<Variant> values_;  // row-major, FieldCount() per row
    std::vector<RowState> states_;
    // The ROWDATA text of exactly these fields and rows, in pieces, when it was written as
    // they were built; ToXml gives it instead of writing the rows again. Never changed once
    // set (copies of the packet share it).
    std::shared_ptr<const std::vector<XmlPiece>> rowsXml_;
};

// Raises the invalid-packet error.
[[noreturn]] void ThrowInvalidDataPacket();

// The XML type name of a field ("string", "i4", "fixedFMT", ...) and its subtype ("" when
// none): what the FIELD element's fieldtype and SUBTYPE attributes say.
std::pair<std::string_view, std::string_view> PacketTypeName(const PacketField& field);

}  // namespace platform
