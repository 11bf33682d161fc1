// The Bloco X file's XML signature: made with a certificate generated for the test, it
// verifies with that certificate, fails after one changed byte of Mensagem, keeps the
// original bytes in front of it and the file on one line; a wrong password is refused
// with the original text kept and no signed text.
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <unistd.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include "fiscal/KaBlocoX.h"
#include "platform/core/DateTime.h"

namespace {

// A self-signed certificate and its key in a PKCS #12 file (and the certificate as PEM),
// made for the run and removed at its end.
struct CertificadoTeste {
    std::string pfx = "/tmp/velumar_blocox_" + std::to_string(getpid()) + ".pfx";
    std::string pem = "/tmp/velumar_blocox_" + std::to_string(getpid()) + ".pem";
    CertificadoTeste() {
        EVP_PKEY* chave = EVP_RSA_gen(2048);
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 71);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, chave);
        X509_NAME* nome = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Teste Bloco X"),
                                   -1, -1, 0);
        X509_set_issuer_name(cert, nome);
        X509_sign(cert, chave, EVP_sha256());
        PKCS12* p12 = PKCS12_create("senha-teste", "blocox", chave, cert, nullptr, 0, 0, 0, 0, 0);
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
};

const CertificadoTeste& Certificado() {
    static const CertificadoTeste c;
    return c;
}

// Whether the signed text verifies with the test certificate.
bool Verifica(const std::string& xml) {
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(xmlReadMemory(xml.data(), int(xml.size()), nullptr, "UTF-8",
                                                                 XML_PARSE_NONET),
                                                   xmlFreeDoc);
    if (!doc) return false;
    xmlNode* no = xmlSecFindNode(xmlDocGetRootElement(doc.get()), xmlSecNodeSignature, xmlSecDSigNs);
    if (!no) return false;
    std::unique_ptr<xmlSecDSigCtx, void (*)(xmlSecDSigCtx*)> ctx(xmlSecDSigCtxCreate(nullptr), xmlSecDSigCtxDestroy);
    ctx->signKey = xmlSecCryptoAppKeyLoad(Certificado().pem.c_str(), xmlSecKeyDataFormatCertPem, nullptr, nullptr,
                                          nullptr);
    if (!ctx->signKey || xmlSecDSigCtxVerify(ctx.get(), no) < 0) return false;
    return ctx->status == xmlSecDSigStatusSucceeded;
}

void Preencher(TKaBlocoX& bx, const std::string& senha) {
    bx.Configuracoes.VersaoER = erv0205;
    bx.Configuracoes.Certificados.ArquivoPFX = Certificado().pfx;
    bx.Configuracoes.Certificados.Senha = senha;
    bx.Estabelecimento.Ie = "0009990001";
    bx.PafECF.NumeroCredenciamento = "9990000000001";
    bx.ECF.NumeroFabricacao = "DM71000001";
    bx.ReducoesZ.DataReferencia = platform::EncodeDate(2026, 11, 30);
    bx.ReducoesZ.CRZ = 30;
    auto& t = bx.ReducoesZ.TotalizadoresParciais.Add();
    t.Identificacao = "T12,00";
    t.Valor = 50;
}

TEST(KaBlocoXAssinatura, SignedFileVerifiesAndAChangedByteDoesNot) {
    TKaBlocoX bx;
    Preencher(bx, "senha-teste");
    bx.ReducoesZ.GerarXML(true);
    const std::string& original = bx.ReducoesZ.XMLOriginal();
    const std::string& assinado = bx.ReducoesZ.XMLAssinado();
    ASSERT_FALSE(assinado.empty());
    const size_t fecho = original.rfind("</ReducaoZ>");
    EXPECT_EQ(assinado.substr(0, fecho), original.substr(0, fecho));  // original bytes in front
    EXPECT_EQ(assinado.substr(assinado.size() - 23), "</Signature></ReducaoZ>");
    EXPECT_EQ(assinado.find('\n'), std::string::npos);
    EXPECT_NE(assinado.find("<X509Certificate>"), std::string::npos);
    EXPECT_NE(assinado.find("Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\""), std::string::npos);
    EXPECT_NE(assinado.find("<Reference URI=\"\">"), std::string::npos);
    EXPECT_TRUE(Verifica(assinado));

    std::string mexido = assinado;
    mexido.replace(mexido.find("<CRZ>0030</CRZ>"), 15, "<CRZ>0031</CRZ>");
    EXPECT_FALSE(Verifica(mexido));

    // The saved file is the signed text.
    const std::string arquivo = "/tmp/velumar_blocox_assinado_" + std::to_string(getpid()) + ".xml";
    bx.ReducoesZ.SaveToFile(arquivo, true);
    FILE* f = std::fopen(arquivo.c_str(), "rb");
    std::string lido(assinado.size() + 2, '\0');
    lido.resize(std::fread(lido.data(), 1, lido.size(), f));
    std::fclose(f);
    std::remove(arquivo.c_str());
    EXPECT_TRUE(Verifica(lido.substr(0, lido.size() - 2)));
}

TEST(KaBlocoXAssinatura, WrongPasswordIsRefusedAndKeepsTheOriginal) {
    TKaBlocoX bx;
    Preencher(bx, "outra");
    try {
        bx.ReducoesZ.GerarXML(true);
        ADD_FAILURE() << "assinou com a senha errada";
    } catch (const EKaBlocoXException& e) {
        EXPECT_EQ(e.Message(), "Erro ao ler o certificado: arquivo ou senha inválidos");
    }
    EXPECT_NE(bx.ReducoesZ.XMLOriginal(), "");
    EXPECT_EQ(bx.ReducoesZ.XMLAssinado(), "");
}

}  // namespace
