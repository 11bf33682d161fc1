// KaDBMisc: TKaDBMisc, the scalar SQL helper. It answers one-value questions on the
// connection it is given: does a row exist, how many, sum, average, maximum, minimum,
// one column of one row as a given type, the last insert id, the server's date and time.
// Three forms recur: a complete statement (S), a format text with arguments (F), and
// field + table + filter (T), built as "SELECT field FROM table WHERE filter". The
// server's own code passes trusted pieces; a published method that forwards a client's
// table, field and filter sets CheckClientPieces. Then every decision is taken on the
// names the catalogue gives, never on the client's words: the table must be one of the
// application's schemas, the field a column of it whose catalogue name is no secret,
// and the filter passes the filter validator against the catalogue's columns of the
// tables it reaches, with its values bound. The rows of Parametro that hold secrets are
// left out by a condition of the server's own that the client's filter cannot widen.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

namespace platform {
class Connection;
class Query;
class Field;
}

// Whether a name the catalogue gives (a column, or the Nome of a Parametro row) names a
// secret: it holds SENHA, PASSWORD, TOKEN, CHAVE, SECRET, HASH or AUTORIZADOR, with letters folded
// to capitals as the database's collations fold them.
bool NomeDeSegredo(std::string_view nome);

// Whether a parameter (the Nome of a Parametro row) holds a secret: the one rule every
// reader and writer of parameters applies, the same as CondicaoParametroSemSegredo.
bool ParametroDeSegredo(std::string_view nome);

// The condition that keeps only the rows of Parametro whose value is no secret, on the
// Nome column of `alias` (unqualified when empty). Parenthesised: it can be ANDed as is.
std::string CondicaoParametroSemSegredo(std::string_view alias = {});

// The application's schemas, the only ones a client's table may belong to.
bool EsquemaDaAplicacao(std::string_view esquema);

class TKaDBMisc {
public:
    using Args = std::initializer_list<platform::Variant>;

    TKaDBMisc();
    ~TKaDBMisc();
    TKaDBMisc(const TKaDBMisc&) = delete;
    TKaDBMisc& operator=(const TKaDBMisc&) = delete;

    platform::Connection* Connection() const { return connection_; }
    void SetConnection(platform::Connection* c) { connection_ = c; }

    // Table, field and filter of form T come from a client: check them (see above).
    bool CheckClientPieces = false;

    platform::TDateTime Date();      // CURRENT_DATE
    platform::TDateTime DateTime();  // CURRENT_TIMESTAMP
    platform::TDateTime Time();      // CURRENT_TIME
    std::string UserName();          // CURRENT_USER before its "@"

    int32_t Execute(std::string_view sql);
    int32_t Execute(std::string_view format, Args args);

    bool Exists(std::string_view tableName, std::string_view filter);
    bool Exists(std::string_view sql);
    bool ExistsFmt(std::string_view format, Args args);
    int32_t LastInsertId();

    int32_t AsInteger(std::string_view sql);
    int32_t AsInteger(std::string_view format, Args args);
    int32_t AsInteger(std::string_view fieldName, std::string_view tableName, std::string_view filter);
    int64_t AsInt64(std::string_view sql);
    int64_t AsInt64(std::string_view format, Args args);
    int64_t AsInt64(std::string_view fieldName, std::string_view tableName, std::string_view filter);
    double AsFloat(std::string_view sql);
    double AsFloat(std::string_view format, Args args);
    double AsFloat(std::string_view fieldName, std::string_view tableName, std::string_view filter);
    platform::Currency AsCurrency(std::string_view sql);
    platform::Currency AsCurrency(std::string_view format, Args args);
    platform::Currency AsCurrency(std::string_view fieldName, std::string_view tableName, std::string_view filter);
    bool AsBoolean(std::string_view sql);
    bool AsBoolean(std::string_view fieldName, std::string_view tableName, std::string_view filter);
    platform::TDateTime AsDate(std::string_view sql);
    platform::TDateTime AsDate(std::string_view format, Args args);
    platform::TDateTime AsDate(std::string_view fieldName, std::string_view tableName, std::string_view filter);
    platform::TDateTime AsTime(std::string_view sql);
    platform::TDateTime AsTime(std::string_view format, Args args);
    platform::TDateTime AsTime(std::string_view fieldName, std::string_view tableName, std::string_view filter);
    platform::TDateTime AsDateTime(std::string_view sql);
    platform::TDateTime AsDateTime(std::string_view format, Args args);
    platform::TDateTime AsDateTime(std::string_view fieldName, std::string_view tableName, std::string_view filter);
    std::string AsString(std::string_view sql);
    std::string AsString(std::string_view format, Args args);
    std::string AsString(std::string_view fieldName, std::string_view tableName, std::string_view filter);
    bool IsNull(std::string_view sql);
    bool IsNull(std::string_view format, Args args);
    bool IsNull(std::string_view fieldName, std::string_view tableName, std::string_view filter);

