// TKaDBMisc: every question is one statement on the component's own query; the query
// is closed after each answer, also when reading fails. Form T with client pieces
// resolves the table and its columns in information_schema (bound names, the
// application's schemas only) and writes the statement from the catalogue's names,
// never from the client's text.
#include "base/KaDBMisc.h"

#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/SqlFilter.h"

using platform::Currency;
using platform::Field;
using platform::FieldType;
using platform::TDateTime;

namespace {

// Closes the query whatever happens to the read.
struct CloseGuard {
    platform::Query& q;
    ~CloseGuard() { q.Close(); }
};

bool PlainName(std::string_view s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$')) return false;
    return true;
}

std::string Unquote(std::string_view s) {
    std::string t = platform::Trim(s);
    if (t.size() >= 2 && t.front() == '`' && t.back() == '`') t = t.substr(1, t.size() - 2);
    return t;
}

// A catalogue name as an identifier; a backquote inside it is doubled.
std::string Quoted(const std::string& name) {
    std::string out = "`";
    for (char c : name) {
        if (c == '`') out += '`';
        out += c;
    }
    return out + "`";
}

// A client's name longer than any the schema has is refused before it is read.
constexpr size_t kMaxClientName = 200;

// The start of a client's text for an error message (never the whole of a huge one).
std::string Excerpt(std::string_view s) {
    if (s.size() <= 64) return std::string(s);
    size_t n = 64;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return std::string(s.substr(0, n)) + "...";
}

// "Tabela" or "Esquema.Tabela", either part possibly in backquotes.
bool SplitTableName(const std::string& text, std::string& schema, std::string& table) {
    size_t dot = text.find('.');
    if (dot == std::string::npos) {
        schema.clear();
        table = Unquote(text);
    } else {
        schema = Unquote(text.substr(0, dot));
        table = Unquote(text.substr(dot + 1));
        if (!PlainName(schema)) return false;
    }
    return PlainName(table);
}

// A table as the catalogue gives it, its columns split by the secret rule.
struct CatalogTable {
    std::string schema, table;
    std::vector<std::string> columns;  // may be named
    std::vector<std::string> secret;   // never named
    // What the statement reads: the table itself, or for Parametro only its rows
    // without secrets, under the table's own name so qualified columns still resolve.
    // The LIMIT keeps the optimiser from merging the derived table into the outer
    // query or pushing the client's condition into it: it is filled by the server's
    // condition alone, and the client's condition never runs on a secret row.
    std::string Source() const {
        std::string s = Quoted(schema) + "." + Quoted(table);
        if (!platform::SameText(table, "Parametro")) return s;
        return "(SELECT * FROM " + s + " WHERE " + CondicaoParametroSemSegredo() +
               " LIMIT 18446744073709551615) AS " + Quoted(table);
    }
};

enum class Lookup { Found, Unknown, Refused };

// Resolves a table in information_schema with bound names; only the application's
// schemas answer. An empty schema is the connection's default one.
Lookup LookupTable(platform::Connection& conn, const std::string& schema, const std::string& table,
                   CatalogTable& out) {
    if (!schema.empty() && !EsquemaDaAplicacao(schema)) return Lookup::Refused;
    platform::Query q(&conn);
    q.SetSQL("SELECT TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS "
             "WHERE TABLE_SCHEMA = IFNULL(:S, DATABASE()) AND TABLE_NAME = :T ORDER BY ORDINAL_POSITION");
    if (schema.empty()) q.ParamByName("S").Clear(FieldType::String);
    else q.ParamByName("S").SetAsString(schema);
    q.ParamByName("T").SetAsString(table);
    q.Open();
    if (q.IsEmpty()) return Lookup::Unknown;
    out.schema = q.Fields(0).AsString();
    out.table = q.Fields(1).AsString();
    // The catalogue's schema is judged too: the default one may be any.
    if (!EsquemaDaAplicacao(out.schema)) return Lookup::Refused;
    for (; !q.Eof(); q.Next()) {
        std::string c = q.Fields(2).AsString();
        (NomeDeSegredo(c) ? out.secret : out.columns).push_back(std::move(c));
    }
    return Lookup::Found;
}

// Catalogue answers are kept for a minute, per database account: the schema changes
// only with a new version, and a stale answer fails closed (a column that left the
// table makes the database refuse the statement; one that arrived is refused until the
// answer is renewed). Only tables found in the application's schemas are kept.
class CatalogCache {
public:
    bool Get(const std::string& key, CatalogTable& out) {
        std::lock_guard<std::mutex> g(lock_);
        auto it = entries_.find(key);
        if (it == entries_.end()) return false;
        if (std::chrono::steady_clock::now() - it->second.first > kLifetime) {
            entries_.erase(it);
            return false;
        }
        out = it->second.second;
        return true;
    }
    void Put(const std::string& key, const CatalogTable& t) {
        std::lock_guard<std::mutex> g(lock_);
        if (entries_.size() >= kMaxEntries) entries_.clear();
        entries_[key] = {std::chrono::steady_clock::now(), t};
    }

private:
    static constexpr std::chrono::seconds kLifetime{60};
    static constexpr size_t kMaxEntries = 4096;
    std::mutex lock_;
    std::map<std::string, std::pair<std::chrono::steady_clock::time_point, CatalogTable>> entries_;
};

CatalogCache& Cache() {
    static CatalogCache cache;
    return cache;
}

Lookup LookupTableCached(platform::Connection& conn, const std::string& schema, const std::string& table,
                         CatalogTable& out) {
    if (!schema.empty() && !EsquemaDaAplicacao(schema)) return Lookup::Refused;
    const platform::ConnectionParams& p = conn.Params();
    const std::string key = p.UserName + "@" + p.Server + ":" + std::to_string(p.Port) + "/" + p.Database + "|" +
                            schema + "." + table;
    if (Cache().Get(key, out)) return Lookup::Found;
    const Lookup found = LookupTable(conn, schema, table, out);
    if (found == Lookup::Found) Cache().Put(key, out);
    return found;
}

// Words of the secret rule, in capitals.
const char* const kSecretWords[] = {"SENHA", "PASSWORD", "TOKEN", "CHAVE", "SECRET", "HASH", "AUTORIZADOR"};

}  // namespace

