// uSMBuscaConsulta: the check of a search statement (VerificarConsultaBusca, see uSMBusca.h),
// in a file of its own so that its fuzz target compiles it without the module around it.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "persons/uSMBusca.h"
#include "platform/core/Exception.h"

namespace {

[[noreturn]] void Recusar() { throw platform::Exception(kMsgConsultaRecusada); }

bool LetraDeNome(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c >= 0x80;
}

bool Digito(unsigned char c) { return c >= '0' && c <= '9'; }

// Where the number that starts at i ends, read as the server reads it: a fraction or an
// exponent ends it, so "1e5INTO" and "1.5FOR" are a number and a keyword; 0 when letters
// right after the digits make the whole run a name ("1abc", "0x1F").
size_t FimDoNumero(std::string_view s, size_t i) {
    const size_t n = s.size();
    auto em = [&](size_t k) { return k < n ? static_cast<unsigned char>(s[k]) : 0; };
    if (em(i) == '0' && (em(i + 1) == 'x' || em(i + 1) == 'b')) return 0;
    while (Digito(em(i))) ++i;
    bool real = false;
    if (em(i) == '.') {
        real = true;
        ++i;
        while (Digito(em(i))) ++i;
    }
    if (em(i) == 'e' || em(i) == 'E') {
        size_t k = i + 1;
        if (em(k) == '+' || em(k) == '-') ++k;
        if (Digito(em(k))) {
            i = k;
            while (Digito(em(i))) ++i;
            real = true;
        }
    }
    if (!real && LetraDeNome(em(i))) return 0;
    return i;
}

// A word of the text, and whether the next thing after it (past blanks and comments) is
// "(": a name so followed is a function call, unless it is a word of the grammar.
struct Palavra {
    std::string texto;          // upper case
    bool citada = false;        // a quoted name (`x`)
    bool qualificada = false;   // right after "." (schema.func)
    bool antesDeParentese = false;
};

// The words and the statement ends of a text, skipping strings, quoted names and
// comments as the server does.
struct Leitura {
    std::vector<Palavra> palavras;  // in order
    size_t pontosEVirgulas = 0;
    bool algoDepoisDoPontoEVirgula = false;
};

bool Branco(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// "#" opens a comment to the line's end, and so does "--" when a control byte, a space or
// DEL (or the end of the text) follows it: the server reads "--\x01" as a comment too.
bool AbreComentarioDeLinha(std::string_view s, size_t i) {
    if (s[i] == '#') return true;
    if (s[i] != '-' || i + 1 >= s.size() || s[i + 1] != '-') return false;
    if (i + 2 >= s.size()) return true;
    const unsigned char c = static_cast<unsigned char>(s[i + 2]);
    return c <= 0x20 || c == 0x7F;
}

Leitura Ler(std::string_view s) {
    Leitura r;
    size_t i = 0;
    const size_t n = s.size();
    bool depoisDePonto = false;    // the last significant thing read was "."
    bool ultimaFoiPalavra = false; // the last significant thing read was a name
    size_t fimDoNome = std::string_view::npos;  // where the last name ended
    size_t depoisDeNomePonto = std::string_view::npos;  // right after a "name.": "t.5x" is a name
    auto marcar = [&] {
        if (r.pontosEVirgulas > 0) r.algoDepoisDoPontoEVirgula = true;
    };
    auto palavra = [&](std::string texto, bool citada) {
        // Keywords are ASCII to the server: "ſELECT" is a name, not SELECT, so only ASCII
        // letters are raised.
        for (char& ch : texto)
            if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
        r.palavras.push_back({std::move(texto), citada, depoisDePonto, false});
        ultimaFoiPalavra = true;
        depoisDePonto = false;
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (Branco(c)) {
            ++i;
        } else if (AbreComentarioDeLinha(s, i)) {
            while (i < n && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            // "/*!" and "/*M!" hold text the server runs.
            if (i + 2 < n && (s[i + 2] == '!' || (s[i + 2] == 'M' && i + 3 < n && s[i + 3] == '!'))) Recusar();
            const size_t fim = s.find("*/", i + 2);
            if (fim == std::string_view::npos) Recusar();
            i = fim + 2;
        } else if (c == '\'' || c == '"' || c == '`') {
            marcar();
            const char aspa = char(c);
            const size_t ini = ++i;
            for (;;) {
                if (i >= n) Recusar();
                if (s[i] == '\\' && aspa != '`') Recusar();
                if (s[i] == aspa) {
                    if (i + 1 < n && s[i + 1] == aspa) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            const std::string_view dentro = s.substr(ini, i - ini);
            ++i;
            if (aspa == '`') {
                palavra(std::string(dentro), true);
                fimDoNome = i;
            } else {
                ultimaFoiPalavra = depoisDePonto = false;
            }
        } else if (c == ';') {
            ++r.pontosEVirgulas;
            ++i;
            ultimaFoiPalavra = depoisDePonto = false;
        } else if (LetraDeNome(c) || (c == '.' && i != fimDoNome && i != depoisDeNomePonto && i + 1 < n &&
                                      Digito(static_cast<unsigned char>(s[i + 1])))) {
            marcar();
            // Right after "name." the server reads a name, whatever it starts with; elsewhere
            // a run that starts like a number is one ("1e5INTO" is 1e5 and INTO).
            if (i != depoisDeNomePonto && (Digito(c) || c == '.')) {
                if (const size_t fim = FimDoNumero(s, i)) {
                    i = fim;
                    ultimaFoiPalavra = false;
                    continue;
                }
            }
            const size_t ini = i;
            while (i < n && LetraDeNome(static_cast<unsigned char>(s[i]))) ++i;
            palavra(std::string(s.substr(ini, i - ini)), false);
            fimDoNome = i;
        } else {
            marcar();
            if (c == '(' && ultimaFoiPalavra) r.palavras.back().antesDeParentese = true;
            depoisDePonto = c == '.';
            // Only "name." with a name character right after it goes on as a name.
            if (c == '.' && i == fimDoNome && i + 1 < n && LetraDeNome(static_cast<unsigned char>(s[i + 1])))
                depoisDeNomePonto = i + 1;
            ultimaFoiPalavra = false;
            ++i;
        }
    }
    return r;
}

// Words of the grammar that may stand before "(" without being a call: clauses,
// operators, joins, index hints and the type names of CAST and CONVERT.
const std::set<std::string, std::less<>>& PalavrasDaGramatica() {
    static const std::set<std::string, std::less<>> p = {
        "SELECT", "FROM", "WHERE", "AND", "OR", "XOR", "NOT", "IN", "EXISTS", "AS", "ON", "USING", "JOIN",
        "INNER", "LEFT", "RIGHT", "OUTER", "CROSS", "NATURAL", "STRAIGHT_JOIN", "UNION", "ALL", "ANY", "SOME",
        "DISTINCT", "DISTINCTROW", "HAVING", "BY", "GROUP", "ORDER", "LIMIT", "OFFSET", "WHEN", "THEN", "ELSE",
        "CASE", "END", "LIKE", "BETWEEN", "IS", "NULL", "ESCAPE", "REGEXP", "RLIKE", "BINARY", "INTERVAL",
        "EXCEPT", "INTERSECT", "OVER", "PARTITION", "ROWS", "RANGE", "DIV", "INDEX", "KEY", "USE", "FORCE",
        "IGNORE", "ASC", "DESC", "ROLLUP", "SIGNED", "UNSIGNED", "DECIMAL", "CHAR", "VARCHAR", "NCHAR",
        "NUMERIC", "DATETIME", "DOUBLE", "FLOAT", "INT", "INTEGER", "ROW",
    };
    return p;
}

// The functions a search may call: text, numbers, dates, conditions, conversions and
// aggregates. Nothing that waits, locks, repeats text, reads files or the server's state.
const std::set<std::string, std::less<>>& FuncoesBusca() {
    static const std::set<std::string, std::less<>> f = {
        // aggregates and windows
        "COUNT", "SUM", "MIN", "MAX", "AVG", "GROUP_CONCAT", "ROW_NUMBER", "RANK", "DENSE_RANK",
        // conditions
        "IF", "IFNULL", "NULLIF", "COALESCE", "GREATEST", "LEAST", "ISNULL",
        // text
        "CONCAT", "CONCAT_WS", "UPPER", "LOWER", "UCASE", "LCASE", "TRIM", "LTRIM", "RTRIM", "SUBSTRING",
        "SUBSTR", "MID", "LEFT", "RIGHT", "LENGTH", "CHAR_LENGTH", "CHARACTER_LENGTH", "REPLACE", "LPAD", "RPAD",
        "LOCATE", "INSTR", "POSITION", "REVERSE", "FIELD", "FIND_IN_SET", "SUBSTRING_INDEX", "ASCII", "CHAR",
        "FORMAT", "STRCMP", "SOUNDEX",
        // numbers
        "ROUND", "FLOOR", "CEIL", "CEILING", "ABS", "TRUNCATE", "MOD", "SIGN", "POWER", "POW", "SQRT",
        // dates
        "NOW", "CURDATE", "CURTIME", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "SYSDATE", "DATE",
        "TIME", "TIMESTAMP", "YEAR", "MONTH", "DAY", "DAYOFMONTH", "DAYOFWEEK", "DAYOFYEAR", "WEEK", "WEEKDAY",
        "HOUR", "MINUTE", "SECOND", "QUARTER", "DAYNAME", "MONTHNAME", "LAST_DAY", "DATE_FORMAT", "TIME_FORMAT",
        "STR_TO_DATE", "DATE_ADD", "DATE_SUB", "ADDDATE", "SUBDATE", "ADDTIME", "SUBTIME", "DATEDIFF",
        "TIMEDIFF", "TIMESTAMPDIFF", "TIMESTAMPADD", "EXTRACT", "MAKEDATE", "MAKETIME", "TO_DAYS", "FROM_DAYS",
        // conversions
        "CAST", "CONVERT",
    };
    return f;
}

// Whether a name (upper case, as Ler leaves it) is one of the server's own schemas, which
// hold every session's statements and the accounts: the search account sees them whatever
// its grants say. The names are compared as the server compares them, letter case aside;
// a name with any letter outside ASCII counts that letter as matching, since the server's
// name collation folds look-alikes ("ſys" is SYS to it).
bool EsquemaDoSistema(std::string_view nome) {
    static constexpr std::string_view kEsquemas[] = {"INFORMATION_SCHEMA", "PERFORMANCE_SCHEMA", "MYSQL", "SYS"};
    while (!nome.empty() && Branco(static_cast<unsigned char>(nome.back()))) nome.remove_suffix(1);
    for (std::string_view e : kEsquemas) {
        size_t i = 0, k = 0;
        for (; i < nome.size() && k < e.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(nome[i]);
            if (c < 0x80) {
                if (char(c) != e[k]) break;
                ++i;
            } else {
                // One UTF-8 character, lead byte and continuation bytes.
                ++i;
                while (i < nome.size() && (static_cast<unsigned char>(nome[i]) & 0xC0) == 0x80) ++i;
            }
        }
        if (i == nome.size() && k == e.size()) return true;
    }
    return false;
}

}  // namespace

void VerificarConsultaBusca(std::string_view sql) {
    if (sql.size() > kTamanhoMaximoBusca) Recusar();
    // The server ends a "#" or "--" comment at a NUL byte as well; no search needs one.
    if (sql.find('\0') != std::string_view::npos) Recusar();
    const Leitura r = Ler(sql);
    if (r.palavras.empty() || r.palavras.front().citada || r.palavras.front().texto != "SELECT") Recusar();
    if (r.pontosEVirgulas > 1 || r.algoDepoisDoPontoEVirgula) Recusar();
    for (size_t i = 0; i < r.palavras.size(); ++i) {
        const Palavra& w = r.palavras[i];
        const std::string& p = w.texto;
        if (w.antesDeParentese) {
            // A quoted or qualified name before "(" is a stored function, never a built-in.
            const bool simples = !w.citada && !w.qualificada;
            if (!simples || (PalavrasDaGramatica().count(p) == 0 && FuncoesBusca().count(p) == 0))
                throw platform::Exception("Consulta recusada: a função " + p + " não é permitida.");
        }
        if (EsquemaDoSistema(p)) throw platform::Exception(kMsgEsquemaDoSistema);
        if (w.citada) continue;
        const std::string proxima =
            i + 1 < r.palavras.size() && !r.palavras[i + 1].citada ? r.palavras[i + 1].texto : std::string();
        if (p == "INTO" || p == "PROCEDURE" || p == "OUTFILE" || p == "DUMPFILE") Recusar();
        if (p == "FOR" && (proxima == "UPDATE" || proxima == "SHARE")) Recusar();
        if (p == "LOCK" && proxima == "IN") Recusar();
    }
}

