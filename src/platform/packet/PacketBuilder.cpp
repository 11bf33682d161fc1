// PacketBuilder: copying datasets into packets under a field-list rule, and packets into
// in-memory tables. Values are copied as the dataset typed them; only a field whose type
// or text size the rule changed has its values converted (and range-checked, so that a
// LongWord sent as Integer never wraps around into another number).
#include "platform/db/ColunasLidas.h"
#include "platform/packet/PacketBuilder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <typeinfo>

#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/Text.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/PacketText.h"

namespace platform {

namespace {

bool IsText(FieldType t) {
    return t == FieldType::String || t == FieldType::WideString || t == FieldType::Memo ||
           t == FieldType::WideMemo;
}

bool IsDecimal(FieldType t) { return t == FieldType::BCD || t == FieldType::FMTBcd; }

bool IntRange(FieldType t, int64_t& lo, int64_t& hi) {
    switch (t) {
        case FieldType::ShortInt: lo = -128; hi = 127; return true;
        case FieldType::Byte: lo = 0; hi = 255; return true;
        case FieldType::SmallInt: lo = -32768; hi = 32767; return true;
        case FieldType::Word: lo = 0; hi = 65535; return true;
        case FieldType::Integer: case FieldType::AutoInc: lo = INT32_MIN; hi = INT32_MAX; return true;
        case FieldType::LongWord: lo = 0; hi = UINT32_MAX; return true;
        case FieldType::LargeInt: lo = INT64_MIN; hi = INT64_MAX; return true;
        default: return false;
    }
}

// The text of a decimal number as the dataset model writes it: every digit the value has
// (no exponent, no thousands separators, trailing zeros of the fraction dropped) and the
// process-wide decimal separator. raw is the server's own text when there is one, exact
// where a double is not.
std::string DecimalText(const Variant& v, std::string_view raw) {
    std::string s;
    if (!raw.empty()) {
        s.assign(raw);
    } else if (auto c = v.Get<Currency>()) {
        packet_text::AppendCurrency(s, *c);
    } else if (auto d = v.Get<double>()) {
        char buf[400];
        auto r = std::to_chars(buf, buf + sizeof buf, *d, std::chars_format::fixed);
        s.assign(buf, r.ptr);
    } else {
        return v.AsString();
    }
    size_t dot = s.find('.');
    if (dot != std::string::npos) {
        size_t end = s.find_last_not_of('0');
        s.erase(end == dot ? dot : end + 1);
        if (dot < s.size()) s[dot] = FormatSettings::Default().DecimalSeparator;
    }
    if (s == "-0") s = "0";
    return s;
}

// A column value in the packet field's type, as assigning it to a client dataset's field
// of that type would store it.
Variant ConvertValue(const Variant& v, FieldType from, const PacketField& to, std::string_view raw) {
    if (v.IsEmpty()) return Variant::Null();
    if (IsText(to.Type)) {
        std::string s;
        if (IsDecimal(from) || from == FieldType::Currency) s = DecimalText(v, raw);
        else s = v.Type() == VarType::Bytes ? v.Get<Bytes>()->data : v.AsString();
        bool sized = to.Type == FieldType::String || to.Type == FieldType::WideString;
        if (sized && to.Size > 0 && s.size() > size_t(to.Size) && CharLength(s) > size_t(to.Size))
            s = CharSubstr(s, 0, size_t(to.Size));
        return Variant(std::move(s));
    }
    int64_t lo, hi;
    if (IntRange(to.Type, lo, hi)) {
        // An integer is taken as it is (an auto-increment key sent as Integer, each row).
        const int64_t* i = v.Get<int64_t>();
        int64_t x = i ? *i : v.Type() == VarType::Double ? int64_t(std::llround(v.AsFloat())) : v.AsLargeInt();
        if (x < lo || x > hi)
            throw Exception("O valor " + std::to_string(x) + " não cabe no campo '" + to.Name +
                            "' do pacote de dados (" + std::string(FieldTypeName(to.Type)) + ")");
        return Variant(x);
    }
    switch (to.Type) {
        case FieldType::Boolean: return Variant(v.AsBoolean());
        case FieldType::Float: case FieldType::Single: case FieldType::Extended:
            return Variant(v.AsFloat());
        case FieldType::Currency:
            if (auto d = v.Get<double>()) return Variant(Currency::FromDouble(*d));
            return Variant(v.AsCurrency());
        case FieldType::BCD: case FieldType::FMTBcd:
            if (v.Get<Currency>() || v.Get<double>()) return v;
            return Variant(v.AsCurrency());
        case FieldType::Date: return Variant(DateOf(v.AsDateTime()));
        case FieldType::Time: return Variant(TimeOf(v.AsDateTime()));
        case FieldType::DateTime: case FieldType::TimeStamp: return Variant(v.AsDateTime());
        case FieldType::Blob: case FieldType::Bytes: case FieldType::VarBytes:
            if (v.Get<Bytes>()) return v;
            return Variant(Bytes{v.AsString()});
        default: return v;
    }
}

}  // namespace

FieldListRule FieldListRule::Copy() {
    FieldListRule r;
    r.AutoIncAsInteger = false;
    r.KeepFlags = true;
    r.UseDisplayNames = false;
    return r;
}

PacketField ApplyFieldListRule(const Field& c, const FieldListRule& rule) {
    PacketField f;
    f.Name = rule.UseDisplayNames ? c.DisplayName() : c.Name();
    f.Type = c.DataType();
    f.Size = c.Size();
    if (IsDecimal(f.Type)) {
        f.Precision = c.Precision();
        f.Scale = c.Scale();
    }
    if (rule.KeepFlags) {
        f.Required = c.Required();
        f.ReadOnly = c.ReadOnly();
        f.AutoInc = c.AutoIncrement() &&
                    (f.Type == FieldType::AutoInc || f.Type == FieldType::LargeInt);
    }
    if (f.Type == FieldType::AutoInc && rule.AutoIncAsInteger) {
        f.Type = FieldType::Integer;
        f.Size = 0;
        f.AutoInc = false;
        return f;
    }
    if (std::find(rule.SizeZeroTypes.begin(), rule.SizeZeroTypes.end(), f.Type) !=
        rule.SizeZeroTypes.end()) {
        f.Size = 0;
        return f;
    }
    for (const auto& conv : rule.Conversions) {
        if (conv.From != f.Type) continue;
        f.Type = conv.To;
        f.Size = conv.Size;
        if (!IsDecimal(f.Type)) f.Precision = f.Scale = 0;
        if (f.Type != FieldType::AutoInc && f.Type != FieldType::LargeInt) f.AutoInc = false;
        return f;
    }
    if (f.Size == 0 && rule.SizeWhenZero > 0) f.Size = rule.SizeWhenZero;
    return f;
}

// The packet's fields from a dataset's, and how each column's values reach the packet.
struct DataPacket::Build {
    struct Column { int index; bool convert; FieldType from; };
    DataPacket& packet;
    Query* query = nullptr;
    std::vector<Column> columns;
    bool anyConvert = false;
    // The converted columns (their packet positions), and the range of each that becomes an
    // integer: an integer within it is kept as it is (an auto-increment key sent as Integer).
    struct Converted { size_t k; bool toInteger; int64_t lo, hi; };
    std::vector<Converted> converted;