bool NomeDeSegredo(std::string_view nome) {
    const std::string upper = platform::UpperCase(nome);
    for (const char* w : kSecretWords)
        if (upper.find(w) != std::string::npos) return true;
    return false;
}

namespace {
// Parameters whose names hold a secret word but whose values are not secrets.
const char* const kParametrosPublicos[] = {"TempoVencSenha", "TempoVencSenhaTerceiros"};
}  // namespace

bool ParametroDeSegredo(std::string_view nome) {
    for (const char* p : kParametrosPublicos)
        if (platform::SameText(nome, p)) return false;
    return NomeDeSegredo(nome);
}

std::string CondicaoParametroSemSegredo(std::string_view alias) {
    const std::string nome = alias.empty() ? "Nome" : Quoted(std::string(alias)) + ".Nome";
    std::string secret;
    for (const char* w : kSecretWords)
        secret += std::string(secret.empty() ? "" : " OR ") + "UPPER(" + nome + ") LIKE '%" + w + "%'";
    // The password's lifetimes are numbers of days, read by the login screens.
    std::string publicos;
    for (const char* p : kParametrosPublicos) publicos += std::string(publicos.empty() ? "'" : ", '") + p + "'";
    return "(" + nome + " IN (" + publicos + ") OR NOT (" + secret + "))";
}

bool EsquemaDaAplicacao(std::string_view esquema) {
    for (const char* s : {"VRK", "DaROD", "KaPassagem", "Historico", "BPe", "Embarque_Eletronico"})
        if (platform::SameText(esquema, s)) return true;
    return false;
}

TKaDBMisc::TKaDBMisc() : query_(std::make_unique<platform::Query>()) {}
TKaDBMisc::~TKaDBMisc() = default;

