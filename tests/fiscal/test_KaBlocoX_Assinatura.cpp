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
#include "fiscal/KaBlocoX.Assinatura.h"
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

// The writer hands the signer the canonical form it built beside the file; the signed
// text must be byte for byte what the signature library makes from the file alone, for
// both files and versions and for texts whose escapes the canonical form writes otherwise
// (quotes, apostrophes, ampersands, angle brackets), accents, empty elements and services.
TEST(KaBlocoXAssinatura, WriterSignatureEqualsTheLibrarysByteForByte) {
    const std::string estranho = "Ônibus \"leito\" d'água & <cia>  fim ";
    for (const TVersaoER versao : {erv0204, erv0205}) {
        for (const bool estoque : {false, true}) {
            SCOPED_TRACE(std::string(versao == erv0204 ? "erv0204" : "erv0205") + (estoque ? " estoque" : " Z"));
            TKaBlocoX bx;
            Preencher(bx, "senha-teste");
            bx.Configuracoes.VersaoER = versao;
            bx.Estabelecimento.Ie = estranho;
            auto& t = bx.ReducoesZ.TotalizadoresParciais.Add();
            t.Identificacao = "I1";
            auto& p = t.Produtos.Add();
            p.Descricao = estranho;
            p.Codigo.CodigoProprio = "123";
            p.Unidade = "";  // an empty element
            p.ValorTotalLiquido = 12.5;
            auto& sv = t.Servicos.Add();
            sv.Descricao = "Serviço 'x'";
            sv.Quantidade = 2;
            auto& e = bx.Estoque.Produtos.Add();
            e.Descricao = estranho;
            e.Quantidade = -2.5;
            TKaBlocoX_BaseFile& arquivo = estoque ? static_cast<TKaBlocoX_BaseFile&>(bx.Estoque)
                                                  : static_cast<TKaBlocoX_BaseFile&>(bx.ReducoesZ);
            arquivo.GerarXML(true);
            ASSERT_NE(arquivo.XMLOriginal().find("&quot;leito&quot; d&#39;agua &amp; &lt;cia&gt; fim"),
                      std::string::npos);
            EXPECT_EQ(arquivo.XMLAssinado(),
                      AssinarXMLBlocoX(arquivo.XMLOriginal(), Certificado().pfx, Certificado().senha));
            EXPECT_TRUE(Verifica(arquivo.XMLAssinado()));
        }
    }
}

// The transmission holds the file's signed text rather than a copy: a file generated again
// afterwards must leave the text handed over as it was, and both files' texts and their
// originals must stay each their own.
TEST(KaBlocoXAssinatura, TextHandedToTheTransmissionKeepsWhenTheFileIsGeneratedAgain) {
    TKaBlocoX bx;
    Preencher(bx, "senha-teste");
    bx.ReducoesZ.CRZ = 30;
    bx.ReducoesZ.GerarXML(true);
    auto& t = bx.WebServices.TransmitirArquivoBlocoX;
    t.SetXML(bx.ReducoesZ.XMLAssinado());
    const std::string entregue = bx.ReducoesZ.XMLAssinado();
    const std::string original = bx.ReducoesZ.XMLOriginal();

    bx.ReducoesZ.CRZ = 31;
    bx.ReducoesZ.GerarXML(true);
    EXPECT_EQ(t.XML(), entregue);
    EXPECT_NE(bx.ReducoesZ.XMLAssinado().find("<CRZ>0031</CRZ>"), std::string::npos);
    EXPECT_NE(bx.ReducoesZ.XMLOriginal().find("<CRZ>0031</CRZ>"), std::string::npos);
    EXPECT_EQ(bx.ReducoesZ.XMLAssinado(),
              AssinarXMLBlocoX(bx.ReducoesZ.XMLOriginal(), Certificado().pfx, Certificado().senha));
    EXPECT_EQ(original.find("<Signature"), std::string::npos);
    EXPECT_TRUE(Verifica(t.XML()));

    // Unsigned again: no signed text, the original alone; the transmission's text stays.
    bx.ReducoesZ.GerarXML(false);
    EXPECT_EQ(bx.ReducoesZ.XMLAssinado(), "");
    EXPECT_EQ(bx.ReducoesZ.XMLOriginal().find("<Signature"), std::string::npos);
    EXPECT_EQ(t.XML(), entregue);
    // Any other text is copied.
    const std::string outro = "<a>1</a>";
    t.SetXML(outro);
    EXPECT_EQ(t.XML(), outro);
    EXPECT_NE(&t.XML(), &outro);
}

// What the signer cannot take from the writer goes through the library, with its result
// and errors: control characters (no XML), a missing digest, and a wrong password.
TEST(KaBlocoXAssinatura, CanonicalSignerFallsBackToTheLibrary) {
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><A Versao=\"1.0\"><B/></A>";
    const std::string porBiblioteca = AssinarXMLBlocoX(xml, Certificado().pfx, Certificado().senha);
    EXPECT_EQ(AssinarXMLBlocoXCanonico(xml, "<A Versao=\"1.0\"><B></B></A>", Certificado().pfx, Certificado().senha),
              porBiblioteca);
    EXPECT_EQ(AssinarXMLBlocoXComResumo(xml, "", Certificado().pfx, Certificado().senha), porBiblioteca);
    const std::string controle = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><A>x\x01</A>";
    EXPECT_THROW(AssinarXMLBlocoXCanonico(controle, "<A>x\x01</A>", Certificado().pfx, Certificado().senha),
                 EKaBlocoXException);
    try {
        AssinarXMLBlocoXCanonico(xml, "<A Versao=\"1.0\"><B></B></A>", Certificado().pfx, "outra");
        ADD_FAILURE() << "assinou com a senha errada";
    } catch (const EKaBlocoXException& e) {
        EXPECT_EQ(e.Message(), "Erro ao ler o certificado: arquivo ou senha inválidos");
    }
}

}  // namespace
