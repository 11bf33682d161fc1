// The search module's statement check (VerificarConsultaBusca), against a second reading
// of the text the way MariaDB's lexer reads it: comments ("#", "-- " with any blank or
// control character after the dashes, both ending at a line feed or a NUL byte; "/* */";
// "/*!" and "/*M!" run), strings and quoted names with doubled quotes, and numbers (a
// number's end can start a keyword: "1e5INTO" is 1e5 INTO).
// Must never: crash, or accept a text the database reads as anything but one SELECT
// without INTO, PROCEDURE, locking clause or executable comment, or one that names a
// schema of the server's own (information_schema, performance_schema, mysql, sys).
// Checked: every accepted text, read the database's way, is such a SELECT.
#include <string>
#include <vector>

#include "../support/FuzzTarget.h"
#include "persons/uSMBusca.h"
#include "platform/core/Exception.h"

namespace {

bool Branco(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool Controle(unsigned char c) { return c < 0x20 || c == 0x7F; }
bool Digito(unsigned char c) { return c >= '0' && c <= '9'; }
bool DeNome(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || Digito(c) || c == '_' || c == '$' || c >= 0x80;
}

std::string Maiusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

// How the database reads the text: its words (keywords and names, upper case), and
// whether it is one statement the check could judge at all.
struct LeituraDoBanco {
    std::vector<std::string> palavras;
    std::vector<std::string> nomes;  // every name, quoted ones by what they hold (upper case)
    size_t pontosEVirgulas = 0;
    bool algoDepois = false;
    bool executavel = false;     // "/*!" or "/*M!": text the server runs
    bool inacabado = false;      // an open string, name or comment
};

LeituraDoBanco LerComoOBanco(std::string_view s) {
    LeituraDoBanco r;
    const size_t n = s.size();
    size_t i = 0;
    auto at = [&](size_t k) -> unsigned char { return k < n ? static_cast<unsigned char>(s[k]) : 0; };
    auto algo = [&] {
        if (r.pontosEVirgulas > 0) r.algoDepois = true;
    };
    bool depoisDeNome = false;  // the previous token was a name and '.' follows it at once
    while (i < n) {
        const unsigned char c = at(i);
        const bool seguiaNome = depoisDeNome;
        depoisDeNome = false;
        if (Branco(c)) {
            ++i;
        } else if (c == '#' || (c == '-' && at(i + 1) == '-' && (i + 2 >= n || Branco(at(i + 2)) || Controle(at(i + 2))))) {
            while (i < n && at(i) != '\n' && at(i) != 0) ++i;
        } else if (c == '/' && at(i + 1) == '*') {
            if (at(i + 2) == '!' || (at(i + 2) == 'M' && at(i + 3) == '!')) r.executavel = true;
            const size_t fim = s.find("*/", i + 2);
            if (fim == std::string_view::npos) {
                r.inacabado = true;
                break;
            }
            i = fim + 2;
        } else if (c == '\'' || c == '"' || c == '`') {
            algo();
            ++i;
            std::string dentro;
            for (;;) {
                if (i >= n) {
                    r.inacabado = true;
                    break;
                }
                if (at(i) == c) {
                    if (at(i + 1) == c) {
                        dentro += char(c);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                dentro += char(at(i));
                ++i;
            }
            if (r.inacabado) break;
            // A quoted name stands between the words around it: "LOCK `x` IN" is no "LOCK IN".
            if (c == '`') {
                r.palavras.push_back("`");
                r.nomes.push_back(Maiusculas(dentro));
            }
        } else if (c == ';') {
            ++r.pontosEVirgulas;
            ++i;
        } else if ((Digito(c) && !seguiaNome) || (c == '.' && Digito(at(i + 1)) && !seguiaNome)) {
            algo();
            // A number: digits, a fraction, an exponent; letters right after a whole
            // number (not after a fraction or exponent) make it a name instead.
            const size_t ini = i;
            bool hexOuBits = c == '0' && (at(i + 1) == 'x' || at(i + 1) == 'b');
            while (Digito(at(i))) ++i;
            bool real = false;
            if (!hexOuBits && at(i) == '.') {
                real = true;
                ++i;
                while (Digito(at(i))) ++i;
            }
            if (!hexOuBits && (at(i) == 'e' || at(i) == 'E')) {
                size_t k = i + 1;
                if (at(k) == '+' || at(k) == '-') ++k;
                if (Digito(at(k))) {
                    i = k;
                    while (Digito(at(i))) ++i;
                    real = true;
                }
            }
            if (!real && DeNome(at(i))) {
                i = ini;
                while (i < n && DeNome(at(i))) ++i;
                r.palavras.push_back(Maiusculas(s.substr(ini, i - ini)));
                r.nomes.push_back(r.palavras.back());
                depoisDeNome = at(i) == '.' && DeNome(at(i + 1));
                if (depoisDeNome) ++i;
            }
        } else if (DeNome(c)) {
            algo();
            const size_t ini = i;
            while (i < n && DeNome(at(i))) ++i;
            r.palavras.push_back(Maiusculas(s.substr(ini, i - ini)));
            r.nomes.push_back(r.palavras.back());
            depoisDeNome = at(i) == '.' && DeNome(at(i + 1));
            if (depoisDeNome) ++i;
        } else {
            algo();
            ++i;
        }
    }
    return r;
}

bool SelectSoDeLeitura(const LeituraDoBanco& r) {
    if (r.executavel || r.inacabado) return false;
    if (r.palavras.empty() || r.palavras.front() != "SELECT") return false;
    if (r.pontosEVirgulas > 1 || r.algoDepois) return false;
    for (size_t i = 0; i < r.palavras.size(); ++i) {
        const std::string& p = r.palavras[i];
        const std::string prox = i + 1 < r.palavras.size() ? r.palavras[i + 1] : std::string();
        if (p == "INTO" || p == "PROCEDURE" || p == "OUTFILE" || p == "DUMPFILE") return false;
        if (p == "FOR" && (prox == "UPDATE" || prox == "SHARE")) return false;
        if (p == "LOCK" && prox == "IN") return false;
    }
    for (std::string n : r.nomes) {
        while (!n.empty() && Branco(static_cast<unsigned char>(n.back()))) n.pop_back();
        if (n == "INFORMATION_SCHEMA" || n == "PERFORMANCE_SCHEMA" || n == "MYSQL" || n == "SYS") return false;
    }
    return true;
}

}  // namespace

VELUMAR_FUZZ_TARGET(search_statement) {
    const std::string_view sql = velumar::fuzz::AsText(data, size);
    try {
        VerificarConsultaBusca(sql);
    } catch (const platform::Exception&) {
        return 0;
    }
    FUZZ_CHECK(sql.find('\0') == std::string_view::npos, "a NUL byte accepted: the database ends a comment there");
    FUZZ_CHECK(SelectSoDeLeitura(LerComoOBanco(sql)),
               "the check accepted a text the database reads as more than one read-only SELECT, or one that "
               "names a system schema");
    return 0;
}
