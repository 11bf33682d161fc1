// Soap: see Soap.h.
#include "platform/net/Soap.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace platform::net::soap {

namespace {

// The lengths are compared first, so the loop may index both views. The casts matter because the
// text can hold UTF-8 bytes above 0x7F, and std::tolower is undefined for a negative char.
bool IgualSemCaixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// These characters end a name in "<a>", "<a/>" and "<a x='1'>" alike. The callers test for the end
// of the text themselves.
bool FimDeNome(char c) { return c == '>' || c == '/' || std::isspace(static_cast<unsigned char>(c)); }

// The local part of a qualified name.
std::string_view Local(std::string_view nome) {
    // "NS2:Valor" gives "Valor", and a name without a colon comes back whole. The result is a view
    // into the argument, not a copy.
    const size_t p = nome.rfind(':');
    return p == std::string_view::npos ? nome : nome.substr(p + 1);
}

// Skips a comment, CDATA section or declaration starting at `i` ('<' followed by '!' or
// '?'); the position after it, or npos when it never ends.
size_t PularEspecial(std::string_view xml, size_t i) {
    // The result is the position after the terminator. Callers set their index to one less,
    // because their loops search for the next '<' from i + 1.
    auto ate = [&](std::string_view fim) {
        const size_t p = xml.find(fim, i);
        return p == std::string_view::npos ? p : p + fim.size();
    };
    // CDATA and comments must be tested before the plain '>' case, since their content may hold
    // '>' itself: "<!-- a > b -->" would otherwise end after the "a".
    if (xml.substr(i, 9) == "<![CDATA[") return ate("]]>");
    if (xml.substr(i, 4) == "<!--") return ate("-->");
    if (xml.substr(i, 2) == "<?") return ate("?>");
    return ate(">");
}

// The end of the start tag opened at `i` (the position of its '>'), quotes respected.
size_t FimDaTag(std::string_view xml, size_t i) {
    // Holds the quote character that is open, or 0 outside quotes. Only the same character closes
    // it, so the '>' in x="it's > 1" is not taken as the end. The scan must therefore start
    // outside a quoted value; callers pass the end of the tag name.
    char aspas = 0;
    for (; i < xml.size(); ++i) {
        const char c = xml[i];
        if (aspas) {
            if (c == aspas) aspas = 0;
        } else if (c == '"' || c == '\'') {
            aspas = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

// Result of AcharTag. Inicio left at npos means that no tag was found. Nome is a view into the
// scanned text, so a Tag must not outlive that text.
struct Tag {
    size_t Inicio = std::string_view::npos;  // '<'
    size_t Fim = 0;                          // '>'
    std::string_view Nome;                   // qualified
    bool Vazia = false;
};

// The first start tag at or after `de` whose local name is `nome`.
Tag AcharTag(std::string_view xml, std::string_view nome, size_t de) {
    // Goes from one '<' to the next in document order, so an element is found at any depth. A tag
    // with another name is not skipped as a whole: its children are looked at too.
    for (size_t i = xml.find('<', de); i != std::string_view::npos; i = xml.find('<', i + 1)) {
        if (i + 1 >= xml.size()) break;
        const char c = xml[i + 1];
        if (c == '!' || c == '?') {
            const size_t f = PularEspecial(xml, i);
            if (f == std::string_view::npos) break;
            // Resumes exactly after the skipped section, so tags written inside a comment or CDATA
            // are never matched.
            i = f - 1;
            continue;
        }
        if (c == '/') continue;
        size_t j = i + 1;
        while (j < xml.size() && !FimDeNome(xml[j])) ++j;
        const std::string_view qnome = xml.substr(i + 1, j - i - 1);
        if (!IgualSemCaixa(Local(qnome), nome)) continue;
        const size_t fim = FimDaTag(xml, j);
        if (fim == std::string_view::npos) break;
        Tag t;
        t.Inicio = i;
        t.Fim = fim;
        t.Nome = qnome;
        // There is at least the '<' before position fim, so fim - 1 is a valid index. For "<a/>"
        // it is the '/'.
        t.Vazia = xml[fim - 1] == '/';
        return t;
    }
    return {};
}

// Writes one to four bytes depending on the range of the code point. 0xE7 takes the second branch:
// 0xE7 >> 6 is 3, giving 0xC3, and the low six bits are 0x27, giving 0xA7. There is no upper check
// here; Referencia has already refused values above 0x10FFFF.
void AcrescentarUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

struct Entidade {
    const char* Nome;
    uint32_t Codigo;
};
// The predefined entities and the accented letters Portuguese texts carry.
constexpr Entidade kEntidades[] = {
    {"amp", '&'},       {"lt", '<'},        {"gt", '>'},        {"quot", '"'},      {"apos", '\''},
    {"nbsp", 0xA0},     {"Agrave", 0xC0},   {"Aacute", 0xC1},   {"Acirc", 0xC2},    {"Atilde", 0xC3},
    {"Auml", 0xC4},     {"Ccedil", 0xC7},   {"Egrave", 0xC8},   {"Eacute", 0xC9},   {"Ecirc", 0xCA},
    {"Euml", 0xCB},     {"Igrave", 0xCC},   {"Iacute", 0xCD},   {"Icirc", 0xCE},    {"Iuml", 0xCF},
    {"Ntilde", 0xD1},   {"Ograve", 0xD2},   {"Oacute", 0xD3},   {"Ocirc", 0xD4},    {"Otilde", 0xD5},
    {"Ouml", 0xD6},     {"Ugrave", 0xD9},   {"Uacute", 0xDA},   {"Ucirc", 0xDB},    {"Uuml", 0xDC},
    {"agrave", 0xE0},   {"aacute", 0xE1},   {"acirc", 0xE2},    {"atilde", 0xE3},   {"auml", 0xE4},
    {"ccedil", 0xE7},   {"egrave", 0xE8},   {"eacute", 0xE9},   {"ecirc", 0xEA},    {"euml", 0xEB},
    {"igrave", 0xEC},   {"iacute", 0xED},   {"icirc", 0xEE},    {"iuml", 0xEF},     {"ntilde", 0xF1},
    {"ograve", 0xF2},   {"oacute", 0xF3},   {"ocirc", 0xF4},    {"otilde", 0xF5},   {"ouml", 0xF6},
    {"ugrave", 0xF9},   {"uacute", 0xFA},   {"ucirc", 0xFB},    {"uuml", 0xFC},     {"ordm", 0xBA},
    {"ordf", 0xAA},     {"deg", 0xB0},
};

// The code point of the reference between '&' and ';'; false when it is none.
bool Referencia(std::string_view nome, uint32_t& cp) {
    // Numeric references are computed, all others are looked up in kEntidades. `cp` is written
    // only when the result is true.
    if (nome.size() >= 2 && nome[0] == '#') {
        const bool hex = nome[1] == 'x' || nome[1] == 'X';
        const std::string_view digitos = nome.substr(hex ? 2 : 1);
        // Eight digits are the most that cannot overflow 32 bits in either base (FFFFFFFF in hex,
        // 99999999 in decimal), so the range check below sees the true value.
        if (digitos.empty() || digitos.size() > 8) return false;
        uint32_t v = 0;
        for (char c : digitos) {
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            // "#xE7" gives 14 * 16 + 7 = 231, the same code point as "#231".
            v = v * (hex ? 16 : 10) + uint32_t(d);
        }
        // Zero, values past the end of Unicode and the surrogate range are not characters that
        // UTF-8 may encode, so such a reference is refused and DecodificarTexto leaves its text as
        // it was.
        if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
        cp = v;
        return true;
    }
    // The comparison keeps letter case, because case is what tells "Ccedil" (0xC7) from "ccedil"
    // (0xE7).
    for (const Entidade& e : kEntidades)
        if (nome == e.Nome) {
            cp = e.Codigo;
            return true;
        }
    return false;
}

}  // namespace

// Only `ns` is escaped. `elemento` and `dados` are inserted as they are, so the caller must pass a
// valid element name and well-formed XML, with any plain text already put through EscaparTexto.
std::string Envelope12(std::string_view elemento, std::string_view ns, std::string_view dados) {
    std::string e;
    e.reserve(dados.size() + 400);
    e += "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
         "<soap:Body><";
    e += elemento;
    e += " xmlns=\"";
    e += EscaparTexto(ns);
    e += "\">";
    e += dados;
    e += "</";
    e += elemento;
    e += "></soap:Body></soap:Envelope>";
    return e;
}

HttpResponse Post12(const HttpClient& client, const std::string& url, const std::string& action,
                    std::string envelope) {
    return client.Post(url, std::move(envelope), {},
                       "application/soap+xml; charset=utf-8; action=\"" + action + "\"");
}

// Finds the start tag with AcharTag, then counts levels until its end tag. The content is returned
// raw, with entities and CDATA markers still in it; DecodificarTexto turns it into plain text.
std::string ConteudoElemento(std::string_view xml, std::string_view nome, bool* achado) {
    // Cleared first, so that each early exit below, an unclosed element included, reports the
    // element as missing.
    if (achado) *achado = false;
    const Tag t = AcharTag(xml, nome, 0);
    if (t.Inicio == std::string_view::npos) return {};
    if (t.Vazia) {
        if (achado) *achado = true;
        return {};
    }
    // The matching end tag: same qualified name, nested ones of that name counted.
    const size_t inicio = t.Fim + 1;
    // Open elements of this name. In "<X>1<X>2</X></X>" the count goes 1, 2, 1, 0 and the result
    // is "1<X>2</X>".
    int nivel = 1;
    for (size_t i = xml.find('<', inicio); i != std::string_view::npos; i = xml.find('<', i + 1)) {
        if (i + 1 >= xml.size()) break;
        const char c = xml[i + 1];
        if (c == '!' || c == '?') {
            const size_t f = PularEspecial(xml, i);
            if (f == std::string_view::npos) break;
            i = f - 1;
            continue;
        }
        const bool fecha = c == '/';
        const size_t n = i + (fecha ? 2 : 1);
        size_t j = n;
        while (j < xml.size() && !FimDeNome(xml[j])) ++j;
        // The whole qualified name is compared here, not just the local part, so "</b:X>" does not
        // close "<a:X>".
        if (!IgualSemCaixa(xml.substr(n, j - n), t.Nome)) continue;
        const size_t fim = FimDaTag(xml, j);
        if (fim == std::string_view::npos) break;
        if (!fecha) {
            // A self-closing tag of the same name has no end tag, so counting it would leave the
            // level one too high and the real end would be missed.
            if (xml[fim - 1] != '/') ++nivel;
        } else if (--nivel == 0) {
            if (achado) *achado = true;
            return std::string(xml.substr(inicio, i - inicio));
        }
        // Continues after the '>' of this tag, so a '<' inside one of its attribute values is not
        // read as a new tag.
        i = fim;
    }
    return {};
}

// Walks the attributes of the first matching start tag from left to right. An attribute with an
// empty value and a missing one both give an empty string.
std::string AtributoElemento(std::string_view xml, std::string_view elemento, std::string_view nome) {
    const Tag t = AcharTag(xml, elemento, 0);
    if (t.Inicio == std::string_view::npos) return {};
    const std::string_view tag = xml.substr(t.Inicio, t.Fim - t.Inicio);
    // Skips the '<' and the qualified name. The view `tag` stops before the '>', so the loops
    // below need only its size as a limit.
    size_t i = 1 + t.Nome.size();
    while (i < tag.size()) {
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        size_t j = i;
        while (j < tag.size() && tag[j] != '=' && !std::isspace(static_cast<unsigned char>(tag[j])) && tag[j] != '/')
            ++j;
        const std::string_view atributo = tag.substr(i, j - i);
        while (j < tag.size() && std::isspace(static_cast<unsigned char>(tag[j]))) ++j;
        if (j >= tag.size() || tag[j] != '=') {
            // The '/' of a self-closing tag also ends up here. Stepping past j guarantees
            // progress, so the loop ends.
            i = j + 1;
            continue;
        }
        ++j;
        while (j < tag.size() && std::isspace(static_cast<unsigned char>(tag[j]))) ++j;
        // A value without quotes has no reliable end, so the search stops with an empty result.
        if (j >= tag.size() || (tag[j] != '"' && tag[j] != '\'')) return {};
        const char aspas = tag[j];
        const size_t fim = tag.find(aspas, j + 1);
        if (fim == std::string_view::npos) return {};
        if (IgualSemCaixa(Local(atributo), nome)) return DecodificarTexto(tag.substr(j + 1, fim - j - 1));
        i = fim + 1;
    }
    return {};
}

// Makes a single pass and never reads its own output again, so "&amp;lt;" becomes the text "&lt;"
// and not "<".
std::string DecodificarTexto(std::string_view texto) {
    std::string out;
    out.reserve(texto.size());
    for (size_t i = 0; i < texto.size();) {
        if (texto[i] == '<' && texto.substr(i, 9) == "<![CDATA[") {
            const size_t fim = texto.find("]]>", i + 9);
            // A CDATA section that never ends gives the rest of the text.
            const size_t ate = fim == std::string_view::npos ? texto.size() : fim;
            out.append(texto.substr(i + 9, ate - i - 9));
            i = fim == std::string_view::npos ? texto.size() : fim + 3;
            continue;
        }
        if (texto[i] == '&') {
            const size_t fim = texto.find(';', i + 1);
            uint32_t cp = 0;
            // Limits the name to nine characters, so a lone '&' with a ';' much further on stays
            // an ordinary character. When the test fails, the '&' is copied below and scanning
            // goes on right after it.
            if (fim != std::string_view::npos && fim - i <= 10 && Referencia(texto.substr(i + 1, fim - i - 1), cp)) {
                AcrescentarUtf8(out, cp);
                i = fim + 1;
                continue;
            }
        }
        out += texto[i++];
    }
    return out;
}

// Works character by character, so the '&' of an entity just written is not escaped again. Text
// that is already escaped does get a second layer: "&amp;" becomes "&amp;amp;". Both quotes are
// covered, so the result also fits inside an attribute value.
std::string EscaparTexto(std::string_view texto) {
    std::string out;
    out.reserve(texto.size());
    for (char c : texto) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace platform::net::soap
