/*
 * Turns typed values into XML elements of CP1252 text, with the number, text and file helpers this
 * needs. Decompor takes a double apart into decimal digits, Arredondar rounds them and the
 * Acrescentar functions write them, so ties are judged on decimal digits and not on binary
 * fractions. wCampo converts the Variant by field type, then chooses between no element, an empty
 * one and a full one, cleaning the content through LimparTextoXML. wGrupo moves the indentation
 * level that Identacao reads, so opening and closing tags must be paired. SalvarArquivo passes the
 * accumulated text to GravarTextoEmArquivo.
 */
#include "bpe/KaBPe.Gerador.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/KaUtils.h"
#include "host/uLogArquivo.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

using platform::Variant;

namespace {

// ---- Numbers -------------------------------------------------------------------------

// The value's first 15 significant digits (what the platform's conversion keeps), without
// trailing zeros: value = 0.d1d2... x 10^point.
struct Digitos {
    // Decompor stores at most 15 digits, and Arredondar never lengthens them: a carry out of the
    // first digit restarts the number as a single '1'.
    char d[20];
    // Zero is n == 0, and neg is then false, so no "-0" can be written.
    int n = 0;
    // 1234.5 is the digits 12345 with point 4; 0.05 is the digit 5 with point -1.
    int point = 0;
    bool neg = false;
};

// Zero, infinity and NaN all leave n at 0, so a caller must test std::isfinite first or a NaN
// would read as zero.
void Decompor(double v, Digitos& r) {
    r.n = 0;
    r.point = 0;
    r.neg = v < 0;
    if (v == 0 || !std::isfinite(v)) {
        r.neg = false;
        return;
    }
    char buf[48];
    // Precision 14 means one digit before the point and 14 after it, 15 in total. 0.1 + 0.2 comes
    // out as 3.00000000000000e-01 and is trimmed to the digit 3.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
    const char* p = buf;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') r.d[r.n++] = *p;
    int exp = 0;
    // std::from_chars accepts a leading '-' but not a '+', so the plus sign of the exponent is
    // stepped over.
    if (p < res.ptr) std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exp);
    // The scientific form is d.ddd x 10^exp; moving the point before the first digit adds one to
    // the exponent.
    r.point = exp + 1;
    while (r.n > 0 && r.d[r.n - 1] == '0') --r.n;
    if (r.n == 0) r.neg = false;
}

// The digit at a power of ten: 0 is the units, -1 the tenths. Positions outside the stored digits
// read as '0', which supplies padding on both sides: 1234.5 has '4' at 0, '5' at -1 and '0' at -2.
char DigitoEm(const Digitos& r, int power) {
    const int idx = r.point - 1 - power;
    return idx < 0 || idx >= r.n ? '0' : r.d[idx];
}

// Keeps `keep` leading digits, halves away from zero on the next one.
void Arredondar(Digitos& r, int keep) {
    if (keep >= r.n) return;
    // The first digit lies at least two places below the last one kept, so the value is under half
    // a unit and becomes zero. keep == 0 still goes on, because there the first digit decides the
    // rounding.
    if (keep < 0) {
        r.n = 0;
        r.neg = false;
        return;
    }
    // The sign is kept apart, so rounding the magnitude up moves away from zero. 2.675 to two
    // decimals has the digits 2675, keeps three, sees '5' and gives 2.68.
    const bool up = r.d[keep] >= '5';
    r.n = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && r.d[i] == '9') r.d[i--] = '0';
        // All kept digits were 9, or none was kept: 9.996 to two decimals becomes the digit 1 with
        // point 2, written as 10.00.
        if (i < 0) {
            r.d[0] = '1';
            r.n = 1;
            ++r.point;
        } else {
            ++r.d[i];
        }
    }
    while (r.n > 0 && r.d[r.n - 1] == '0') --r.n;
    // A negative value that rounds away loses its sign: -0.001 to two decimals is written 0.00.
    if (r.n == 0) r.neg = false;
}

