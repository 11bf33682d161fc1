// The filter validator (SqlFilter) with rules like a method's: allowed and refused
// columns, a sub-select table, and a resolver for other tables.
// Must never: crash, recurse without bound, or give back SQL with a literal, comment or
// statement end of the client's in it.
// Checked: the rebuilt text has no quote, comment or ";" and binds one parameter per mark.
#include "../support/FuzzTarget.h"
#include "platform/core/Exception.h"
#include "platform/db/SqlFilter.h"

using namespace platform;

namespace {
const std::string kFonteAgencia = "(SELECT Id, Codigo FROM `Agencia` WHERE Ativo = 1) AS `Agencia`";
}

VELUMAR_FUZZ_TARGET(sql_filter) {
    static const SqlFilterRules* rules = [] {
        auto* r = new SqlFilterRules();
        r->Columns = {"Id", "Nome", "Valor", "Data", "Passagem.Agencia", "Passagem.Situacao"};
        r->RefusedColumns = {"Senha", "Passagem.Token"};
        r->SubqueryTables["Seccionamento"] = {"Id", "Codigo", "Empresa_Id"};
        r->ResolveTable = [](const std::string& schema, const std::string& table) -> std::optional<SqlFilterTable> {
            if (!schema.empty() || table != "Agencia") return std::nullopt;
            return SqlFilterTable{"Agencia", kFonteAgencia,
                                  {"Id", "Codigo"}, {"Chave"}};
        };
        return r;
    }();
    SqlFilterResult result;
    try {
        result = SqlFilter::Validate(velumar::fuzz::AsText(data, size), *rules);
    } catch (const platform::Exception&) {
        return 0;
    }
    const std::string& sql = result.Sql;
    // The resolver's own source text is the only quoted text the rebuilt SQL may hold.
    std::string own = sql;
    for (size_t at; (at = own.find(kFonteAgencia)) != std::string::npos;) own.erase(at, kFonteAgencia.size());
    FUZZ_CHECK(own.find('\'') == std::string::npos && own.find('"') == std::string::npos,
               "a text literal of the client reached the SQL");
    FUZZ_CHECK(own.find(';') == std::string::npos, "a statement end reached the SQL");
    FUZZ_CHECK(own.find("--") == std::string::npos && own.find('#') == std::string::npos &&
                   own.find("/*") == std::string::npos,
               "a comment reached the SQL");
    FUZZ_CHECK(sql.empty() || (sql.front() == '(' && sql.back() == ')'), "the rebuilt filter is not in parentheses");
    size_t marks = 0;
    for (size_t at = 0; (at = sql.find(":FiltroP", at)) != std::string::npos; at += 8) ++marks;
    FUZZ_CHECK(marks == result.Params.size(), "parameter marks and bound values differ");
    return 0;
}
