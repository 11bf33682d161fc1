/*
 * Turns an XML text into a normalised CP1252 string and answers reads on it by substring search.
 * CarregarArquivo hands its bytes to CarregarTexto, which fills Arquivo. rExtrai then cuts a group
 * from Arquivo, or from the slot of the level above, and leaves it in Grupo as well as in its own
 * slot of niveis_. rCampo and rAtributo look only at Grupo, so a load and a successful rExtrai
 * must come first, outer levels before inner ones. Values stay single-byte until the last step,
 * where they become UTF-8.
 */
#include "bpe/KaBPe.Leitor.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/KaUtils.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

using platform::Variant;

namespace {

// Changes ASCII letters only, byte for byte, so the copy keeps the length of the original. rCampo
// depends on this: it finds offsets in the upper-case copy and cuts with them from Grupo.
std::string Maiusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

int ValorHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of the hex digits of one reference, two by two; a pair that is not hex gives
// nothing.
std::string BytesHex(std::string_view digitos) {
    std::string r;
    // "E9" gives 14 * 16 + 9 = 233, one byte. With an odd count the last digit has no partner: b
    // is taken as 0 to pass the check, and the digit becomes a byte by itself, so "4A1" gives 0x4A
    // and 0x01.
    for (size_t i = 0; i < digitos.size(); i += 2) {
        const int a = ValorHex(digitos[i]);
        const int b = i + 1 < digitos.size() ? ValorHex(digitos[i + 1]) : 0;
        if (a < 0 || b < 0) continue;
        r += i + 1 < digitos.size() ? char(a * 16 + b) : char(a);
    }
    return r;
}

// Characters 1-based [inicio, inicio+n) of the content as a number; a part that is not one
// raises the conversion error.
int Parte(const std::string& s, size_t inicio, size_t n) {
    // The bounds test comes first because substr throws for a start beyond the end; a content that
    // is too short then fails as a conversion error instead.
    return platform::StrToInt(inicio - 1 < s.size() ? std::string_view(s).substr(inicio - 1, n) : "");
}

// The closing tag "</tag>" or "</tag:" from pos: position and the end just after it.
bool AcharFechamento(const std::string& s, const std::string& tag, size_t from, size_t& pos,
                     size_t& fim) {
    const std::string a = "</" + tag + ">";
    pos = s.find(a, from);
    if (pos == std::string::npos) pos = s.find("</" + tag + ":", from);
    if (pos == std::string::npos) return false;
    // Both closing forms have the same length, so a.size() fits either. For "</tag:" the end falls
    // just after the colon. The colon form is tried only when no "</tag>" follows from.
    fim = pos + a.size();
    return true;
}

// The order of the tests matters: the text types are answered before the empty check, so an absent
// text field gives "" while an absent number or date gives 0.
Variant Converter(TBPeTipoCampo Tipo, const std::string& tag, const std::string& c) {
    using platform::EncodeDate;
    using platform::EncodeTime;
    if (Tipo == tcBoolStr || Tipo == tcStrOrig)
        throw platform::Exception("Tag <" + tag + "> com conteúdo inválido. " + platform::Cp1252ToUtf8(c));
    // Decoding comes before the conversion because the "&#x" references yield CP1252 bytes, which
    // would be invalid inside a text already in UTF-8.
    if (Tipo == tcStr) return Variant(platform::Cp1252ToUtf8(DecodificarTextoXML(c)));
    if (Tipo == tcEsp) return Variant(platform::Cp1252ToUtf8(c));
    if (c.empty()) return Variant(0);
    switch (Tipo) {
        case tcInt: {
            const std::string d = DigitsOnly(c);
            return Variant(d.empty() ? 0 : platform::StrToInt(d));
        }
        case tcDat:
            // "2024-05-17" is read at characters 1, 6 and 9; the separators are skipped without
            // being checked.
            return Variant(EncodeDate(Parte(c, 1, 4), Parte(c, 6, 2), Parte(c, 9, 2)));
        case tcDatHor:
            // In "2024-05-17T08:30:15-03:00" the time parts start at 12, 15 and 18. Nothing after
            // character 19 is read, so a zone offset has no effect on the result.
            return Variant(platform::TDateTime(EncodeDate(Parte(c, 1, 4), Parte(c, 6, 2), Parte(c, 9, 2)) +
                                               EncodeTime(Parte(c, 12, 2), Parte(c, 15, 2), Parte(c, 18, 2))));
        case tcHor:
            return Variant(EncodeTime(Parte(c, 1, 2), Parte(c, 4, 2), Parte(c, 7, 2)));
        case tcDatCFe:
            return Variant(EncodeDate(Parte(c, 1, 4), Parte(c, 5, 2), Parte(c, 7, 2)));
        case tcHorCFe:
            return Variant(EncodeTime(Parte(c, 1, 2), Parte(c, 3, 2), Parte(c, 5, 2)));
        // Day first: "17/05/2024" has its year at 7, month at 4 and day at 1.
        case tcDatVcto:
            return Variant(EncodeDate(Parte(c, 7, 4), Parte(c, 4, 2), Parte(c, 1, 2)));
        case tcDatHorCFe:
            return Variant(platform::TDateTime(EncodeDate(Parte(c, 1, 4), Parte(c, 5, 2), Parte(c, 7, 2)) +
                                               EncodeTime(Parte(c, 9, 2), Parte(c, 11, 2), Parte(c, 13, 2))));
        default: {  // the decimal types
            std::string t = platform::Trim(c);
            for (char& ch : t)
                if (ch == ',') ch = '.';
            double v = 0;
            const char* fim = t.data() + t.size();
            auto r = std::from_chars(t.data(), fim, v);
            // The number must use up the whole text: "12,50" gives 12.5, but "1.234,56" becomes
            // "1.234.56", stops at the second point and gives 0. The finite test is needed because
            // from_chars also accepts "inf" and "nan".
            if (r.ec != std::errc() || r.ptr != fim || !std::isfinite(v)) v = 0;
            return Variant(v);
        }
    }
}

}  // namespace