void AcrescentarParteInteira(std::string& out, const Digitos& r) {
    // Values below one still need their leading zero.
    if (r.point <= 0) {
        out += '0';
        return;
    }
    for (int pw = r.point - 1; pw >= 0; --pw) out += DigitoEm(r, pw);
}

void AcrescentarGeral(std::string& out, Digitos& r, char dc) {
    if (r.n == 0) {
        out += '0';
        return;
    }
    if (r.neg) out += '-';
    // Exponent form starts at 1E15 upwards and below 0.0001: 0.0001 has point -3 and stays plain,
    // 0.00001 has point -4 and becomes 1E-5.
    if (r.point > 15 || r.point < -3) {
        out += r.d[0];
        if (r.n > 1) {
            out += dc;
            out.append(r.d + 1, size_t(r.n - 1));
        }
        out += 'E';
        out += std::to_string(r.point - 1);
        return;
    }
    AcrescentarParteInteira(out, r);
    // More digits than integer places means a fraction. For 0.05 the loop runs over the powers -1
    // and -2 and writes "05".
    if (r.n > r.point) {
        out += dc;
        for (int pw = -1; pw >= r.point - r.n; --pw) out += DigitoEm(r, pw);
    }
}

void AcrescentarFixo(std::string& out, Digitos& r, char dc, int decimals) {
    // The digits to keep are the integer places plus the decimals; a negative point shortens them,
    // so 0.006 to two decimals keeps none and rounds up to 0.01.
    Arredondar(r, r.point + decimals);
    if (r.neg) out += '-';
    AcrescentarParteInteira(out, r);
    if (decimals > 0) {
        out += dc;
        for (int pw = -1; pw >= -decimals; --pw) out += DigitoEm(r, pw);
    }
}

// Decimals of a "0", "0.00", "0.000000" mask; -2 for any other mask.
int DecimaisDaMascara(std::string_view mask) {
    if (mask == "0") return 0;
    // The code for an unknown mask is -2 because DecimalParaTexto uses -1 for the general form.
    if (mask.size() < 3 || mask.substr(0, 2) != "0.") return -2;
    for (char c : mask.substr(2))
        if (c != '0') return -2;
    return int(mask.size()) - 2;
}

void AcrescentarInteiro(std::string& out, int64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void AcrescentarDoisDigitos(std::string& out, int v) {
    // Just the last two digits are written, so callers split a year in two: 2024 goes out as 20
    // and 24.
    out += char('0' + v / 10 % 10);
    out += char('0' + v % 10);
}

void AcrescentarData(std::string& out, const platform::DateParts& p) {
    AcrescentarDoisDigitos(out, p.Year / 100);
    AcrescentarDoisDigitos(out, p.Year % 100);
    out += '-';
    AcrescentarDoisDigitos(out, p.Month);
    out += '-';
    AcrescentarDoisDigitos(out, p.Day);
}

void AcrescentarHora(std::string& out, const platform::DateParts& p, bool separador) {
    AcrescentarDoisDigitos(out, p.Hour);
    if (separador) out += ':';
    AcrescentarDoisDigitos(out, p.Minute);
    if (separador) out += ':';
    AcrescentarDoisDigitos(out, p.Second);
}

bool Ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Takes UTF-8. Pure ASCII has the same bytes in both encodings and skips the conversion.
std::string ParaCp1252(std::string_view s) {
    return Ascii(s) ? std::string(s) : platform::Utf8ToCp1252(s);
}

// Folds the CP1252 accented letters the mirror reduces to their base letter.
unsigned char SemAcento(unsigned char c) {
    static const char maiusculas[] = "AAAAAxxCEEEEIIIIxNOOOOOxxUUUU";  // C0..DC, x kept
    if (c >= 0xC0 && c <= 0xDC) {
        // These letters and signs have no base letter in the table and pass unchanged;
        // LimparTextoXML then turns them into blanks, as they lie above 126.
        if (c == 0xC5 || c == 0xC6 || c == 0xD0 || c == 0xD7 || c == 0xD8) return c;
        return (unsigned char)maiusculas[c - 0xC0];
    }
    if (c >= 0xE0 && c <= 0xFC) {
        if (c == 0xE5 || c == 0xE6 || c == 0xF0 || c == 0xF7 || c == 0xF8) return c;
        // The lower-case block follows the order of the upper-case one, so the same table serves
        // with the ASCII case offset added: 0xE7 finds 'C' and gives 'c'.
        return (unsigned char)(maiusculas[c - 0xE0] + ('a' - 'A'));
    }
    return c;
}

}  // namespace

