#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "fiscal/KaBlocoX.EAD.h"
#include "support/ChaveRsaTeste.h"

namespace {

const std::string kChaveAcesso = "35190511222333000181630010000012341000012345";

const ChaveRsaTeste& Chave() {
    static const ChaveRsaTeste c;
    return c;
}

std::string Assinar(const std::string& pem, TKaEADDgst d = dgstSHA1, TKaEADDgstOutput o = outBase64,
                    const std::string& texto = kChaveAcesso) {
    TKaEAD ead;
    ead.OnGetChavePrivada = [&](std::string& chave) { chave = pem; };
    return ead.CalcularAssinatura(texto, d, o);
}

std::string Mensagem(const std::function<void()>& f) {
    try {
        f();
    } catch (const EKaEADException& e) {
        return e.ClassName() + ": " + e.Message();
    } catch (const std::exception& e) {
        return std::string("outra: ") + e.what();
    }
    return "sem erro";
}

}  // namespace

TEST(KaEAD, AssinaturaVerificaComAChavePublicaEmCadaResumo) {
    const struct { TKaEADDgst dgst; const char* nome; } casos[] = {
        {dgstSHA1, "SHA1"}, {dgstSHA256, "SHA256"}, {dgstSHA512, "SHA512"}, {dgstMD5, "MD5"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string b64 = Assinar(Chave().privadaPem, c.dgst);
        EXPECT_EQ(b64.size(), 172u);  // 128 bytes of a 1024-bit key
        EXPECT_EQ(b64.find_first_of(" \r\n"), std::string::npos);
        EXPECT_TRUE(Chave().Verifica(kChaveAcesso, b64, c.nome));
        EXPECT_FALSE(Chave().Verifica(kChaveAcesso + "0", b64, c.nome));
    }
}

TEST(KaEAD, AsTresSaidasSaoOMesmoValor) {
    const std::string bin = Assinar(Chave().privadaPem, dgstSHA1, outBinary);
    const std::string hexa = Assinar(Chave().privadaPem, dgstSHA1, outHexa);
    const std::string b64 = Assinar(Chave().privadaPem, dgstSHA1, outBase64);
    ASSERT_EQ(bin.size(), 128u);
    ASSERT_EQ(hexa.size(), 256u);
    EXPECT_EQ(hexa.find_first_of("abcdef"), std::string::npos) << "upper-case hexadecimal";
    std::string deHexa;
    for (size_t i = 0; i < hexa.size(); i += 2) deHexa += char(std::stoi(hexa.substr(i, 2), nullptr, 16));
    EXPECT_EQ(deHexa, bin);
    EXPECT_TRUE(Chave().VerificaBytes(kChaveAcesso, bin));
    EXPECT_EQ(platform::Base64Encode(bin), b64);
}

TEST(KaEAD, AssinaturaSeRepeteEMudaComAChave) {
    EXPECT_EQ(Assinar(Chave().privadaPem), Assinar(Chave().privadaPem));
    const ChaveRsaTeste outra;
    EXPECT_NE(Assinar(outra.privadaPem), Assinar(Chave().privadaPem));
}

TEST(KaEAD, ChaveComBrancosECRLFEhLidaComoAMesma) {
    std::string crlf;
    for (char c : Chave().privadaPem) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    EXPECT_EQ(Assinar("  \r\n" + crlf + "\r\n  "), Assinar(Chave().privadaPem));
}

TEST(KaEAD, ChaveAusenteOuIlegivelNaoAssina) {
    const std::string erro = "EKaEADException: Erro ao ler a Chave";
    EXPECT_EQ(Mensagem([] { TKaEAD().CalcularAssinatura(kChaveAcesso, dgstSHA1, outBase64); }), erro)
        << "no handler: there is no built-in key";
    EXPECT_EQ(Mensagem([] { Assinar(""); }), erro);
    EXPECT_EQ(Mensagem([] { Assinar("   \r\n"); }), erro);
    EXPECT_EQ(Mensagem([] { Assinar("-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----"); }), erro);
    EXPECT_EQ(Mensagem([] { Assinar(Chave().publicaPem); }), erro);
    // A handler's own failure (the key file missing) passes out as it is.
    EXPECT_EQ(Mensagem([] {
                  TKaEAD ead;
                  ead.OnGetChavePrivada = [](std::string&) { throw std::runtime_error("arquivo ausente"); };
                  ead.CalcularAssinatura(kChaveAcesso, dgstSHA1, outBase64);
              }),
              "outra: arquivo ausente");
}

TEST(KaEAD, ResumoQueOOpenSSLNaoTemEhUmErroClaro) {
    for (TKaEADDgst d : {dgstMD2, dgstSHA}) {
        EVP_MD* md = EVP_MD_fetch(nullptr, TKaEAD::NomeDigest(d), nullptr);
        if (md) {
            EVP_MD_free(md);
            continue;  // this OpenSSL still offers it
        }
        EXPECT_EQ(Mensagem([d] { Assinar(Chave().privadaPem, d); }),
                  std::string("EKaEADException: Erro ao carregar Digest: ") + TKaEAD::NomeDigest(d));
    }
}
