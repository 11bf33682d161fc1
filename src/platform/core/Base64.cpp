// Base64 over OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock (see Base64.h). The block
// coders take an int length and know nothing of blanks or missing padding, so the text
// is cleaned and completed here and handed over in pieces of whole groups.
#include "platform/core/Base64.h"

#include <algorithm>

#include <openssl/evp.h>

namespace platform {

namespace {

constexpr size_t kGruposPorBloco = 4096;

bool Branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool DoAlfabeto(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    constexpr size_t bloco = 3 * kGruposPorBloco;
    // EVP_EncodeBlock ends what it writes with a NUL: one byte more than the text.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    size_t escritos = 0;
    for (size_t i = 0; i < bytes.size(); i += bloco) {
        const size_t n = std::min(bloco, bytes.size() - i);
        escritos += size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + escritos),
                                           reinterpret_cast<const unsigned char*>(bytes.data() + i), int(n)));
    }
    out.resize(escritos);
    return out;
}

bool Base64Decode(std::string_view text, std::string& out) {
    std::string limpo;
    limpo.reserve(text.size() + 3);
    for (char c : text)
        if (!Branco(c)) limpo.push_back(c);
    size_t padding = 0;
    while (!limpo.empty() && limpo.back() == '=') {
        limpo.pop_back();
        ++padding;
    }
    if (padding > 2 || !std::all_of(limpo.begin(), limpo.end(), DoAlfabeto)) return false;
    const size_t resto = limpo.size() % 4;
    if (resto == 1) return false;  // six bits cannot make a byte
    // The last group completed with 'A' (zero bits): its extra bytes are cut below.
    const size_t completados = resto == 0 ? 0 : 4 - resto;
    limpo.append(completados, 'A');

    constexpr size_t bloco = 4 * kGruposPorBloco;
    out.assign(limpo.size() / 4 * 3, '\0');
    size_t escritos = 0;
    for (size_t i = 0; i < limpo.size(); i += bloco) {
        const size_t n = std::min(bloco, limpo.size() - i);
        const int r = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data() + escritos),
                                      reinterpret_cast<const unsigned char*>(limpo.data() + i), int(n));
        if (r < 0) return false;
        escritos += size_t(r);
    }
    out.resize(escritos - completados);
    return true;
}

}  // namespace platform