// ---- Public helpers --------------------------------------------------------------------

platform::Currency DoubleParaCurrency(double value) {
    if (!std::isfinite(value)) return platform::Currency::FromDouble(value);
    Digitos r;
    Decompor(value, r);
    if (r.n == 0) return {};
    if (r.point > 14) return platform::Currency::FromDouble(value);  // beyond the type's range
    // The digits up to the fourth decimal, then the tie rule on what follows.
    const int keep = r.point + 4;
    // Below 0.00001 the value is less than half of the smallest unit, 0.0001. With point at most
    // 14, keep is at most 18, so raw stays inside int64_t.
    if (keep < 0) return {};
    int64_t raw = 0;
    // Missing digits count as zeros: 98.8 has the digits 988 and keep 6, which gives raw 988000.
    for (int i = 0; i < keep; ++i) raw = raw * 10 + (i < r.n ? r.d[i] - '0' : 0);
    if (keep < r.n) {
        const char next = r.d[keep];
        bool resto = false;
        for (int i = keep + 1; i < r.n; ++i) resto = resto || r.d[i] != '0';
        // An exact half goes to the even neighbour: 0.00025 stays at raw 2, while 0.00035 goes
        // from 3 to 4. A nonzero digit after the 5 makes it more than half and rounds up.
        if (next > '5' || (next == '5' && (resto || raw % 2 != 0))) ++raw;
    }
    return platform::Currency::FromRaw(r.neg ? -raw : raw);
}

void AcrescentarDecimal(std::string& out, double value, char decimalChar, int decimals) {
    if (!std::isfinite(value)) {
        // DecimalParaTexto sends non-finite values to the platform's formatting and not back here,
        // so the two functions do not call each other endlessly.
        out += DecimalParaTexto(decimalChar, decimals < 0 ? "" : "0", value);
        return;
    }
    Digitos r;
    Decompor(value, r);
    if (decimals < 0)
        AcrescentarGeral(out, r, decimalChar);
    else
        AcrescentarFixo(out, r, decimalChar, decimals);
}

std::string DecimalParaTexto(char decimalChar, std::string_view mask, double value) {
    std::string out;
    const int decimais = mask.empty() ? -1 : DecimaisDaMascara(mask);
    if (decimais != -2 && std::isfinite(value)) {
        AcrescentarDecimal(out, value, decimalChar, decimais);
        return out;
    }
    // Other masks: the platform's formatting with the system's separators, then the
    // separators swapped for the one asked (a copy of the settings, never the shared ones).
    const platform::FormatSettings& fs = platform::FormatSettings::Default();
    const std::string texto = mask.empty() ? platform::FloatToStr(value, fs)
                                           : platform::FormatFloat(mask, value, fs);
    for (char c : texto) {
        // The thousands separator is dropped, unless it equals the decimal one, where the two
        // could not be told apart.
        if (c == fs.ThousandSeparator && fs.ThousandSeparator != fs.DecimalSeparator) continue;
        out += c == fs.DecimalSeparator ? decimalChar : c;
    }
    return out;
}