int PosLast(std::string_view SubStr, std::string_view S) {
    // rfind would report an empty SubStr at the end of S, so that case is answered first.
    if (SubStr.empty()) return 0;
    const size_t p = S.rfind(SubStr);
    return p == std::string_view::npos ? 0 : int(p) + 1;
}

std::string DecodificarTextoXML(std::string_view texto) {
    // Because this replacement runs first, "&amp;lt;" becomes "&lt;" and then "<" on the next
    // line; moving it changes what such values decode to.
    std::string s = ReplaceAll(texto, "&amp;", "&");
    s = ReplaceAll(s, "&lt;", "<");
    s = ReplaceAll(s, "&gt;", ">");
    s = ReplaceAll(s, "&quot;", "\"");
    s = ReplaceAll(s, "&#39;", "'");
    // Each reference is replaced wherever it occurs; every replacement shortens the text,
    // so the loop ends. A reference without its ";" ends the decoding.
    size_t de;
    while ((de = s.find("&#x")) != std::string::npos) {
        const size_t ate = s.find(';', de + 3);
        if (ate == std::string::npos) break;
        const std::string ref = s.substr(de, ate - de + 1);
        // For "&#xE9;" ref has 6 characters, and substr(3, 2) leaves "E9".
        s = ReplaceAll(s, ref, BytesHex(std::string_view(ref).substr(3, ref.size() - 4)));
    }
    return platform::Trim(s);
}

bool TKaBPeLeitor::CarregarArquivo(const std::string& CaminhoArquivo) {
    // Binary mode keeps the line ends as stored; CarregarTexto does the joining.
    std::FILE* f = std::fopen(CaminhoArquivo.c_str(), "rb");
    if (!f)
        throw platform::Exception("Não foi possível abrir o arquivo \"" + CaminhoArquivo +
                                      "\": arquivo inexistente ou sem permissão de leitura.",
                                  "EFOpenError");
    // Read one byte past the limit so an oversize file is told apart without reading it all.
    std::string bytes(TamanhoMaximo + 1, '\0');
    const size_t lidos = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // A file of exactly TamanhoMaximo bytes passes; a larger one leaves one byte too many here,
    // and CarregarTexto raises.
    bytes.resize(lidos);
    return CarregarTexto(bytes, CaminhoArquivo);
}

bool TKaBPeLeitor::CarregarTexto(std::string_view bytes, const std::string& nome) {
    if (bytes.size() > TamanhoMaximo) throw platform::Exception("Arquivo XML acima do limite: " + nome);
    std::string convertido;
    // The mark decides the encoding: without it the bytes are taken as CP1252 already. bytes then
    // views convertido, which is why that string is declared outside the block.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {  // a UTF-8 file says so; the text is kept single-byte
        convertido = platform::Utf8ToCp1252(bytes.substr(3));
        bytes = convertido;
    }
    // As lines, each followed by CR LF (a CR, an LF or both end a line).
    std::string texto;
    texto.reserve(bytes.size() + 2);
    size_t inicio = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        texto.append(bytes.substr(inicio, i - inicio));
        texto += "\r\n";
        // Skips the LF of a CR LF pair, which would otherwise count as a second, empty line.
        // "a\r\n\nb" gives the lines "a", "" and "b".
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        inicio = i + 1;
    }
    // Only a last line without a line end still needs one; a text that ends in a line end gains
    // nothing.
    if (inicio < bytes.size()) {
        texto.append(bytes.substr(inicio));
        texto += "\r\n";
    }
    Arquivo = std::move(texto);
    return true;
}

