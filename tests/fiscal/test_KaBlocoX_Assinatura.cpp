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

#include "CertificadoBlocoXTeste.h"
#include "fiscal/KaBlocoX.h"
#include "platform/core/DateTime.h"

namespace {

const CertificadoTeste& Certificado() {
    static const CertificadoTeste c;
    return c;
}

bool Verifica(const std::string& xml) { return Certificado().Verifica(xml); }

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