    int32_t Count(std::string_view fieldName, std::string_view tableName, std::string_view filter);
    int32_t Count(std::string_view tableName, std::string_view filter);
    int32_t Count(std::string_view tableName);

    int32_t SumAsInteger(std::string_view f, std::string_view t, std::string_view w);
    int64_t SumAsInt64(std::string_view f, std::string_view t, std::string_view w);
    double SumAsFloat(std::string_view f, std::string_view t, std::string_view w);
    platform::Currency SumAsCurrency(std::string_view f, std::string_view t, std::string_view w);
    int32_t AvgAsInteger(std::string_view f, std::string_view t, std::string_view w);
    int64_t AvgAsInt64(std::string_view f, std::string_view t, std::string_view w);
    double AvgAsFloat(std::string_view f, std::string_view t, std::string_view w);
    platform::Currency AvgAsCurrency(std::string_view f, std::string_view t, std::string_view w);
    int32_t MaxAsInteger(std::string_view f, std::string_view t, std::string_view w);
    int64_t MaxAsInt64(std::string_view f, std::string_view t, std::string_view w);
    double MaxAsFloat(std::string_view f, std::string_view t, std::string_view w);
    platform::Currency MaxAsCurrency(std::string_view f, std::string_view t, std::string_view w);
    platform::TDateTime MaxAsDate(std::string_view f, std::string_view t, std::string_view w);
    platform::TDateTime MaxAsTime(std::string_view f, std::string_view t, std::string_view w);
    platform::TDateTime MaxAsDateTime(std::string_view f, std::string_view t, std::string_view w);
    std::string MaxAsString(std::string_view f, std::string_view t, std::string_view w);
    int32_t MinAsInteger(std::string_view f, std::string_view t, std::string_view w);
    int64_t MinAsInt64(std::string_view f, std::string_view t, std::string_view w);
    double MinAsFloat(std::string_view f, std::string_view t, std::string_view w);
    platform::Currency MinAsCurrency(std::string_view f, std::string_view t, std::string_view w);
    platform::TDateTime MinAsDate(std::string_view f, std::string_view t, std::string_view w);
    platform::TDateTime MinAsTime(std::string_view f, std::string_view t, std::string_view w);
    platform::TDateTime MinAsDateTime(std::string_view f, std::string_view t, std::string_view w);
    std::string MinAsString(std::string_view f, std::string_view t, std::string_view w);

    // The statement form T runs for the pieces (checked when CheckClientPieces is set):
    // "SELECT field[ FROM table[ WHERE filter]]" with the filter's values bound.
    std::string FormT(std::string_view fieldName, std::string_view tableName, std::string_view filter);

private:
    // Runs a statement (form S) or form T and reads the first column of the first row.
    template <typename T, typename Read>
    T Read1(std::string_view sql, T none, Read read);
    template <typename T, typename Read>
    T ReadT(std::string_view aggregate, std::string_view field, std::string_view table,
            std::string_view filter, T none, Read read);
    void CheckConnection() const;
    void Prepare(std::string_view aggregate, std::string_view field, std::string_view table,
                 std::string_view filter);
    void PrepareClientPieces(std::string_view aggregate, std::string_view field, std::string_view table,
                             std::string_view filter);

    platform::Connection* connection_ = nullptr;
    std::unique_ptr<platform::Query> query_;
};