std::string LimparTextoXML(bool retirarEspacos, std::string_view texto, bool retirarAcentos) {
    const std::string bytes = ParaCp1252(texto);
    std::string out;
    out.reserve(bytes.size() + 8);
    bool conteudo = false;  // a character above blank survives the cleaning
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = (unsigned char)bytes[i];
        if (retirarAcentos) {
            c = SemAcento(c);
            // Folding comes first, so an accented letter keeps its base letter and what is still
            // outside 32 to 126 is blanked. CR and LF stay, because the switch below turns them
            // into ';'.
            if (c != 8 && c != 10 && c != 13 && (c < 32 || c > 126)) c = ' ';
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            case ' ':
                if (retirarEspacos && !out.empty() && out.back() == ' ') continue;
                out += ' ';
                continue;
            case '\r':
                // CR LF is one line break and gives one ';'.
                if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
                out += ';';
                continue;
            case '\n':
                out += ';';
                continue;
            default:
                out += char(c);
                // Control characters do not count as content, nor do blanks and the ';' of line
                // breaks: " \r\n " returns empty text, while "\r\nABC" returns ";ABC".
                if (c <= 32) continue;
        }
        conteudo = true;
    }
    // Without content the text is only blanks and line breaks: it trims away whole.
    if (!conteudo) return {};
    return platform::Trim(out);
}

std::string TrocarEntidadesXML(std::string_view texto, bool decodificar) {
    using platform::Cp1252ToUtf8;
    // One pass over the input, so the '&' of an entity just written is not encoded again.
    if (!decodificar) {
        std::string out;
        for (char c : texto) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                case '\'': out += "&#39;"; break;
                default: out += c;
            }
        }
        return out;
    }
    static const std::pair<std::string_view, std::string_view> tabela[] = {
        {"&amp;", "&"},        {"&lt;", "<"},         {"&gt;", ">"},         {"&quot;", "\""},
        {"&#39;", "'"},        {"&aacute;", "\xE1"},  {"&Aacute;", "\xC1"},  {"&acirc;", "\xE2"},
        {"&Acirc;", "\xC2"},   {"&atilde;", "\xE3"},  {"&Atilde;", "\xC3"},  {"&agrave;", "\xE0"},
        {"&Agrave;", "\xC0"},  {"&eacute;", "\xE9"},  {"&Eacute;", "\xC9"},  {"&ecirc;", "\xEA"},
        {"&Ecirc;", "\xCA"},   {"&iacute;", "\xED"},  {"&Iacute;", "\xCD"},  {"&oacute;", "\xF3"},
        {"&Oacute;", "\xD3"},  {"&otilde;", "\xF5"},  {"&Otilde;", "\xD5"},  {"&ocirc;", "\xF4"},
        {"&Ocirc;", "\xD4"},   {"&uacute;", "\xFA"},  {"&Uacute;", "\xDA"},  {"&uuml;", "\xFC"},
        {"&Uuml;", "\xDC"},    {"&ccedil;", "\xE7"},  {"&Ccedil;", "\xC7"},  {"&apos;", "'"}};
    // Single-byte text in and out: the accented letters are CP1252 bytes.
    std::string s(texto);
    for (const auto& [de, para] : tabela) s = ReplaceAll(s, de, para);
    return s;
}

std::string GarantirXMLUTF8(std::string_view xml) {
    // The prefix is lower-cased so that "UTF-8" and "utf-8" both match. Text without the
    // declaration is taken as CP1252 and converted.
    const std::string inicio = platform::LowerCase(xml.substr(0, 50));
    if (inicio.find("encoding=\"utf-8\"") != std::string::npos) return std::string(xml);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + platform::Cp1252ToUtf8(xml);
}

void GravarTextoEmArquivo(const std::string& arquivo, std::string_view texto, bool acrescentar,
                          bool quebraFinal) {
    // Binary modes keep the bytes and the CR LF as given on systems that translate line ends.
    std::FILE* f = std::fopen(arquivo.c_str(), acrescentar ? "ab" : "wb");
    if (!f)
        throw platform::Exception("Não foi possível criar o arquivo \"" + arquivo + "\".",
                                  "EFCreateError");
    bool ok = std::fwrite(texto.data(), 1, texto.size(), f) == texto.size();
    if (ok && quebraFinal) ok = std::fwrite("\r\n", 1, 2, f) == 2;
    // The file is closed even after a failed write, and the result of fclose counts, since
    // buffered bytes may fail only when flushed.
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        throw platform::Exception("Não foi possível gravar o arquivo \"" + arquivo + "\".",
                                  "EWriteError");
    // A document per emission: it counts under the files' size cap, the oldest going first.
    logarquivo::Contar(arquivo);
}

