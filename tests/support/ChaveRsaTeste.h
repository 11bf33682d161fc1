// An RSA key pair made when a test runs (no private key is kept in the repository), and
// the check of a PKCS #1 v1.5 signature against its public key.
#pragma once

#include <memory>
#include <string>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "platform/core/Base64.h"

struct ChaveRsaTeste {
    std::string privadaPem;  // PEM private key, LF line ends
    std::string publicaPem;

    explicit ChaveRsaTeste(unsigned bits = 1024) {
        std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> k(EVP_RSA_gen(bits), EVP_PKEY_free);
        privadaPem = Pem(k.get(), true);
        publicaPem = Pem(k.get(), false);
    }

    // Whether `assinaturaBase64` is the signature of `mensagem` under `digest` ("SHA1").
    bool Verifica(const std::string& mensagem, const std::string& assinaturaBase64, const char* digest = "SHA1") const {
        std::string bytes;
        if (!platform::Base64Decode(assinaturaBase64, bytes)) return false;
        return VerificaBytes(mensagem, bytes, digest);
    }
    bool VerificaBytes(const std::string& mensagem, const std::string& bytes, const char* digest = "SHA1") const {
        std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new_mem_buf(publicaPem.data(), int(publicaPem.size())), BIO_free);
        std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pub(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                          EVP_PKEY_free);
        std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        if (EVP_DigestVerifyInit_ex(ctx.get(), nullptr, digest, nullptr, nullptr, pub.get(), nullptr) != 1) return false;
        return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                reinterpret_cast<const unsigned char*>(mensagem.data()), mensagem.size()) == 1;
    }

private:
    static std::string Pem(EVP_PKEY* k, bool privada) {
        std::unique_ptr<BIO, int (*)(BIO*)> b(BIO_new(BIO_s_mem()), BIO_free);
        if (privada) PEM_write_bio_PrivateKey(b.get(), k, nullptr, nullptr, 0, nullptr, nullptr);
        else PEM_write_bio_PUBKEY(b.get(), k);
        char* p = nullptr;
        const long n = BIO_get_mem_data(b.get(), &p);
        return std::string(p, size_t(n));
    }
};
