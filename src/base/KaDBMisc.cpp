// TKaDBMisc: every question is one statement on the component's own query; the query
// is closed after each answer, also when reading fails. Form T with client pieces
// resolves the table and its columns in information_schema and writes the statement
// from the catalogue's names, never from the client's text.
#include "base/KaDBMisc.h"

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

struct CatalogTable {
    std::string schema, table;
    std::vector<std::string> columns;
};

CatalogTable LookupTable(platform::Connection& conn, std::string_view name) {
    std::string text(name);
    std::string schema, table;
    size_t dot = text.find('.');
    if (dot == std::string::npos) {
        table = Unquote(text);
    } else {
        schema = Unquote(text.substr(0, dot));
        table = Unquote(text.substr(dot + 1));
        if (!PlainName(schema)) throw platform::Exception("Nome de tabela inválido: " + text);
    }
    if (!PlainName(table)) throw platform::Exception("Nome de tabela inválido: " + text);
    platform::Query q(&conn);
    q.SetSQL("SELECT TABLE_SCHEMA, TABLE_NAME FROM information_schema.TABLES "
             "WHERE TABLE_SCHEMA = IFNULL(:S, DATABASE()) AND TABLE_NAME = :T");
    if (schema.empty()) q.ParamByName("S").Clear(FieldType::String);
    else q.ParamByName("S").SetAsString(schema);
    q.ParamByName("T").SetAsString(table);
    q.Open();
    if (q.IsEmpty()) throw platform::Exception("Tabela não encontrada: " + text);
    CatalogTable out;
    out.schema = q.Fields(0).AsString();
    out.table = q.Fields(1).AsString();
    q.SetSQL("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = :S "
             "AND TABLE_NAME = :T ORDER BY ORDINAL_POSITION");
    q.ParamByName("S").SetAsString(out.schema);
    q.ParamByName("T").SetAsString(out.table);
    q.Open();
    for (; !q.Eof(); q.Next()) out.columns.push_back(q.Fields(0).AsString());
    return out;
}

std::string Quoted(const std::string& name) { return "`" + name + "`"; }

}  // namespace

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
    const bool count = aggregate == "COUNT";
    if (!CheckClientPieces) {
        std::string f = count && field.empty() ? "*" : std::string(field);
    const bool wrap = !aggregate.empty() && aggregate != "EXISTS";
    std::string sql = "SELECT " + (wrap ? std::string(aggregate) + "(" + f + ")" : f);
        if (!table.empty()) {
            sql += " FROM " + std::string(table);
            if (!filter.empty()) sql += " WHERE " + std::string(filter);
        }
        query_->SetSQL(std::move(sql));
        return;
    }
    if (platform::Trim(table).empty()) throw platform::Exception("Tabela não informada");
    CatalogTable t = LookupTable(*connection_, table);
    std::string column;
    std::string wanted = Unquote(field);
    if ((count && (wanted.empty() || wanted == "*")) || (aggregate == "EXISTS" && wanted == "1")) {
        column = wanted.empty() ? "*" : wanted;
    } else {
        for (const std::string& c : t.columns)
            if (platform::SameText(c, wanted)) column = Quoted(c);
        if (column.empty()) throw platform::Exception("Campo não encontrado em " + t.table + ": " + std::string(field));
    }
    std::string sql = "SELECT ";
    if (aggregate.empty() || aggregate == "EXISTS") sql += column;
    else sql += std::string(aggregate) + "(" + column + ")";
    sql += " FROM " + Quoted(t.schema) + "." + Quoted(t.table);
    platform::SqlFilterResult where;
    if (!platform::Trim(filter).empty()) {
        std::vector<std::string> allowed = t.columns;
        for (const std::string& c : t.columns) allowed.push_back(t.table + "." + c);
        where = platform::SqlFilter::Validate(filter, allowed);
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
