// MD5 over OpenSSL's EVP interface; the peer's byte selection is done here, the digest
// itself is the library's.
#include "base/MD5.h"

#include <openssl/evp.h>

#include "platform/core/Exception.h"
#include "platform/core/Text.h"

namespace {
EVP_MD_CTX* Ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }

void Check(int ok) {
    if (ok != 1) throw platform::Exception("Falha ao calcular o MD5 (OpenSSL).");
}
}  // namespace

TMD5Context::TMD5Context() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_) throw platform::Exception("Falha ao calcular o MD5 (OpenSSL).");
    Check(EVP_DigestInit_ex(Ctx(ctx_), EVP_md5(), nullptr));
}

TMD5Context::~TMD5Context() { EVP_MD_CTX_free(Ctx(ctx_)); }

void TMD5Context::Update(const void* data, size_t size) {
    Check(EVP_DigestUpdate(Ctx(ctx_), data, size));
}

TMD5Digest TMD5Context::Final() {
    TMD5Digest digest{};
    unsigned int len = 0;
    Check(EVP_DigestFinal_ex(Ctx(ctx_), digest.data(), &len));
    // Cleared and ready for a new digest, as the finalisation of the context does.
    Check(EVP_MD_CTX_reset(Ctx(ctx_)));
    Check(EVP_DigestInit_ex(Ctx(ctx_), EVP_md5(), nullptr));
    return digest;
}

TMD5Digest MD5OfBytes(std::string_view bytes) {
    TMD5Context ctx;
    ctx.Update(bytes);
    return ctx.Final();
}

TMD5Digest MD5OfText(std::string_view text) {
    std::string utf16 = platform::Utf8ToUtf16LeBytes(text);
    size_t units = utf16.size() / 2;
    return MD5OfBytes(std::string_view(utf16).substr(0, units));
}

std::string MD5DigestToHex(const TMD5Digest& digest) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(32);
    for (uint8_t b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}