std::string TKaBPeLeitor::rExtrai(int nivel, std::string_view TagInicio, std::string_view TagFim,
                                  int item) {
    // Slot 0 of niveis_ is not used, since Arquivo stands for level 0; the ten slots leave levels
    // 1 to 9.
    if (nivel < 1 || nivel >= int(niveis_.size()))
        throw platform::Exception("Nível de leitura XML inválido: " + std::to_string(nivel));
    const std::string inicio = platform::Trim(TagInicio);
    const std::string fim = TagFim.empty() ? inicio : platform::Trim(TagFim);
    // Level 0 is the whole text itself (never copied: items are cut from it one by one).
    const std::string& texto = nivel == 1 ? Arquivo : niveis_[size_t(nivel - 1)];
    // Emptied before the search, so after a miss the field reads find nothing instead of the
    // previous group.
    Grupo.clear();

    size_t desde = 0, pos = 0, depois = 0;
    // Items are counted by closing tags: for item 3 two of them are passed and the search starts
    // after the second. An item below 1 reads as 1.
    for (int i = 1; i < item; ++i) {
        if (!AcharFechamento(texto, fim, desde, pos, depois)) return {};
        desde = depois;
    }
    // The search ends with the first closing tag; the group must open before it.
    if (!AcharFechamento(texto, fim, desde, pos, depois)) return {};
    const std::string_view busca = std::string_view(texto).substr(desde, depois - desde);
    // The character after the name is part of the search, so "det" does not match "<detPag>". The
    // plain form is preferred, then one with attributes, then one with a colon, whatever their
    // order in the text.
    size_t abre = busca.find("<" + inicio + ">");
    if (abre == std::string::npos) abre = busca.find("<" + inicio + " ");
    if (abre == std::string::npos) abre = busca.find("<" + inicio + ":");
    if (abre == std::string::npos) return {};
    const std::string corpo(busca.substr(abre));
    // Searched again because the offsets now count from the opening tag.
    if (!AcharFechamento(corpo, fim, 0, pos, depois)) return {};
    std::string resultado = platform::TrimRight(std::string_view(corpo).substr(0, depois));
    Grupo = resultado;
    niveis_[size_t(nivel)] = resultado;
    return resultado;
}

Variant TKaBPeLeitor::rCampo(TBPeTipoCampo Tipo, std::string_view TAG, std::string_view TAGparada) {
    const std::string tag = Maiusculas(platform::Trim(TAG));
    const std::string grupo = Maiusculas(Grupo);
    std::string conteudo;
    const std::string abre = "<" + tag + ">";
    size_t ini = grupo.find(abre);
    if (ini != std::string::npos && !TAGparada.empty()) {
        const size_t parada = grupo.find("<" + Maiusculas(platform::Trim(TAGparada)) + ">");
        // A field whose first opening lies beyond the stop tag counts as absent: found at 40 with
        // the stop at 25, it is dropped. A stop tag that is not in the group has no effect.
        if (parada != std::string::npos && ini > parada) ini = std::string::npos;
    }
    if (ini != std::string::npos) {
        ini += abre.size();
        const size_t fecha = grupo.find("</" + tag + ">", ini);
        // A field without its closing tag leaves conteudo empty and converts like an absent one.
        if (fecha != std::string::npos) conteudo = platform::Trim(std::string_view(Grupo).substr(ini, fecha - ini));
    }
    return Converter(Tipo, platform::Trim(TAG), conteudo);
}

std::string TKaBPeLeitor::rCampoCNPJCPF(std::string_view TAGparada) {
    std::string r = rCampo(tcStr, "CNPJ", TAGparada).AsString();
    // CPF is read only when CNPJ is absent or blank within the same limit; with neither, the
    // result is "".
    if (platform::Trim(r).empty()) r = rCampo(tcStr, "CPF", TAGparada).AsString();
    return r;
}

std::string TKaBPeLeitor::rAtributo(std::string_view Atributo, std::string_view Tag) {
    const std::string atributo = platform::Trim(Atributo);
    if (atributo.empty()) return {};
    size_t pos = Grupo.find(atributo);
    if (pos == std::string::npos) return {};
    const std::string tag = platform::Trim(Tag);
    const size_t posTag = tag.empty() ? std::string::npos : Grupo.find(tag);
    // With the attribute first seen at 5 and the tag at 20, the search restarts at 20. If the tag
    // is not in Grupo, the first occurrence stands.
    if (posTag != std::string::npos && pos < posTag) {
        pos = Grupo.find(atributo, posTag);
        if (pos == std::string::npos) return {};
    }
    const size_t depois = pos + atributo.size();
    const size_t aspa = Grupo.find_first_of("\"'", depois);
    if (aspa == std::string::npos) return {};
    // The value ends at the same kind of quote that opened it, so the other kind may occur inside.
    const size_t fecha = Grupo.find(Grupo[aspa], aspa + 1);
    if (fecha == std::string::npos) return {};
    return platform::Cp1252ToUtf8(DecodificarTextoXML(std::string_view(Grupo).substr(aspa + 1, fecha - aspa - 1)));
}
