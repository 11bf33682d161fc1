// A self-signed certificate and its key in a PKCS #12 file (and the certificate as PEM),
// made for the run and removed at its end; `validadeSegundos` below zero makes one that
// has expired. Also the check that a signed Bloco X file verifies with it, and the entry
// of a posted archive.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include <libxml/parser.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <unistd.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>
#include <zip.h>

#include "fiscal/KaBlocoX.Assinatura.h"
#include "platform/core/Base64.h"

struct CertificadoTeste {
    std::string pfx, pem, senha;
    explicit CertificadoTeste(const std::string& nome = "blocox", const std::string& senhaPfx = "senha-teste",
                              long validadeSegundos = 3600)
        : pfx("/tmp/velumar_" + nome + "_" + std::to_string(getpid()) + ".pfx"),
          pem("/tmp/velumar_" + nome + "_" + std::to_string(getpid()) + ".pem"),
          senha(senhaPfx) {
        EVP_PKEY* chave = EVP_RSA_gen(2048);
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 71);
        X509_gmtime_adj(X509_getm_notBefore(cert), validadeSegundos < 0 ? 2 * validadeSegundos : 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), validadeSegundos);
        X509_set_pubkey(cert, chave);
        X509_NAME* nome509 = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(nome509, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Teste Bloco X"), -1, -1, 0);
        X509_set_issuer_name(cert, nome509);
        X509_sign(cert, chave, EVP_sha256());
        PKCS12* p12 = PKCS12_create(senha.c_str(), "blocox", chave, cert, nullptr, 0, 0, 0, 0, 0);
        FILE* f = std::fopen(pfx.c_str(), "wb");
        i2d_PKCS12_fp(f, p12);
        std::fclose(f);
        f = std::fopen(pem.c_str(), "wb");
        PEM_write_X509(f, cert);
        std::fclose(f);
        PKCS12_free(p12);
        X509_free(cert);
        EVP_PKEY_free(chave);
    }
    ~CertificadoTeste() {
        std::remove(pfx.c_str());
        std::remove(pem.c_str());
    }
    CertificadoTeste(const CertificadoTeste&) = delete;
    CertificadoTeste& operator=(const CertificadoTeste&) = delete;

    // Whether the signed text verifies with this certificate.
    bool Verifica(const std::string& xml) const {
        // The signer may have signed without the library: it is started here (once).
        IniciarBibliotecaAssinaturaXML();
        std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
            xmlReadMemory(xml.data(), int(xml.size()), nullptr, "UTF-8", XML_PARSE_NONET), xmlFreeDoc);
        if (!doc) return false;
        xmlNode* no = xmlSecFindNode(xmlDocGetRootElement(doc.get()), xmlSecNodeSignature, xmlSecDSigNs);
        if (!no) return false;
        std::unique_ptr<xmlSecDSigCtx, void (*)(xmlSecDSigCtx*)> ctx(xmlSecDSigCtxCreate(nullptr),
                                                                      xmlSecDSigCtxDestroy);
        ctx->signKey =
            xmlSecCryptoAppKeyLoad(pem.c_str(), xmlSecKeyDataFormatCertPem, nullptr, nullptr, nullptr);
        if (!ctx->signKey || xmlSecDSigCtxVerify(ctx.get(), no) < 0) return false;
        return ctx->status == xmlSecDSigStatusSucceeded;
    }
};

// The name and bytes of the only entry of a Base64 ZIP archive compressed with Deflate;
// an empty name when it is not one.
inline std::pair<std::string, std::string> EntradaZipBase64(const std::string& base64) {
    std::string bytes;
    if (!platform::Base64Decode(base64, bytes)) return {};
    zip_error_t erro;
    zip_error_init(&erro);
    zip_source_t* fonte = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &erro);
    zip_t* z = fonte ? zip_open_from_source(fonte, ZIP_RDONLY, &erro) : nullptr;
    zip_error_fini(&erro);
    if (!z) {
        if (fonte) zip_source_free(fonte);
        return {};
    }
    std::pair<std::string, std::string> r;
    zip_stat_t st;
    if (zip_get_num_entries(z, 0) == 1 && zip_stat_index(z, 0, 0, &st) == 0 && st.comp_method == ZIP_CM_DEFLATE) {
        zip_file_t* f = zip_fopen_index(z, 0, 0);
        std::string dados(size_t(st.size), '\0');
        if (f && zip_fread(f, dados.data(), st.size) == zip_int64_t(st.size)) r = {st.name, dados};
        if (f) zip_fclose(f);
    }
    zip_close(z);
    return r;
}
