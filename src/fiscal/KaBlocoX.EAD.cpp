// TKaEAD over OpenSSL 3's EVP interfaces (see KaBlocoX.EAD.h).
#include "fiscal/KaBlocoX.EAD.h"

#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "platform/core/Base64.h"
#include "platform/core/Text.h"

namespace {

struct EadLiberaBio { void operator()(BIO* b) const { BIO_free(b); } };
struct EadLiberaChave { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct EadLiberaMd { void operator()(EVP_MD* m) const { EVP_MD_free(m); } };
struct EadLiberaCtx { void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); } };

// The key as the signer reads it: blanks around it dropped, CR LF turned into LF.
std::string EadNormalizarChave(const std::string& chave) {
    std::string t = platform::Trim(chave);
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') continue;
        out += t[i];
    }
    return out;
}

std::string EadHexa(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

}  // namespace

const char* TKaEAD::NomeDigest(TKaEADDgst Digest) {
    switch (Digest) {
    case dgstMD2: return "md2";
    case dgstMD4: return "md4";
    case dgstMD5: return "md5";
    case dgstRMD160: return "rmd160";
    case dgstSHA: return "sha";
    case dgstSHA1: return "sha1";
    case dgstSHA256: return "sha256";
    case dgstSHA512: return "sha512";
    }
    throw EKaEADException("Erro ao carregar Digest: " + std::to_string(int(Digest)));
}

std::string TKaEAD::CalcularAssinatura(std::string_view AString, TKaEADDgst Digest,
                                       TKaEADDgstOutput OutputType) {
    const char* nome = NomeDigest(Digest);
    std::unique_ptr<EVP_MD, EadLiberaMd> md(EVP_MD_fetch(nullptr, nome, nullptr));
    if (!md) throw EKaEADException(std::string("Erro ao carregar Digest: ") + nome);

    std::string chave;
    if (OnGetChavePrivada) OnGetChavePrivada(chave);
    chave = EadNormalizarChave(chave);
    if (chave.empty()) throw EKaEADException("Erro ao ler a Chave");
    std::unique_ptr<BIO, EadLiberaBio> bio(BIO_new_mem_buf(chave.data(), int(chave.size())));
    // No pass-phrase callback: an encrypted key must fail, never prompt on a terminal.
    std::unique_ptr<EVP_PKEY, EadLiberaChave> pkey(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr)
            : nullptr);
    std::string().swap(chave);
    if (!pkey || EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_RSA) throw EKaEADException("Erro ao ler a Chave");

    std::unique_ptr<EVP_MD_CTX, EadLiberaCtx> ctx(EVP_MD_CTX_new());
    size_t tamanho = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, md.get(), nullptr, pkey.get()) != 1 ||
        EVP_DigestSignUpdate(ctx.get(), AString.data(), AString.size()) != 1 ||
        EVP_DigestSignFinal(ctx.get(), nullptr, &tamanho) != 1)
        throw EKaEADException(std::string("Erro ao calcular a assinatura com ") + nome);
    std::string assinatura(tamanho, '\0');
    if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &tamanho) != 1)
        throw EKaEADException(std::string("Erro ao calcular a assinatura com ") + nome);
    assinatura.resize(tamanho);

    switch (OutputType) {
    case outHexa: return EadHexa(assinatura);
    case outBase64: return platform::Trim(platform::Base64Encode(assinatura));
    case outBinary: return assinatura;
    }
    return assinatura;
}