void TKaDBMisc::CheckConnection() const {
    if (!connection_) throw platform::Exception(platform::Format("Propriedade não configurada: %s", {"Connection"}));
}

std::string TKaDBMisc::FormT(std::string_view fieldName, std::string_view tableName, std::string_view filter) {
    Prepare("", fieldName, tableName, filter);
    return query_->ExpandedSQL();
}

void TKaDBMisc::Prepare(std::string_view aggregate, std::string_view field, std::string_view table,
                        std::string_view filter) {
    CheckConnection();
    query_->SetConnection(connection_);
    if (CheckClientPieces) {
        PrepareClientPieces(aggregate, field, table, filter);
        return;
    }
    const bool count = aggregate == "COUNT";
    std::string f = count && field.empty() ? "*" : std::string(field);
    const bool wrap = !aggregate.empty() && aggregate != "EXISTS";
    std::string sql = "SELECT " + (wrap ? std::string(aggregate) + "(" + f + ")" : f);
    if (!table.empty()) {
        sql += " FROM " + std::string(table);
        if (!filter.empty()) sql += " WHERE " + std::string(filter);
    }
    query_->SetSQL(std::move(sql));
}

void TKaDBMisc::PrepareClientPieces(std::string_view aggregate, std::string_view field,
                                    std::string_view table, std::string_view filter) {
    // Lengths first: nothing longer than a name or a filter can be is read further.
    if (filter.size() > platform::SqlFilter::kMaxLength)
        throw platform::Exception("Filtro recusado: o filtro passa de " +
                                  std::to_string(platform::SqlFilter::kMaxLength) + " caracteres.");
    if (table.size() > kMaxClientName) throw platform::Exception("Nome de tabela inválido: " + Excerpt(table));
    if (field.size() > kMaxClientName) throw platform::Exception("Campo não permitido: " + Excerpt(field));
    const std::string tableText = platform::Trim(table);
    if (tableText.empty()) throw platform::Exception("Tabela não informada");
    std::string schema, name;
    if (!SplitTableName(tableText, schema, name)) throw platform::Exception("Nome de tabela inválido: " + tableText);
    CatalogTable t;
    switch (LookupTableCached(*connection_, schema, name, t)) {
    case Lookup::Found: break;
    case Lookup::Unknown: throw platform::Exception("Tabela não encontrada: " + tableText);
    case Lookup::Refused: throw platform::Exception("Tabela não permitida: " + tableText);
    }

    // The field is one of the catalogue's columns that hold no secret, written as the
    // catalogue spells it; an unknown name and a secret one get the same answer.
    const bool count = aggregate == "COUNT";
    const std::string wanted = Unquote(field);
    std::string column;
    if (count && (wanted.empty() || wanted == "*")) column = "*";
    else if (aggregate == "EXISTS" && wanted == "1") column = "1";
    else {
        for (const std::string& c : t.columns)
            if (platform::SameText(c, wanted)) column = Quoted(c);
        if (column.empty()) throw platform::Exception("Campo não permitido: " + Excerpt(field));
    }
    std::string sql = "SELECT ";
    if (aggregate.empty() || aggregate == "EXISTS") sql += column;
    else sql += std::string(aggregate) + "(" + column + ")";
    sql += " FROM " + t.Source();

    platform::SqlFilterResult where;
    if (!platform::Trim(filter).empty()) {
        platform::SqlFilterRules rules;
        rules.Columns = t.columns;
        for (const std::string& c : t.columns) rules.Columns.push_back(t.table + "." + c);
        rules.RefusedColumns = t.secret;
        // Sub-selects reach other tables of the application's schemas, on the same rules.
        platform::Connection* conn = connection_;
        rules.ResolveTable = [conn](const std::string& s, const std::string& n) -> std::optional<platform::SqlFilterTable> {
            CatalogTable other;
            if (!PlainName(n) || (!s.empty() && !PlainName(s))) return std::nullopt;
            if (LookupTableCached(*conn, s, n, other) != Lookup::Found) return std::nullopt;
            return platform::SqlFilterTable{other.table, other.Source(), other.columns, other.secret};
        };
        where = platform::SqlFilter::Validate(filter, rules);
        sql += " WHERE " + where.Sql;
    }
    query_->SetSQL(std::move(sql));
    where.Bind(*query_);
}