    Build(DataPacket& p, DataSet& source, const FieldListRule& rule) : packet(p) {
        // The server's text of a decimal is exact; the typed value may be a double.
        query = dynamic_cast<Query*>(&source);
        for (int i = 0; i < source.FieldCount(); ++i) {
            const platform::Field& c = source.Fields(i);
            PacketField f = ApplyFieldListRule(c, rule);
            if (rule.Adjust && !rule.Adjust(c, f)) continue;
            // Two columns may share a display name; the packet needs distinct ones.
            if (packet.FieldIndex(f.Name) >= 0) {
                int k = 1;
                while (packet.FieldIndex(f.Name + "_" + std::to_string(k)) >= 0) ++k;
                f.Name += "_" + std::to_string(k);
            }
            bool convert = f.Type != c.DataType() ||
                           (IsText(f.Type) && f.Size > 0 && f.Size != c.Size());
            if (convert) {
                Converted cv{columns.size(), false, 0, 0};
                cv.toInteger = IntRange(f.Type, cv.lo, cv.hi);
                converted.push_back(cv);
            }
            packet.AddField(std::move(f));
            columns.push_back({i, convert, c.DataType()});
            anyConvert = anyConvert || convert;
        }
        if (columns.empty()) throw EDatabaseError("Missing data provider or data packet");
    }