// ---- The writer ------------------------------------------------------------------------

void TKaBPeGerador::Identacao() {
    // The level test also keeps a negative level from turning into a huge size_t.
    if (Opcoes.IdentarXML && Opcoes.NivelIdentacao > 0)
        ArquivoFormatoXML.append(size_t(Opcoes.TamanhoIdentacao) * size_t(Opcoes.NivelIdentacao), ' ');
}

void TKaBPeGerador::gtNivel(std::string_view ID) { IDNivel = platform::UpperCase(ID); }

void TKaBPeGerador::wGrupo(std::string_view TAG, std::string_view ID, bool Identar) {
    gtNivel(ID);
    const bool fecha = !TAG.empty() && TAG[0] == '/';
    // A closing tag lowers the level before indenting and an opening one raises it after, so both
    // stand in the same column with their children one step further in.
    if (Identar && fecha) --Opcoes.NivelIdentacao;
    Identacao();
    ArquivoFormatoXML += '<';
    ArquivoFormatoXML += ParaCp1252(TAG);
    ArquivoFormatoXML += '>';
    if (Opcoes.IdentarXML) ArquivoFormatoXML += "\r\n";
    if (Identar && !fecha) ++Opcoes.NivelIdentacao;
}

// The text goes in unescaped; the caller supplies valid markup.
void TKaBPeGerador::wTexto(std::string_view Texto) { ArquivoFormatoXML += ParaCp1252(Texto); }