template <typename T, typename Read>
T TKaDBMisc::Read1(std::string_view sql, T none, Read read) {
    CheckConnection();
    query_->SetConnection(connection_);
    query_->SetSQL(std::string(sql));
    CloseGuard guard{*query_};
    query_->Open();
    if (query_->IsEmpty() || query_->FieldCount() == 0) return none;
    return read(query_->Fields(0));
}

template <typename T, typename Read>
T TKaDBMisc::ReadT(std::string_view aggregate, std::string_view field, std::string_view table,
                   std::string_view filter, T none, Read read) {
    Prepare(aggregate, field, table, filter);
    CloseGuard guard{*query_};
    query_->Open();
    if (query_->IsEmpty() || query_->FieldCount() == 0) return none;
    return read(query_->Fields(0));
}

namespace {

int32_t ReadInt(Field& f) { return f.AsInteger(); }
int64_t ReadInt64(Field& f) {
    // A 64-bit column is read whole; anything else as a 32-bit integer widened.
    if (f.DataType() == FieldType::LargeInt) return f.AsLargeInt();
    return int64_t(f.AsInteger());
}
double ReadFloat(Field& f) { return f.AsFloat(); }
Currency ReadCurrency(Field& f) { return f.AsCurrency(); }
bool ReadBool(Field& f) { return f.AsBoolean(); }
TDateTime ReadDate(Field& f) { return platform::DateOf(f.AsDateTime()); }
TDateTime ReadTime(Field& f) { return platform::TimeOf(f.AsDateTime()); }
TDateTime ReadDateTime(Field& f) { return f.AsDateTime(); }
std::string ReadString(Field& f) { return f.AsString(); }
bool ReadIsNull(Field& f) { return f.IsNull(); }

std::string Fmt(std::string_view format, TKaDBMisc::Args args) { return platform::Format(format, args); }

}  // namespace

TDateTime TKaDBMisc::Date() { return AsDate("CURRENT_DATE", "", ""); }
TDateTime TKaDBMisc::DateTime() { return AsDateTime("CURRENT_TIMESTAMP", "", ""); }
TDateTime TKaDBMisc::Time() { return AsTime("CURRENT_TIME", "", ""); }

std::string TKaDBMisc::UserName() {
    std::string user = AsString("CURRENT_USER", "", "");
    size_t at = user.find('@');
    return at == std::string::npos ? user : user.substr(0, at);
}

int32_t TKaDBMisc::Execute(std::string_view sql) {
    CheckConnection();
    query_->SetConnection(connection_);
    query_->SetSQL(std::string(sql));
    CloseGuard guard{*query_};
    return int32_t(query_->ExecSQL());
}

int32_t TKaDBMisc::Execute(std::string_view format, Args args) { return Execute(Fmt(format, args)); }

bool TKaDBMisc::Exists(std::string_view tableName, std::string_view filter) {
    return ReadT("EXISTS", "1", tableName, filter, 0, ReadInt) == 1;
}

bool TKaDBMisc::Exists(std::string_view sql) {
    return AsInteger("SELECT EXISTS(" + std::string(sql) + ")") != 0;
}

bool TKaDBMisc::ExistsFmt(std::string_view format, Args args) { return Exists(Fmt(format, args)); }

int32_t TKaDBMisc::LastInsertId() { return AsInteger("SELECT LAST_INSERT_ID()"); }

#define KA_FORMS(Name, Type, None, Reader)                                                          \
    Type TKaDBMisc::Name(std::string_view sql) { return Read1<Type>(sql, None, Reader); }           \
    Type TKaDBMisc::Name(std::string_view format, Args args) {                                      \
        return Read1<Type>(Fmt(format, args), None, Reader);                                       \
    }                                                                                               \
    Type TKaDBMisc::Name(std::string_view f, std::string_view t, std::string_view w) {             \
        return ReadT<Type>("", f, t, w, None, Reader);                                             \
    }