    // A query's stored cells are read a block of rows at a time, each column of the block
    // built in place with one conversion chosen for the column, instead of a virtual read, a
    // temporary and a type switch per cell; the values are those the generic walk gives. A
    // block's values stay in the cache while all its columns are built, where whole columns
    // would walk the packet's values once per column. Rows [first, first + count) of the
    // query, appended after the packet's rows (which are the query's rows before `first`).
    void QueryBlock(size_t first, size_t count) {
        const size_t nk = columns.size();
        auto& values = packet.values_;
        // Rows that stream in come in unknown number: each time the values outgrow their
        // room, they are moved, one by one, to room eight times as large, which moves a
        // seventh as many values as doubling does (the room not yet written costs no memory).
        const size_t needed = values.size() + count * nk;
        if (needed > values.capacity()) values.reserve(std::max(needed, values.capacity() * 8));
        values.resize(needed);
        packet.states_.resize(packet.states_.size() + count, RowState::Unmodified);
        Variant* block = values.data() + first * nk;
        for (size_t k = 0; k < nk; ++k) query->ConstructColumn(columns[k].index, first, count, block + k, nk);
        if (!anyConvert) return;
        // Converted columns row by row, as the walk does, so that the first value that
        // does not fit is the one the walk would have raised for.
        for (size_t r = first; r < first + count; ++r) {
            for (const Converted& cv : converted) {
                const size_t k = cv.k;
                const Column& col = columns[k];
                Variant& v = values[r * nk + k];
                if (v.IsNull()) continue;
                if (const int64_t* i = v.Get<int64_t>(); i && cv.toInteger && *i >= cv.lo && *i <= cv.hi) continue;
                std::string_view raw;
                if ((IsDecimal(col.from) || col.from == FieldType::Currency) && !v.IsEmpty())
                    raw = query->RawValue(int(r), col.index);
                Variant to = ConvertValue(v, col.from, packet.fields_[k], raw);
                v = std::move(to);
            }
        }
    }
};

std::shared_ptr<DataPacket> DataPacket::FromDataSet(DataSet& source, const FieldListRule& rule) {
    // A query that did not open has no fields to describe: the same error as reading it.
    if (!source.Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
    auto packet = std::make_shared<DataPacket>();
    Build build(*packet, source, rule);
    Query* query = build.query;
    const auto& columns = build.columns;

    const int recNo = source.RecNo();
    if (query && typeid(source) == typeid(Query) && !source.IsEmpty()) {
        constexpr size_t kBlockRows = 256;
        const size_t nrows = size_t(source.RecordCount());
        packet->values_.reserve(nrows * columns.size());
        packet->states_.reserve(nrows);
        for (size_t first = 0; first < nrows; first += kBlockRows)
            build.QueryBlock(first, std::min(kBlockRows, nrows - first));
        if (recNo > 0) source.SetRecNo(recNo);
        return packet;
    }
    packet->ReserveRows(size_t(std::max(0, source.RecordCount())));
    if (!source.IsEmpty()) {
        // Cells go straight into the row array: a row first filled with nulls and then
        // overwritten costs a copy per cell for nothing.
        auto& values = packet->values_;
        for (source.First(); !source.Eof(); source.Next()) {
            for (size_t k = 0; k < columns.size(); ++k) {
                const auto& col = columns[k];
                Variant v = source.GetFieldValue(col.index);
                if (!col.convert) {
                    values.push_back(std::move(v));
                    continue;
                }
                std::string_view raw;
                if (query && (IsDecimal(col.from) || col.from == FieldType::Currency) &&
                    !v.IsEmpty())
                    raw = query->RawValue(col.index);
                values.push_back(ConvertValue(v, col.from, packet->fields_[k], raw));
            }
            packet->states_.push_back(RowState::Unmodified);
        }
        if (recNo > 0) source.SetRecNo(recNo);
    }
    return packet;
}

std::shared_ptr<DataPacket> DataPacket::FromQueryStreamed(Query& query, std::string sql, const FieldListRule& rule,
                                                          bool withXml) {
    std::shared_ptr<DataPacket> packet;
    Streamed(query, std::move(sql), rule, withXml, nullptr, packet);
    return packet;
}

bool DataPacket::FromQueryStreamedCapped(Query& query, std::string sql, const FieldListRule& rule, uint64_t maxBytes,
                                         std::shared_ptr<DataPacket>& packet, bool withXml) {
    return Streamed(query, std::move(sql), rule, withXml, &maxBytes, packet);
}

bool DataPacket::Streamed(Query& query, std::string sql, const FieldListRule& rule, bool withXml,
                          const uint64_t* maxBytes, std::shared_ptr<DataPacket>& out) {
    out.reset();
    // A query of a kind of its own reads its fields its own way: opened, then walked.
    if (typeid(query) != typeid(Query)) {
        if (!maxBytes) {
            query.Open(std::move(sql));
            out = FromDataSet(query, rule);
            return true;
        }
        query.SetSQL(std::move(sql));
        if (!query.OpenCapped(*maxBytes)) return false;
        try {
            out = FromDataSet(query, rule);
        } catch (const std::exception&) {
            // Raised again by FromDataSet, once the caller has checked the answer.
        }
        return true;
    }
    auto packet = std::make_shared<DataPacket>();
    std::optional<Build> build;
    std::optional<XmlRows> xml;
    // Under a cap, what the building raises waits for the last row (see the header).
    bool failed = false;
    const auto rows = [&](size_t first, size_t count) {
        if (failed) return;
        try {
            if (!build) {
                build.emplace(*packet, query, rule);
                if (withXml) xml.emplace(*packet);
            }
            build->QueryBlock(first, count);
        } catch (const std::exception&) {
            if (!maxBytes) throw;
            failed = true;
            return;
        }
        if (xml) xml->Append(first, count);
    };
    if (!maxBytes) {
        query.OpenStreamed(std::move(sql), rows);
    } else {
        query.SetSQL(std::move(sql));
        if (!query.OpenStreamedCapped(*maxBytes, rows)) return false;
    }
    try {
        // An answer without rows still has its fields.
        if (!failed && !build) build.emplace(*packet, query, rule);
    } catch (const std::exception&) {
        if (!maxBytes) throw;
        failed = true;
    }
    if (failed) return true;
    if (withXml) {
        if (!xml) xml.emplace(*packet);
        xml->Finish();
    }
    out = std::move(packet);
    return true;
}

std::shared_ptr<DataPacket> DataPacket::FromMemTable(MemTable& table) {
    return FromDataSet(table, FieldListRule::Copy());
}

void DataPacket::LoadIntoMemTable(MemTable& table) const {
    table.Close();
    table.ClearFieldDefs();
    for (const auto& f : fields_) {
        FieldDef& d = table.AddFieldDef(f.Name, f.Type, f.Size, f.Required);
        d.ReadOnly = f.ReadOnly;
        if (IsDecimal(f.Type)) {
            d.Precision = f.Precision;
            d.Size = f.Scale > 0 ? f.Scale : f.Size;
        }
    }
    table.CreateDataSet();

    // The packet's rows are taken as they are: the required check is for rows a user
    // posts, not for rows the server already holds.
    std::vector<bool> required;
    for (int i = 0; i < table.FieldCount(); ++i) {
        required.push_back(table.Fields(i).Required());
        table.Fields(i).SetRequired(false);
    }
    struct Restore {
        MemTable& t;
        std::vector<bool>& r;
        ~Restore() {
            for (int i = 0; i < t.FieldCount() && size_t(i) < r.size(); ++i)
                t.Fields(i).SetRequired(r[size_t(i)]);
        }
    } restore{table, required};

    const size_t nf = fields_.size();
    VariantArray values(nf);
    for (size_t r = 0; r < states_.size(); ++r) {
        const Variant* row = values_.data() + r * nf;
        switch (states_[r]) {
            case RowState::Deleted:
                continue;
            case RowState::Modified:
                continue;  // merged into its original below
            case RowState::Original: {
                values.assign(row, row + nf);
                if (r + 1 < states_.size() && states_[r + 1] == RowState::Modified) {
                    const Variant* mod = values_.data() + (r + 1) * nf;
                    for (size_t i = 0; i < nf; ++i)
                        if (!mod[i].IsUnassigned()) values[i] = mod[i];
                }
                break;
            }
            default:
                values.assign(row, row + nf);
                break;
        }
        table.AppendRecord(values);
    }
    table.First();
    colunas::HerdarOrigem(this, &table);
}

}  // namespace platform