void TKaBPeGerador::wCampo(TBPeTipoCampo Tipo, std::string_view ID, std::string_view TAG, int min,
                           int max, int ocorrencias, const Variant& valor, std::string_view Descricao,
                           bool ParseTextoXML, std::string_view Atributo) {
    const std::string tag = ParaCp1252(platform::Trim(TAG));
    const std::string atributo = ParaCp1252(platform::Trim(Atributo));
    std::string conteudo;  // UTF-8 text for the text types, ASCII for the others
    bool vazio = false;
    bool texto = false;
    switch (Tipo) {
        case tcStr:
        case tcEsp:
            conteudo = platform::Trim(valor.AsString());
            vazio = conteudo.empty();
            texto = true;
            break;
        case tcStrOrig:
            // Outer blanks are kept here, but LimparTextoXML still trims them unless ParseTextoXML
            // is false.
            conteudo = valor.AsString();
            vazio = conteudo.empty();
            texto = true;
            break;
        case tcInt: {
            int64_t v = 0;
            try {
                v = valor.AsLargeInt();
            } catch (const platform::Exception&) {
                v = 0;
            }
            AcrescentarInteiro(conteudo, v);
            if (int(conteudo.size()) < min) conteudo.insert(0, size_t(min) - conteudo.size(), '0');
            // A zero counts as empty only for an optional field; a mandatory one is written as a
            // number. With min 6, the value 42 becomes 000042.
            vazio = v == 0 && ocorrencias == 0;
            break;
        }
        case tcDat:
        case tcDatCFe:
        case tcDatVcto:
        case tcDatHor:
        case tcHor:
        case tcHorCFe: {
            const platform::TDateTime dt = valor.AsDateTime();
            const platform::DateParts p = platform::DecodeDateTime(dt);
            if (Tipo == tcHor || Tipo == tcHorCFe) {
                // Midnight stands for "no time".
                vazio = p.Hour == 0 && p.Minute == 0 && p.Second == 0;
                if (!vazio) AcrescentarHora(conteudo, p, Tipo == tcHor);
                break;
            }
            // A value without whole days holds no date and counts as empty.
            vazio = std::trunc(dt.Value) == 0;
            if (vazio) break;
            if (Tipo == tcDatVcto) {
                AcrescentarDoisDigitos(conteudo, p.Day);
                conteudo += '/';
                AcrescentarDoisDigitos(conteudo, p.Month);
                conteudo += '/';
                AcrescentarDoisDigitos(conteudo, p.Year / 100);
                AcrescentarDoisDigitos(conteudo, p.Year % 100);
            } else if (Tipo == tcDatCFe) {
                AcrescentarDoisDigitos(conteudo, p.Year / 100);
                AcrescentarDoisDigitos(conteudo, p.Year % 100);
                AcrescentarDoisDigitos(conteudo, p.Month);
                AcrescentarDoisDigitos(conteudo, p.Day);
            } else {
                AcrescentarData(conteudo, p);
                if (Tipo == tcDatHor) {
                    conteudo += 'T';
                    AcrescentarHora(conteudo, p, true);
                }
            }
            break;
        }
        case tcDe2:
        case tcDe3:
        case tcDe4:
        case tcDe10:
        case tcDe6: {
            const int decimais = Tipo == tcDe2 ? 2 : Tipo == tcDe3 ? 3 : Tipo == tcDe4 ? 4
                               : Tipo == tcDe10 ? 10 : 6;
            double v = 0;
            bool numero = true;
            try {
                v = valor.AsFloat();
            } catch (const platform::Exception&) {
                numero = false;
            }
            // What cannot be read as a finite number becomes 0.00 and is not treated as empty, so
            // even an optional element is written.
            if (!numero || !std::isfinite(v)) {
                conteudo = "0.00";
            } else if (Opcoes.SuprimirDecimais && v == std::trunc(v) && std::fabs(v) < 9.2e18) {
                // The 9.2e18 limit keeps the cast inside int64_t; 12.0 is written as 12.
                AcrescentarInteiro(conteudo, int64_t(v));
            } else {
                AcrescentarDecimal(conteudo, v, Opcoes.DecimalChar, decimais);
            }
            // min does not count the decimal character, hence the extra place: 1.5 as tcDe2 with
            // min 4 becomes 01.50.
            const int largura = min + (Opcoes.SuprimirDecimais ? 0 : 1);
            if (min > 0 && int(conteudo.size()) < largura)
                conteudo.insert(0, size_t(largura) - conteudo.size(), '0');
            vazio = numero && v == 0 && ocorrencias == 0;
            break;
        }
        case tcBoolStr:
            conteudo = valor.AsBoolean() ? "true" : "false";
            break;
        case tcDatHorCFe:
            break;
    }
    // Placed after the conversions, so they still run while the XML stays untouched.
    if (Opcoes.SomenteValidar) return;

    std::string& xml = ArquivoFormatoXML;
    if (ocorrencias == 1 && vazio) {
        Identacao();
        xml += '<';
        xml += tag;
        if (!Opcoes.IdentarXML && !atributo.empty()) {
            xml += ' ';
            xml += atributo;
        }
        if (Opcoes.TagVaziaNoFormatoResumido) {
            xml += "/>";
        } else {
            xml += "></";
            xml += tag;
            xml += '>';
        }
        if (Opcoes.IdentarXML) xml += "\r\n";
        return;
    }
    // An empty value whose ocorrencias is not 1 produces no element.
    if (vazio) return;
    Identacao();
    xml += '<';
    xml += tag;
    if (!atributo.empty()) {
        xml += ' ';
        xml += atributo;
    }
    xml += '>';
    if (ParseTextoXML)
        xml += LimparTextoXML(Opcoes.RetirarEspacos, conteudo, Opcoes.RetirarAcentos);
    else
        xml += texto ? ParaCp1252(conteudo) : conteudo;
    xml += "</";
    xml += tag;
    xml += '>';
    if (Opcoes.IdentarXML) xml += "\r\n";
}

// Replaces an existing file and adds a final CR LF. Failure arrives as an exception from
// GravarTextoEmArquivo, not as false.
bool TKaBPeGerador::SalvarArquivo(const std::string& CaminhoArquivo, TBPeFormatoGravacao FormatoGravacao) {
    GravarTextoEmArquivo(CaminhoArquivo, FormatoGravacao == fgXML ? ArquivoFormatoXML : ArquivoFormatoTXT,
                         false, true);
    return true;
}