KA_FORMS(AsInteger, int32_t, 0, ReadInt)
KA_FORMS(AsInt64, int64_t, 0, ReadInt64)
KA_FORMS(AsFloat, double, 0.0, ReadFloat)
KA_FORMS(AsCurrency, Currency, Currency(), ReadCurrency)
KA_FORMS(AsDate, TDateTime, TDateTime(), ReadDate)
KA_FORMS(AsTime, TDateTime, TDateTime(), ReadTime)
KA_FORMS(AsDateTime, TDateTime, TDateTime(), ReadDateTime)
KA_FORMS(AsString, std::string, std::string(), ReadString)
KA_FORMS(IsNull, bool, true, ReadIsNull)
#undef KA_FORMS

bool TKaDBMisc::AsBoolean(std::string_view sql) { return Read1<bool>(sql, false, ReadBool); }
bool TKaDBMisc::AsBoolean(std::string_view f, std::string_view t, std::string_view w) {
    return ReadT<bool>("", f, t, w, false, ReadBool);
}

int32_t TKaDBMisc::Count(std::string_view f, std::string_view t, std::string_view w) {
    return ReadT<int32_t>("COUNT", f, t, w, 0, ReadInt);
}
int32_t TKaDBMisc::Count(std::string_view t, std::string_view w) { return Count("*", t, w); }
int32_t TKaDBMisc::Count(std::string_view t) { return Count("*", t, ""); }

#define KA_AGG(Name, Agg, Type, None, Reader)                                                       \
    Type TKaDBMisc::Name(std::string_view f, std::string_view t, std::string_view w) {             \
        return ReadT<Type>(Agg, f, t, w, None, Reader);                                            \
    }

KA_AGG(SumAsInteger, "SUM", int32_t, 0, ReadInt)
KA_AGG(SumAsInt64, "SUM", int64_t, 0, ReadInt64)
KA_AGG(SumAsFloat, "SUM", double, 0.0, ReadFloat)
KA_AGG(SumAsCurrency, "SUM", Currency, Currency(), ReadCurrency)
KA_AGG(AvgAsInteger, "AVG", int32_t, 0, ReadInt)
KA_AGG(AvgAsInt64, "AVG", int64_t, 0, ReadInt64)
KA_AGG(AvgAsFloat, "AVG", double, 0.0, ReadFloat)
KA_AGG(AvgAsCurrency, "AVG", Currency, Currency(), ReadCurrency)
KA_AGG(MaxAsInteger, "MAX", int32_t, 0, ReadInt)
KA_AGG(MaxAsInt64, "MAX", int64_t, 0, ReadInt64)
KA_AGG(MaxAsFloat, "MAX", double, 0.0, ReadFloat)
KA_AGG(MaxAsCurrency, "MAX", Currency, Currency(), ReadCurrency)
KA_AGG(MaxAsDate, "MAX", TDateTime, TDateTime(), ReadDate)
KA_AGG(MaxAsTime, "MAX", TDateTime, TDateTime(), ReadTime)
KA_AGG(MaxAsDateTime, "MAX", TDateTime, TDateTime(), ReadDateTime)
KA_AGG(MaxAsString, "MAX", std::string, std::string(), ReadString)
KA_AGG(MinAsInteger, "MIN", int32_t, 0, ReadInt)
KA_AGG(MinAsInt64, "MIN", int64_t, 0, ReadInt64)
KA_AGG(MinAsFloat, "MIN", double, 0.0, ReadFloat)
KA_AGG(MinAsCurrency, "MIN", Currency, Currency(), ReadCurrency)
KA_AGG(MinAsDate, "MIN", TDateTime, TDateTime(), ReadDate)
KA_AGG(MinAsTime, "MIN", TDateTime, TDateTime(), ReadTime)
KA_AGG(MinAsDateTime, "MIN", TDateTime, TDateTime(), ReadDateTime)
KA_AGG(MinAsString, "MIN", std::string, std::string(), ReadString)
#undef KA_AGG
