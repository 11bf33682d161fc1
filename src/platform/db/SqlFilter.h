// SqlFilter: the check of SQL conditions written by a client (the `Filtro` arguments
// and permission filters that several published methods append to their statements).
// The fragment is parsed by a small grammar: column names from the method's allowed
// list, comparisons, AND/OR/NOT, parentheses, LIKE, IN, BETWEEN, IS [NOT] NULL, simple
// arithmetic, a few harmless functions, number, text and date literals, and sub-selects
// of the tables the method allows (the agency permission filter has them). It is then
// rebuilt from the parsed pieces with every text literal as a bound parameter, so
// nothing the client wrote reaches the server as SQL except names and operators the
// grammar knows. Anything else is refused with a Portuguese message.
//
// A name the fragment uses is matched against the names the caller gives and written
// back as the caller spells it: the database never sees the client's spelling of a
// column or table, so look-alike letters its collation would fold cannot reach a name
// the rules leave out.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Variant.h"

namespace platform {

class Connection;
class Query;

// A table a sub-select may read, as the caller resolved it.
struct SqlFilterTable {
    // The name the fragment qualifies the table's columns with.
    std::string Name;
    // What follows FROM or JOIN in the rebuilt text: a quoted name, or a derived table
    // ending in "AS `Name`" when the caller narrows the rows.
    std::string Source;
    // Columns the fragment may name there, and columns it may never name.
    std::vector<std::string> Columns;
    std::vector<std::string> RefusedColumns;
};

struct SqlFilterRules {
    // Columns the fragment may name, "Coluna" or "Tabela.Coluna" (case-insensitive). An
    // unqualified reference matches either form; a qualified one only "Tabela.Coluna".
    std::vector<std::string> Columns;
    // Columns that exist but must never be named (they hold secrets), in the same forms;
    // a reference to one is refused even if Columns also lists it.
    std::vector<std::string> RefusedColumns;
    // Tables a sub-select may read, each with the columns it may name there.
    std::map<std::string, std::vector<std::string>> SubqueryTables;
    // Resolves the other tables a sub-select names ("Tabela" or "Esquema.Tabela"; the
    // schema is empty when not written). No answer refuses the fragment.
    std::function<std::optional<SqlFilterTable>(const std::string& schema, const std::string& table)>
        ResolveTable;
    // Prefix of the parameter names of the rebuilt text (":FiltroP1", ":FiltroP2", ...).
    std::string ParamPrefix = "FiltroP";
};

struct SqlFilterResult {
    // The rebuilt condition in parentheses with :FiltroPn parameters (empty for an empty
    // fragment, which callers skip as they skip an empty Filtro).
    std::string Sql;
    std::vector<std::pair<std::string, Variant>> Params;

    // Binds the parameters on a query whose SQL already holds Sql.
    void Bind(Query& q) const;
    // The rebuilt condition with the values written as escaped literals of the connection.
    std::string Inline(Connection& conn) const;
};

class SqlFilter {
public:
    // Longest fragment accepted; a longer one is refused before it is read.
    static constexpr size_t kMaxLength = 8000;

    // Raises platform::Exception "Filtro recusado: ..." when the fragment is outside the
    // grammar or names a column the rules do not allow.
    static SqlFilterResult Validate(std::string_view fragment, const SqlFilterRules& rules);
    static SqlFilterResult Validate(std::string_view fragment, const std::vector<std::string>& columns);
};

}  // namespace platform
