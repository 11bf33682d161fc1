// Query: parameter scanning and rendering, opening and executing, and the conversion of
// stored result cells into field values. Cells stay as the server sent them (one stored
// result) and are converted when a field is read, which keeps opening close to the cost
// of a bare fetch loop.
#include "platform/db/Query.h"

#include <mysql.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "platform/core/KeptPerThread.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/FieldTypeMap.h"
#include "platform/db/ReadMemo.h"
#include "platform/db/ReferenceCache.h"

namespace platform {

// ---------------------------------------------------------------------------------------
// Parameters

void Param::SetValue(const Variant& v) {
    switch (v.Type()) {
    case VarType::Unassigned: type_ = FieldType::Unknown; break;
    case VarType::Null: break;  // keeps a declared type: a typed NULL
    case VarType::Boolean: type_ = FieldType::Boolean; break;
    case VarType::Integer: type_ = FieldType::LargeInt; break;
    case VarType::Double: type_ = FieldType::Float; break;
    case VarType::Currency: type_ = FieldType::Currency; break;
    case VarType::Date: type_ = FieldType::DateTime; break;
    case VarType::String: type_ = FieldType::String; break;
    case VarType::Bytes: type_ = FieldType::Blob; break;
    default:
        throw EDatabaseError("Parâmetro '" + name_ + "': tipo de valor não suportado");
    }
    value_ = v;
}

void Param::Clear(FieldType type) {
    if (type != FieldType::Unknown) type_ = type;
    value_ = Variant::Null();
}

namespace {

// `v` in exactly `width` digits, as "%0*d" writes it, or false when it needs more or a sign.
bool PutDigits(char*& at, int v, int width) {
    int limit = 1;
    for (int i = 0; i < width; ++i) limit *= 10;
    if (v < 0 || v >= limit) return false;
    for (int i = width - 1; i >= 0; --i, v /= 10) at[i] = char('0' + v % 10);
    at += width;
    return true;
}

// A list's rows bind dates by the hundred thousand: the digits are written by hand, and
// formatted only for a part no column could hold.
std::string DateLiteral(TDateTime dt, bool date, bool time) {
    DateParts p = DecodeDateTime(dt);
    char buf[48];
    char* at = buf;
    *at++ = '\'';
    bool plain = true;
    if (date) {
        plain = PutDigits(at, p.Year, 4) && (*at++ = '-', PutDigits(at, p.Month, 2)) &&
                (*at++ = '-', PutDigits(at, p.Day, 2));
        if (time && plain) *at++ = ' ';
    }
    if (time && plain) {
        plain = PutDigits(at, p.Hour, 2) && (*at++ = ':', PutDigits(at, p.Minute, 2)) &&
                (*at++ = ':', PutDigits(at, p.Second, 2)) &&
                (!p.Millisecond || (*at++ = '.', PutDigits(at, p.Millisecond, 3)));
    }
    if (!plain) {
        int n = 0;
        buf[n++] = '\'';
        if (date) n += std::snprintf(buf + n, sizeof buf - n, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
        if (date && time) buf[n++] = ' ';
        if (time) {
            n += std::snprintf(buf + n, sizeof buf - n, "%02d:%02d:%02d", p.Hour, p.Minute, p.Second);
            if (p.Millisecond) n += std::snprintf(buf + n, sizeof buf - n, ".%03d", p.Millisecond);
        }
        at = buf + n;
    }
    *at++ = '\'';
    return std::string(buf, at);
}

std::string FloatLiteral(double d, const std::string& name) {
    if (!std::isfinite(d))
        throw EDatabaseError("Parâmetro '" + name + "': valor numérico inválido");
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}

std::string HexLiteral(const std::string& bytes) {
    if (bytes.empty()) return "''";
    static const char* digits = "0123456789ABCDEF";
    std::string out = "X'";
    out.reserve(bytes.size() * 2 + 3);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    out += '\'';
    return out;
}

}  // namespace

std::string Param::Literal(Connection& conn) const {
    if (value_.IsUnassigned())
        throw EDatabaseError("Parâmetro '" + name_ + "' sem valor");
    if (value_.IsNull()) return "NULL";
    switch (type_) {
    case FieldType::String: case FieldType::WideString: case FieldType::Memo: case FieldType::WideMemo:
        return conn.QuoteString(value_.AsString());
    case FieldType::ShortInt: case FieldType::Byte: case FieldType::SmallInt: case FieldType::Word:
    case FieldType::Integer: case FieldType::LongWord: case FieldType::LargeInt: case FieldType::AutoInc:
        return std::to_string(value_.AsLargeInt());
    case FieldType::Boolean:
        return value_.AsBoolean() ? "1" : "0";
    case FieldType::Float: case FieldType::Single: case FieldType::Extended:
        return FloatLiteral(value_.AsFloat(), name_);
    case FieldType::Currency: case FieldType::BCD: case FieldType::FMTBcd:
        return value_.AsCurrency().ToPlainString();
    case FieldType::Date:
        return DateLiteral(value_.AsDateTime(), true, false);
    case FieldType::Time:
        return DateLiteral(value_.AsDateTime(), false, true);
    case FieldType::DateTime: case FieldType::TimeStamp:
        return DateLiteral(value_.AsDateTime(), true, true);
    case FieldType::Blob: case FieldType::Bytes: case FieldType::VarBytes:
        if (const Bytes* b = value_.Get<Bytes>()) return HexLiteral(b->data);
        return HexLiteral(value_.AsString());
    default:
        throw EDatabaseError("Parâmetro '" + name_ + "': tipo de dado desconhecido");
    }
}

// ---------------------------------------------------------------------------------------
// Statement text

Query::Query() = default;
Query::Query(Connection* conn) : conn_(conn) {}
Query::~Query() {
    Close();
    KeptPerThread<Param>::Give(params_);
}

void Query::SetSQL(std::string sql) {
    Close();
    referencia_.clear();
    sql_ = std::move(sql);
    ParseSQL();
}

void Query::AddSQL(std::string_view line) {
    std::string s = sql_;
    if (!s.empty()) s += '\n';
    s += line;
    SetSQL(std::move(s));
}

namespace {

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           (static_cast<unsigned char>(c) >= 0x80);
}
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

}  // namespace

// Where a text's parameters are and their names in order of first use: what parsing a
// text gives, kept per thread by text, since the same few texts are set again and again
// (a list's rows each open the same queries, and are probed round after round).
struct Query::Parsed {
    std::vector<ParamRef> refs;
    std::vector<std::string> names;
};

namespace {

// Texts are kept up to these bounds; a text built with its values inside (an IN list)
// seldom comes again, and the memory starts over when it is full.
constexpr size_t kParsedTextMax = 16 * 1024;
constexpr size_t kParsedEntries = 2048;

}  // namespace

void Query::ParseSQL() {
    using Cache = std::unordered_map<std::string, std::shared_ptr<const Parsed>, TextHash, std::equal_to<>>;
    thread_local Cache cache;
    // The texts set last, each in a slot picked by its length and its first and last
    // bytes, which tell a list's few statement forms apart: a text found there is compared
    // (a few instructions a word) instead of hashed byte by byte to look it up.
    struct Recent {
        std::string text;
        std::shared_ptr<const Parsed> parsed;
    };
    constexpr size_t kRecent = 64;
    thread_local Recent recent[kRecent];
    size_t slot = sql_.size();
    if (sql_.size() >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, sql_.data(), 8);
        std::memcpy(&tail, sql_.data() + sql_.size() - 8, 8);
        slot = size_t((head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ sql_.size());
        slot ^= slot >> 29;
    }
    Recent& r = recent[slot % kRecent];
    std::shared_ptr<const Parsed> parsed;
    if (r.parsed && r.text == sql_) {
        parsed = r.parsed;
    } else if (auto it = cache.find(sql_); it != cache.end()) {
        parsed = it->second;
    } else {
        parsed = std::make_shared<const Parsed>(Parse(sql_));
        if (sql_.size() <= kParsedTextMax) {
            if (cache.size() >= kParsedEntries) cache.clear();
            cache.emplace(sql_, parsed);
        }
    }
    if (r.parsed != parsed && sql_.size() <= kParsedTextMax) {
        r.text = sql_;
        r.parsed = parsed;
    }
    std::vector<std::unique_ptr<Param>> old;
    old.swap(params_);
    parsed_ = parsed;
    params_.reserve(parsed->names.size());
    for (const std::string& name : parsed->names) {
        std::unique_ptr<Param> p;
        for (auto& o : old)
            if (o && SameText(o->Name(), name)) {
                p = std::move(o);
                break;
            }
        if (!p) {
            p = KeptPerThread<Param>::Take();
            if (p)
                p->Reuse(name);
            else
                p = std::make_unique<Param>(name);
        }
        params_.push_back(std::move(p));
    }
    KeptPerThread<Param>::Give(old);
}

Query::Parsed Query::Parse(const std::string& s) {
    Parsed out;
    std::unordered_map<std::string, int> asciiNames;  // by capitals
    std::vector<size_t> otherNames;                    // in order
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const char c = s[i];
        if (c == '\'' || c == '"' || c == '`') {
            // Quoted text or name; a doubled quote stays inside.
            size_t j = i + 1;
            while (j < n) {
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            i = j + 1;
        } else if (c == '-' && i + 2 < n + 1 && i + 1 < n && s[i + 1] == '-' &&
                   (i + 2 == n || static_cast<unsigned char>(s[i + 2]) <= ' ')) {
            while (i < n && s[i] != '\n') ++i;
        } else if (c == '#') {
            while (i < n && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            size_t end = s.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (c == ':') {
            if (i + 1 < n && s[i + 1] == ':') { i += 2; continue; }        // "::" is no parameter
            const bool afterName = i > 0 && (IsNameChar(s[i - 1]) || s[i - 1] == ':');
            if (afterName || i + 1 >= n || !IsNameChar(s[i + 1])) { ++i; continue; }
            size_t j = i + 1;
            while (j < n && IsNameChar(s[j])) ++j;
            std::string name = s.substr(i + 1, j - i - 1);
            int index = -1;
            // A text built with a parameter per value (an IN list) names hundreds: a name
            // of ASCII letters is looked up by its capitals, compared by SameText only with
            // the names that are not ASCII.
            std::string upper;
            bool ascii = true;
            for (char ch : name) {
                if (static_cast<unsigned char>(ch) >= 0x80) ascii = false;
                upper += (ch >= 'a' && ch <= 'z') ? char(ch - 32) : ch;
            }
            // The names kept differ each from the others: at most one matches.
            if (ascii) {
                auto it = asciiNames.find(upper);
                if (it != asciiNames.end()) index = it->second;
                for (size_t k = 0; index < 0 && k < otherNames.size(); ++k)
                    if (SameText(out.names[otherNames[k]], name)) index = int(otherNames[k]);
            } else {
                for (size_t k = 0; index < 0 && k < out.names.size(); ++k)
                    if (SameText(out.names[k], name)) index = int(k);
            }
            if (index < 0) {
                out.names.push_back(std::move(name));
                index = int(out.names.size() - 1);
                if (ascii) asciiNames.emplace(std::move(upper), index);
                else otherNames.push_back(size_t(index));
            }
            out.refs.push_back({i, j, index});
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

Param& Query::Params(int index) {
    if (index < 0 || index >= ParamCount())
        throw EDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
    return *params_[size_t(index)];
}

Param* Query::FindParam(std::string_view name) {
    // Code names a parameter as its text does, nearly always: that is looked for first,
    // from the one after the parameter found last. Names differ each from the others
    // whatever their case, so at most one is written exactly so.
    const size_t n = params_.size();
    for (size_t k = 0, i = nextParam_; k < n; ++k, ++i) {
        if (i >= n) i = 0;
        const std::string& own = params_[i]->Name();
        if (own.size() == name.size() && (name.empty() || own[0] == name[0]) && own == name) {
            nextParam_ = i + 1;
            return params_[i].get();
        }
    }
    for (auto& p : params_)
        if (p->Name().size() == name.size() && SameText(p->Name(), name)) return p.get();
    return nullptr;
}

Param& Query::ParamByName(std::string_view name) {
    if (Param* p = FindParam(name)) return *p;
    throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
}

std::string Query::ExpandedSQL() {
    static const std::vector<ParamRef> none;
    const std::vector<ParamRef>& refs = parsed_ ? parsed_->refs : none;
    if (refs.empty()) return sql_;
    if (!conn_) throw EDatabaseError("Query sem conexão");
    std::string out;
    out.reserve(sql_.size() + refs.size() * 8);
    size_t pos = 0;
    for (const ParamRef& r : refs) {
        out.append(sql_, pos, r.begin - pos);
        out += params_[size_t(r.param)]->Literal(*conn_);
        pos = r.end;
    }
    out.append(sql_, pos, std::string::npos);
    return out;
}

// ---------------------------------------------------------------------------------------
// Running

void Query::Close() {
    result_.reset();
    rows_.clear();
    lengths_.clear();
    ownRows_.clear();
    rowCount_ = 0;
    bitColumns_.clear();
    memoRows_.reset();
    rowData_ = nullptr;
    lengthData_ = nullptr;
    ClearFields();
    SetActive(false);
    SetCursor(0);
}

namespace {

// A list's rows send the same statement forms with the same values again and again, and
// the read memory knows a statement by its text: building the text and hashing it cost
// more than the answer they find. So each statement form (the parse of its text) sent on
// a connection with given values is kept with what the memory knows of its text; the
// next one alike takes it without expanding. Alike means the same form and, per
// parameter, the same declared type and the same value exactly (a text byte for byte, a
// number bit for bit): what decides the literal the parameter gives. Values that only
// write alike are not matched here; they are expanded and meet in the memory by their
// text, as always.
struct KnownForm {
    std::shared_ptr<const void> form;  // holds the parse, whose address is part of the key
    Connection* conn = nullptr;
    std::vector<std::pair<FieldType, Variant>> values;
    const readmemo_detail::Class* known = nullptr;
};

struct KnownForms {
    uint64_t generation = 0;  // of the read memory the classes belong to
    std::unordered_multimap<size_t, KnownForm> entries;
};

thread_local KnownForms t_knownForms;
constexpr size_t kKnownFormsMax = size_t(1) << 16;

inline void Mix(size_t& h, uint64_t v) { h = (h ^ v) * 0x9E3779B97F4A7C15ull + (h >> 29); }

uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Mixes a parameter into the key; false for a value of a kind not matched here.
bool MixValue(size_t& h, FieldType type, const Variant& v) {
    Mix(h, uint64_t(type) * 31 + uint64_t(v.Type()));
    switch (v.Type()) {
    case VarType::Null: return true;
    case VarType::Boolean: Mix(h, *v.Get<bool>()); return true;
    case VarType::Integer: Mix(h, uint64_t(*v.Get<int64_t>())); return true;
    case VarType::Double: Mix(h, Bits(*v.Get<double>())); return true;
    case VarType::Currency: Mix(h, uint64_t(v.Get<Currency>()->Raw())); return true;
    case VarType::Date: Mix(h, Bits(v.Get<TDateTime>()->Value)); return true;
    case VarType::String: Mix(h, std::hash<std::string_view>{}(*v.GetText())); return true;
    case VarType::Bytes: Mix(h, std::hash<std::string_view>{}(v.Get<Bytes>()->data)); return true;
    default: return false;
    }
}

bool SameValue(const Variant& a, const Variant& b) {
    if (a.Type() != b.Type()) return false;
    switch (a.Type()) {
    case VarType::Null: return true;
    case VarType::Boolean: return *a.Get<bool>() == *b.Get<bool>();
    case VarType::Integer: return *a.Get<int64_t>() == *b.Get<int64_t>();
    case VarType::Double: return Bits(*a.Get<double>()) == Bits(*b.Get<double>());
    case VarType::Currency: return a.Get<Currency>()->Raw() == b.Get<Currency>()->Raw();
    case VarType::Date: return Bits(a.Get<TDateTime>()->Value) == Bits(b.Get<TDateTime>()->Value);
    case VarType::String: return *a.GetText() == *b.GetText();
    case VarType::Bytes: return a.Get<Bytes>()->data == b.Get<Bytes>()->data;
    default: return false;
    }
}

}  // namespace

const readmemo_detail::Class& Query::KnownStatement() {
    KnownForms& forms = t_knownForms;
    const uint64_t generation = readmemo_detail::Generation();
    if (forms.generation != generation) {
        forms.entries.clear();
        forms.generation = generation;
    }
    size_t h = 0;
    bool keyed = parsed_ != nullptr;
    if (keyed) {
        Mix(h, reinterpret_cast<uintptr_t>(parsed_.get()));
        Mix(h, reinterpret_cast<uintptr_t>(conn_));
        for (const auto& p : params_)
            if (!MixValue(h, p->type_, p->value_)) {
                keyed = false;
                break;
            }
    }
    if (keyed) {
        for (auto [at, end] = forms.entries.equal_range(h); at != end; ++at) {
            const KnownForm& f = at->second;
            if (f.form.get() != parsed_.get() || f.conn != conn_ || f.values.size() != params_.size()) continue;
            bool same = true;
            for (size_t i = 0; same && i < params_.size(); ++i)
                same = f.values[i].first == params_[i]->type_ && SameValue(f.values[i].second, params_[i]->value_);
            if (same) return *f.known;
        }
    }
    const readmemo_detail::Class& known = readmemo_detail::Know(ExpandedSQL());
    if (keyed) {
        if (forms.entries.size() >= kKnownFormsMax) forms.entries.clear();
        KnownForm f;
        f.form = parsed_;
        f.conn = conn_;
        f.values.reserve(params_.size());
        // A text is kept as a text of its own: one in a packet's shared block would hold
        // the whole block for as long as the entry lives.
        for (const auto& p : params_) {
            if (const auto t = p->value_.GetText())
                f.values.emplace_back(p->type_, Variant(std::string(*t)));
            else
                f.values.emplace_back(p->type_, p->value_);
        }
        f.known = &known;
        forms.entries.emplace(h, std::move(f));
    }
    return known;
}

// Sends the statement, or takes the answer the call already had for it (ReadMemo.h), and
// leaves its rows in place; answers the affected rows.
namespace {
// Describes a kept answer's columns as DescribeColumns would (defined with it, below).
void DescreverGuardada(readmemo_detail::MemoRows& kept);

// A query's answer as a stored answer: it shares the result and takes the rows over.
std::shared_ptr<readmemo_detail::MemoRows> Guardada(ResultSet& result, std::vector<char**>& rows,
                                                    std::vector<unsigned long>& lengths) {
    auto kept = std::make_shared<readmemo_detail::MemoRows>();
    kept->result = readmemo_detail::Share(result.get());
    kept->rows = std::move(rows);
    kept->lengths = std::move(lengths);
    rows.clear();
    lengths.clear();
    return kept;
}
}  // namespace

StatementResult Query::RunStatement() {
    StatementResult r;
    // A reference read is answered from the process's memory when it can be, and is not
    // the call's read memory's business: its answer outlives the call.
    std::string referencia;
    referencia::detail::Stamp lido;
    if (!referencia_.empty() && referencia::MaxAge().count() > 0) {
        referencia = ExpandedSQL();
        if (auto kept = referencia::detail::Find(referencia)) {
            memoRows_ = std::move(kept);
            r.AffectedRows = memoRows_->rows.size();
            return r;
        }
        lido = referencia::detail::Begin();
    }
    const bool memo = referencia.empty() && readmemo_detail::Active();
    std::string expanded;
    const readmemo_detail::Class* known = nullptr;
    if (memo) {
        known = &KnownStatement();
        do {
            if (const readmemo_detail::Answer* a = readmemo_detail::Find(conn_, *known)) {
                r.AffectedRows = a->affectedRows;
                if (a->rows) {
                    // Held through the stored answer, which holds its result.
                    memoRows_ = std::static_pointer_cast<const readmemo_detail::MemoRows>(a->rows);
                }
                return r;
            }
        } while (readmemo_detail::Missed(conn_, *known));
        readmemo_detail::Prepare(conn_, *known);
    } else {
        expanded = ExpandedSQL();
    }
    const std::string& text = known ? readmemo_detail::TextOf(*known) : !referencia.empty() ? referencia : expanded;
    if (!conn_->HasStatementObserver()) {
        r = conn_->Run(text, "Query");
    } else {
        std::vector<BoundValue> bound;
        bound.reserve(params_.size());
        for (const auto& p : params_) bound.push_back({p->Name(), &p->Value()});
        const StatementSource source{sql_, bound};
        r = conn_->Run(text, "Query", &source);
    }
    if (r.Result) {
        result_ = std::move(r.Result);
        MYSQL_RES* res = result_.get();
        const unsigned nf = mysql_num_fields(res);
        const size_t n = size_t(mysql_num_rows(res));
        rows_.reserve(n);
        lengths_.reserve(n * nf);
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            rows_.push_back(row);
            unsigned long* len = mysql_fetch_lengths(res);
            lengths_.insert(lengths_.end(), len, len + nf);
        }
    }
    if (memo) {
        readmemo_detail::Answer a;
        a.affectedRows = r.AffectedRows;
        if (result_) {
            memoRows_ = Guardada(result_, rows_, lengths_);
            a.rows = memoRows_;
        }
        readmemo_detail::Keep(conn_, *known, std::move(a));
    }
    if (!referencia.empty() && result_) {
        auto kept = Guardada(result_, rows_, lengths_);
        // Described here, before other threads share it, so that no reader writes to it.
        DescreverGuardada(*kept);
        memoRows_ = kept;
        referencia::detail::Keep(referencia, referencia_, lido, std::move(kept));
    }
    return r;
}

uint64_t Query::ExecSQL() {
    Close();
    if (!conn_) throw EDatabaseError("Query sem conexão");
    const StatementResult r = RunStatement();
    result_.reset();
    memoRows_.reset();
    rows_.clear();
    lengths_.clear();
    rowsAffected_ = r.AffectedRows;
    return rowsAffected_;
}

void Query::Open() {
    Close();
    if (!conn_) throw EDatabaseError("Query sem conexão");
    const StatementResult r = RunStatement();
    rowsAffected_ = r.AffectedRows;
    DescribeColumns();
}

void Query::KeepRow(char** values, const unsigned long* len, unsigned nf, char*& chunkAt, size_t& chunkLeft) {
    // Rows are laid one after another in chunks, 4 KiB first and twice as large each time
    // up to 64 KiB, so that a result of many small rows costs few allocations and a small
    // result little memory.
    constexpr size_t kChunk = size_t(64) << 10;
    // The client library reads a row's values into one buffer, one after another, each
    // followed by a byte at least (the next one's length, or the end): when they lie so,
    // the row is copied in one piece and each value's next byte set to NUL, instead of a
    // copy per value. Values laid any other way are copied one by one.
    size_t packed = 0;
    uintptr_t first = 0, end = 0;
    bool inOrder = true;
    for (unsigned i = 0; i < nf; ++i) {
        if (!values[i]) continue;
        packed += len[i] + 1;
        const auto at = reinterpret_cast<uintptr_t>(values[i]);
        if (first == 0) first = at;
        else if (at <= end) inOrder = false;
        end = at + len[i];
    }
    // A length takes 9 bytes at most: a wider gap is not a row of that buffer.
    const size_t span = first == 0 ? 0 : size_t(end - first) + 1;
    inOrder = inOrder && span <= packed + size_t(nf) * 9;
    size_t size = nf * sizeof(char*) + (inOrder ? span : packed);
    // One block per row: the value pointers first, then the values, each ending in NUL;
    // the next block starts where a pointer may.
    size = (size + alignof(char*) - 1) & ~(alignof(char*) - 1);
    if (size > chunkLeft) {
        const size_t chunk = std::max(size, std::min(kChunk, size_t(4096) << std::min<size_t>(ownRows_.size(), 4)));
        ownRows_.push_back(std::unique_ptr<char[]>(new char[chunk]));
        chunkAt = ownRows_.back().get();
        chunkLeft = chunk;
    }
    char* block = chunkAt;
    chunkAt += size;
    chunkLeft -= size;
    char** copy = reinterpret_cast<char**>(block);
    char* at = block + nf * sizeof(char*);
    if (inOrder) {
        if (span > 1) std::memcpy(at, reinterpret_cast<const char*>(first), span - 1);
        for (unsigned i = 0; i < nf; ++i) {
            if (!values[i]) {
                copy[i] = nullptr;
                continue;
            }
            copy[i] = at + (reinterpret_cast<uintptr_t>(values[i]) - first);
            copy[i][len[i]] = '\0';
        }
    } else {
        for (unsigned i = 0; i < nf; ++i) {
            if (!values[i]) {
                copy[i] = nullptr;
                continue;
            }
            std::memcpy(at, values[i], len[i]);
            at[len[i]] = '\0';
            copy[i] = at;
            at += len[i] + 1;
        }
    }
    // Rows that stream in come in unknown number: the arrays grow four times at a time,
    // which copies a third as much as doubling.
    if (rows_.size() == rows_.capacity()) {
        const size_t room = std::max<size_t>(kStreamBlockRows, rows_.capacity() * 4);
        rows_.reserve(room);
        lengths_.reserve(room * nf);
    }
    rows_.push_back(copy);
    lengths_.insert(lengths_.end(), len, len + nf);
}

bool Query::OpenCapped(uint64_t maxBytes) {
    Close();
    if (!conn_) throw EDatabaseError("Query sem conexão");
    uint64_t bytes = 0;
    unsigned nf = 0;
    char* chunkAt = nullptr;
    size_t chunkLeft = 0;
    const auto row = [&](char** values, const unsigned long* len) {
        if (nf == 0) nf = mysql_num_fields(result_.get());
        for (unsigned i = 0; i < nf; ++i) bytes += len[i];
        if (bytes > maxBytes) return false;
        KeepRow(values, len, nf, chunkAt, chunkLeft);
        return true;
    };
    const bool whole = conn_->RunStreamed(ExpandedSQL(), row, result_, "Query");
    if (!whole) {
        Close();
        return false;
    }
    DescribeColumns();
    return true;
}

void Query::OpenStreamed(const RowsArrived& onRows) { Stream(onRows, nullptr); }

bool Query::OpenStreamedCapped(uint64_t maxBytes, const RowsArrived& onRows) { return Stream(onRows, &maxBytes); }

bool Query::Stream(const RowsArrived& onRows, const uint64_t* maxBytes) {
    Close();
    if (!conn_) throw EDatabaseError("Query sem conexão");
    try {
        if (!maxBytes && readmemo_detail::Active()) {
            // The memory keeps or gives whole answers: the rows are all there at once.
            Open();
            for (size_t first = 0; first < rowCount_; first += kStreamBlockRows)
                onRows(first, std::min(kStreamBlockRows, rowCount_ - first));
            return true;
        }
        unsigned nf = 0;
        char* chunkAt = nullptr;
        size_t chunkLeft = 0;
        size_t handed = 0;  // rows given to onRows so far
        uint64_t bytes = 0;
        const uint64_t cap = maxBytes ? *maxBytes : UINT64_MAX;
        // The kept rows as the query reads them; the arrays move as they grow.
        const auto publish = [&] {
            rowData_ = rows_.data();
            lengthData_ = lengths_.data();
            rowCount_ = rows_.size();
        };
        const auto row = [&](char** values, const unsigned long* len) {
            if (nf == 0) {
                nf = mysql_num_fields(result_.get());
                DescribeColumns();
            }
            // Counted as OpenCapped counts them: the row that passes the cap is not kept.
            if (maxBytes) {
                for (unsigned i = 0; i < nf; ++i) bytes += len[i];
                if (bytes > cap) return false;
            }
            KeepRow(values, len, nf, chunkAt, chunkLeft);
            if (rows_.size() - handed == kStreamBlockRows) {
                publish();
                onRows(handed, kStreamBlockRows);
                handed = rows_.size();
            }
            return true;
        };
        const std::string text = ExpandedSQL();
        uint64_t affected = 0;
        bool whole;
        if (!conn_->HasStatementObserver()) {
            whole = conn_->RunStreamed(text, row, result_, "Query", nullptr, &affected);
        } else {
            std::vector<BoundValue> bound;
            bound.reserve(params_.size());
            for (const auto& p : params_) bound.push_back({p->Name(), &p->Value()});
            const StatementSource source{sql_, bound};
            whole = conn_->RunStreamed(text, row, result_, "Query", &source, &affected);
        }
        if (!whole) {
            Close();
            return false;
        }
        rowsAffected_ = affected;
        if (nf == 0) DescribeColumns();  // no rows, or no result set (which raises as Open does)
        publish();
        if (rowCount_ > handed) onRows(handed, rowCount_ - handed);
        SetCursor(0);
        return true;
    } catch (...) {
        Close();
        throw;
    }
}

namespace {

// A result's column as the query makes it a field.
struct DescribedColumn {
    std::string name;
    FieldShape shape;
    bool required = false;
    bool bit = false;
};
using Description = std::vector<DescribedColumn>;

Description Describe(MYSQL_RES* result) {
    const unsigned nf = mysql_num_fields(result);
    MYSQL_FIELD* mf = mysql_fetch_fields(result);
    Description out;
    out.reserve(nf);
    // Field names are found without regard to case, as FindField finds them.
    auto taken = [&](const std::string& name) {
        for (const DescribedColumn& c : out)
            if (c.name.size() == name.size() && SameText(c.name, name)) return true;
        return false;
    };
    for (unsigned i = 0; i < nf; ++i) {
        ColumnInfo ci;
        ci.SqlType = mf[i].type;
        ci.Length = mf[i].length;
        ci.Decimals = mf[i].decimals;
        ci.Flags = mf[i].flags;
        ci.CharsetNr = mf[i].charsetnr;
        DescribedColumn c;
        c.shape = MapColumn(ci);
        // Repeated column names get a suffix, as the platform names them ("Id", "Id_1").
        c.name.assign(mf[i].name, mf[i].name_length);
        if (taken(c.name)) {
            int k = 1;
            while (taken(c.name + "_" + std::to_string(k))) ++k;
            c.name += "_" + std::to_string(k);
        }
        c.required = (mf[i].flags & NOT_NULL_FLAG) && !c.shape.AutoIncrement;
        c.bit = mf[i].type == MYSQL_TYPE_BIT;
        out.push_back(std::move(c));
    }
    return out;
}

void DescreverGuardada(readmemo_detail::MemoRows& kept) {
    kept.columns = std::make_shared<const Description>(Describe(kept.result.get()));
}

}  // namespace

void Query::DescribeColumns() {
    MYSQL_RES* result = memoRows_ ? memoRows_->result.get() : result_.get();
    if (!result)
        throw EDatabaseError("O comando não devolveu registros; use ExecSQL para comandos que "
                             "não são consultas");
    std::shared_ptr<const Description> described;
    if (memoRows_) described = std::static_pointer_cast<const Description>(memoRows_->columns);
    if (!described) {
        described = std::make_shared<const Description>(Describe(result));
        if (memoRows_) memoRows_->columns = described;
    }
    bitColumns_.reserve(described->size());
    for (const DescribedColumn& c : *described) {
        Field& f = AddField(c.name, c.shape.DataType, c.shape.Size);
        f.SetPrecision(c.shape.Precision, c.shape.Scale);
        f.SetAutoIncrement(c.shape.AutoIncrement);
        f.SetRequired(c.required);
        bitColumns_.push_back(c.bit);
    }
    // A stored answer's rows are read where the memory keeps them.
    const std::vector<char**>& rows = memoRows_ ? memoRows_->rows : rows_;
    rowData_ = rows.data();
    lengthData_ = (memoRows_ ? memoRows_->lengths : lengths_).data();
    rowCount_ = rows.size();
    SetActive(true);
    SetCursor(0);
}

// ---------------------------------------------------------------------------------------
// Values

namespace {

int Digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
    return v;
}

// "yyyy-mm-dd": days since 1899-12-30, or false for the zero date.
bool ParseDate(const char* p, unsigned long len, double& out) {
    if (len < 10) return false;
    int y = Digits(p, 4), m = Digits(p + 5, 2), d = Digits(p + 8, 2);
    if (y == 0 && m == 0 && d == 0) return false;
    // The rows of a result walk through few days: each day's number is kept by its date.
    struct Day {
        int64_t key = -1;
        double value;
    };
    thread_local Day days[64];
    const bool plain = y >= 0 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= 31;
    const int64_t key = plain ? int64_t(y) * 10000 + m * 100 + d : -1;
    Day& cached = days[uint64_t(y * 372 + m * 31 + d) & 63];
    if (plain && cached.key == key) {
        out = cached.value;
        return true;
    }
    TDateTime t;
    if (!TryEncodeDate(y, m, d, t)) return false;
    if (plain) {
        cached.key = key;
        cached.value = t.Value;
    }
    out = t.Value;
    return true;
}

// "[-]h..h:mm:ss[.ffffff]" as a fraction of a day (hours beyond 24 allowed).
double ParseTime(const char* p, unsigned long len) {
    bool neg = false;
    unsigned long i = 0;
    if (i < len && p[i] == '-') { neg = true; ++i; }
    long h = 0;
    while (i < len && p[i] != ':') h = h * 10 + (p[i++] - '0');
    ++i;
    int mi = i + 2 <= len ? Digits(p + i, 2) : 0;
    i += 3;
    int s = i + 2 <= len ? Digits(p + i, 2) : 0;
    i += 2;
    int ms = 0;
    if (i < len && p[i] == '.') {
        ++i;
        int digits = 0;
        while (i < len && digits < 3) { ms = ms * 10 + (p[i++] - '0'); ++digits; }
        while (digits++ < 3) ms *= 10;
    }
    double v = (((double(h) * 60 + mi) * 60 + s) * 1000 + ms) / 86400000.0;
    return neg ? -v : v;
}

// A plain decimal ("-12.375") of at most 15 digits and no exponent, as the server writes
// most doubles: its digits are an exact integer and its scale an exact power of ten, so one
// division gives the correctly rounded double, the same one from_chars gives. False for
// any other text, which from_chars reads.
bool ShortDecimal(const char* p, unsigned long len, double& out) {
    static constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* q = p;
    const char* end = p + len;
    const bool neg = q < end && *q == '-';
    if (neg) ++q;
    uint64_t m = 0;
    int digits = 0, scale = 0;
    bool dot = false;
    for (; q < end; ++q) {
        const unsigned d = unsigned(*q) - unsigned('0');
        if (d <= 9) {
            m = m * 10 + d;
            ++digits;
            scale += dot;
        } else if (*q == '.' && !dot) {
            dot = true;
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > 15) return false;
    const double v = double(m) / kPow10[scale];
    out = neg ? -v : v;
    return true;
}

}  // namespace

namespace {

// How a column's cells become values: chosen from the field type once per column, so that a
// walk over every row (ConstructColumn) decides it once and a single read (Convert) the same
// way. Each cell function below takes a cell that is not NULL.
enum class CellKind : uint8_t { Boolean, BitBoolean, Integer, BitInteger, Float, Decimal, Date,
                                DateTime, Time, Bytes, Text };

CellKind KindOfCell(FieldType t, bool bit) {
    switch (t) {
    case FieldType::Boolean:
        return bit ? CellKind::BitBoolean : CellKind::Boolean;
    case FieldType::ShortInt: case FieldType::Byte: case FieldType::SmallInt: case FieldType::Word:
    case FieldType::Integer: case FieldType::LongWord: case FieldType::LargeInt:
    case FieldType::AutoInc:
        return bit ? CellKind::BitInteger : CellKind::Integer;
    case FieldType::Float: case FieldType::Single: case FieldType::Extended:
        return CellKind::Float;
    case FieldType::Currency: case FieldType::BCD: case FieldType::FMTBcd:
        return CellKind::Decimal;
    case FieldType::Date: return CellKind::Date;
    case FieldType::DateTime: case FieldType::TimeStamp: return CellKind::DateTime;
    case FieldType::Time: return CellKind::Time;
    case FieldType::Blob: case FieldType::Bytes: case FieldType::VarBytes: return CellKind::Bytes;
    default: return CellKind::Text;
    }
}

inline Variant BooleanCell(const char* p, unsigned long len) { return Variant(!(len == 1 && p[0] == '0')); }

inline Variant BitBooleanCell(const char* p, unsigned long len) { return Variant(len > 0 && p[len - 1] != 0); }

inline Variant BitIntegerCell(const char* p, unsigned long len) {
    uint64_t v = 0;
    for (unsigned long i = 0; i < len; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return Variant(int64_t(v));
}

inline Variant IntegerCell(const char* p, unsigned long len) {
    // Up to 18 digits cannot overflow: read them here; anything else as before.
    {
        const char* q = p;
        const char* end = p + len;
        const bool neg = q < end && *q == '-';
        if (neg) ++q;
        if (end - q > 0 && end - q <= 18) {
            uint64_t u = 0;
            for (; q < end; ++q) {
                const unsigned d = unsigned(*q) - unsigned('0');
                if (d > 9) break;
                u = u * 10 + d;
            }
            if (q == end) return Variant(neg ? -int64_t(u) : int64_t(u));
        }
    }
    int64_t v = 0;
    auto res = std::from_chars(p, p + len, v);
    if (res.ec != std::errc()) {
        uint64_t u = 0;
        std::from_chars(p, p + len, u);
        return Variant(int64_t(u));
    }
    return Variant(v);
}

inline Variant FloatCell(const char* p, unsigned long len) {
    double d = 0;
    if (!ShortDecimal(p, len, d)) std::from_chars(p, p + len, d);
    return Variant(d);
}

inline Variant DecimalCell(const char* p, unsigned long len) {
    // Exact when it fits the four-decimal currency type; wider decimals as doubles.
    const char* dot = static_cast<const char*>(std::memchr(p, '.', len));
    const size_t intDigits = dot ? size_t(dot - p) : len;
    const size_t decDigits = dot ? len - intDigits - 1 : 0;
    if (decDigits <= 4 && intDigits <= 15) {
        bool neg = p[0] == '-';
        int64_t raw = 0;
        for (size_t i = neg ? 1 : 0; i < intDigits; ++i) raw = raw * 10 + (p[i] - '0');
        for (size_t i = 0; i < 4; ++i)
            raw = raw * 10 + (i < decDigits ? dot[1 + i] - '0' : 0);
        return Variant(Currency::FromRaw(neg ? -raw : raw));
    }
    double d = 0;
    std::from_chars(p, p + len, d);
    return Variant(d);
}

inline Variant DateCell(const char* p, unsigned long len) {
    double d;
    if (!ParseDate(p, len, d)) return Variant::Null();
    return Variant(TDateTime(d));
}

inline Variant DateTimeCell(const char* p, unsigned long len) {
    double d;
    if (!ParseDate(p, len, d)) return Variant::Null();
    if (len > 11) d += ParseTime(p + 11, len - 11);
    return Variant(TDateTime(d));
}

inline Variant TimeCell(const char* p, unsigned long len) { return Variant(TDateTime(ParseTime(p, len))); }

inline Variant BytesCell(const char* p, unsigned long len) { return Variant(Bytes{std::string(p, len)}); }

inline Variant TextCell(const char* p, unsigned long len) { return Variant(std::string_view(p, len)); }

// Every cell of a column, walked once per column with the kind's own function.
template <Variant (*Cell)(const char*, unsigned long)>
void ConstructCells(char* const* const* rows, const unsigned long* len, size_t count, size_t index,
                    size_t nf, Variant* out, size_t stride) {
    for (size_t r = 0; r < count; ++r, out += stride, len += nf) {
        const char* p = rows[r][index];
        // Each slot holds an unassigned value, which owns nothing: it is built over.
        if (!p) ::new (out) Variant(Variant::Null());
        else ::new (out) Variant(Cell(p, *len));
    }
}

// Texts longer than a std::string holds in place (15 bytes) would each cost an allocation
// and a free: those of a column's call go into one block shared by their values
// (TextBlockWriter), the others stay std::strings. The values read as GetFieldValue's.
constexpr unsigned long kTextInPlace = 15;

void ConstructTexts(char* const* const* rows, const unsigned long* len, size_t count, size_t index,
                    size_t nf, Variant* out, size_t stride) {
    size_t bytes = 0, shared = 0;
    const unsigned long* l = len;
    for (size_t r = 0; r < count; ++r, l += nf)
        if (rows[r][index] && *l > kTextInPlace) {
            bytes += *l;
            ++shared;
        }
    TextBlockWriter block(bytes, shared);
    for (size_t r = 0; r < count; ++r, out += stride, len += nf) {
        const char* p = rows[r][index];
        if (!p) ::new (out) Variant(Variant::Null());
        else if (*len > kTextInPlace) ::new (out) Variant(block.Add(std::string_view(p, *len)));
        else ::new (out) Variant(std::string_view(p, *len));
    }
}

}  // namespace

Variant Query::Convert(int index, const char* p, unsigned long len) const {
    if (!p) return Variant::Null();
    switch (KindOfCell(FieldList()[size_t(index)]->DataType(), bitColumns_[size_t(index)])) {
    case CellKind::Boolean: return BooleanCell(p, len);
    case CellKind::BitBoolean: return BitBooleanCell(p, len);
    case CellKind::Integer: return IntegerCell(p, len);
    case CellKind::BitInteger: return BitIntegerCell(p, len);
    case CellKind::Float: return FloatCell(p, len);
    case CellKind::Decimal: return DecimalCell(p, len);
    case CellKind::Date: return DateCell(p, len);
    case CellKind::DateTime: return DateTimeCell(p, len);
    case CellKind::Time: return TimeCell(p, len);
    case CellKind::Bytes: return BytesCell(p, len);
    case CellKind::Text: return TextCell(p, len);
    }
    return TextCell(p, len);
}

void Query::ConstructColumn(int index, size_t firstRow, size_t count, Variant* out, size_t stride) const {
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
    if (firstRow >= rowCount_) return;
    count = std::min(count, rowCount_ - firstRow);
    const size_t nf = size_t(FieldCount());
    const size_t i = size_t(index);
    // The open rows, wherever they are kept (this query's or the call's stored answer).
    char* const* const* rows = rowData_ + firstRow;
    const unsigned long* len = lengthData_ + firstRow * nf + i;
    switch (KindOfCell(FieldList()[i]->DataType(), bitColumns_[i])) {
    case CellKind::Boolean: return ConstructCells<BooleanCell>(rows, len, count, i, nf, out, stride);
    case CellKind::BitBoolean: return ConstructCells<BitBooleanCell>(rows, len, count, i, nf, out, stride);
    case CellKind::Integer: return ConstructCells<IntegerCell>(rows, len, count, i, nf, out, stride);
    case CellKind::BitInteger: return ConstructCells<BitIntegerCell>(rows, len, count, i, nf, out, stride);
    case CellKind::Float: return ConstructCells<FloatCell>(rows, len, count, i, nf, out, stride);
    case CellKind::Decimal: return ConstructCells<DecimalCell>(rows, len, count, i, nf, out, stride);
    case CellKind::Date: return ConstructCells<DateCell>(rows, len, count, i, nf, out, stride);
    case CellKind::DateTime: return ConstructCells<DateTimeCell>(rows, len, count, i, nf, out, stride);
    case CellKind::Time: return ConstructCells<TimeCell>(rows, len, count, i, nf, out, stride);
    case CellKind::Bytes: return ConstructCells<BytesCell>(rows, len, count, i, nf, out, stride);
    case CellKind::Text: return ConstructTexts(rows, len, count, i, nf, out, stride);
    }
}

Variant Query::GetRowValue(int row, int index) const {
    if (row < 0 || size_t(row) >= rowCount_) return Variant::Null();
    const size_t nf = size_t(FieldCount());
    return Convert(index, rowData_[size_t(row)][index], lengthData_[size_t(row) * nf + size_t(index)]);
}

Variant Query::GetFieldValue(int index) const {
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
    return Query::GetRowValue(Cursor(), index);
}

bool Query::GetFieldIsNull(int index) const {
    if (rowCount_ == 0) return true;
    const Field& f = Fields(index);
    if (!rowData_[size_t(Cursor())][index]) return true;
    // Zero dates read as NULL.
    if (f.DataType() == FieldType::Date || f.DataType() == FieldType::DateTime)
        return GetFieldValue(index).IsNull();
    return false;
}

std::string_view Query::RawValue(int index) const { return RawValue(Cursor(), index); }

std::string_view Query::RawValue(int row, int index) const {
    if (row < 0 || size_t(row) >= rowCount_ || index < 0 || index >= FieldCount()) return {};
    const char* p = rowData_[size_t(row)][index];
    if (!p) return {};
    return std::string_view(p, lengthData_[size_t(row) * size_t(FieldCount()) + size_t(index)]);
}

}  // namespace platform
