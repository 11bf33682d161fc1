#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "fiscal/KaBlocoX.EAD.h"
#include "platform/core/Text.h"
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

// A scratch folder of the test, removed with it.
struct PastaTeste {
    std::filesystem::path dir;
    PastaTeste() {
        static int seq = 0;
        dir = std::filesystem::temp_directory_path() /
              ("kaead_" + std::to_string(::getpid()) + "_" + std::to_string(++seq));
        std::filesystem::create_directories(dir);
    }
    ~PastaTeste() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string Grava(const std::string& nome, const std::string& conteudo) const {
        const std::string p = (dir / nome).string();
        std::ofstream(p, std::ios::binary) << conteudo;
        return p;
    }
    static std::string Le(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

// Output of a shell command (its arguments are the test's own paths and names).
std::string Comando(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

std::string Hexa(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

std::string EadBytes(const std::string& hexa) {
    std::string out;
    for (size_t i = 0; i + 1 < hexa.size(); i += 2) out += char(std::stoi(hexa.substr(i, 2), nullptr, 16));
    return out;
}

// A signer with both keys of the test pair.
TKaEAD ComChaves(const ChaveRsaTeste& c) {
    TKaEAD ead;
    ead.OnGetChavePrivada = [&c](std::string& k) { k = c.privadaPem; };
    ead.OnGetChavePublica = [&c](std::string& k) { k = c.publicaPem; };
    return ead;
}

const std::string kMsgNaoVerifica =
    "EKaEADException: Não foi possível verificar a assinatura do arquivo:\r\n\r\nVerifique se a chave informada é "
    "mesmo a chave correta antes de continuar.\r\n\r\nVerifique também se o arquivo foi assinado com a DLL de "
    "algum fabricante de impressoras fiscais, os fabricantes de impressoras fiscais criptografam o MD5 do arquivo "
    "antes de efetuar a criptografia para a assinatura EAD o que torna possível a verificação da assinatura "
    "somente utilizando o aplicativo eECFc, somente este aplicativo possui as rotinas de descriptografia para cada "
    "fabricante.";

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

// The digests and signatures are those of the openssl command line on the same bytes and key,
// for every digest this OpenSSL offers, in each output form.
TEST(KaEAD, ResumoEAssinaturaIguaisAosDaLinhaDeComandoDoOpenSSL) {
    PastaTeste pasta;
    std::string conteudo = "Linha 1\r\nLinha com acentuação \xE7\xE3o\r\n";
    conteudo += std::string(70000, 'x');  // more than two default blocks
    const std::string arq = pasta.Grava("dados.txt", conteudo);
    const std::string chave = pasta.Grava("chave.pem", Chave().privadaPem);
    TKaEAD ead = ComChaves(Chave());
    for (TKaEADDgst d : {dgstMD4, dgstMD5, dgstRMD160, dgstSHA1, dgstSHA256, dgstSHA512}) {
        const std::string nome = TKaEAD::NomeDigest(d);
        SCOPED_TRACE(nome);
        const std::string cliHash = Comando("openssl dgst -" + nome + " -binary " + arq + " 2>/dev/null");
        if (cliHash.empty()) continue;  // not in this OpenSSL
        const std::string cliSign =
            Comando("openssl dgst -" + nome + " -binary -sign " + chave + " " + arq + " 2>/dev/null");
        ASSERT_EQ(cliSign.size(), 128u);
        EXPECT_EQ(ead.CalcularHash(conteudo, d, outBinary), cliHash);
        EXPECT_EQ(ead.CalcularHashArquivo(arq, d, outHexa), Hexa(cliHash));
        EXPECT_EQ(ead.CalcularHash(std::vector<std::string>{"Linha 1"}, d, outBase64),
                  ead.CalcularHash("Linha 1\r\n", d, outBase64));
        EXPECT_EQ(ead.CalcularAssinatura(conteudo, d, outBinary), cliSign);
        EXPECT_EQ(ead.CalcularAssinaturaArquivo(arq, d, outBase64), platform::Base64Encode(cliSign));
        std::istringstream s(conteudo);
        EXPECT_EQ(ead.CalcularAssinatura(s, d, outHexa), Hexa(cliSign));
        EXPECT_TRUE(ead.VerificarAssinatura(conteudo, cliSign, d));
        EXPECT_FALSE(ead.VerificarAssinatura(conteudo + " ", cliSign, d));
    }
    EXPECT_EQ(TKaEAD::MD5FromString(conteudo), Hexa(Comando("openssl dgst -md5 -binary " + arq)));
    EXPECT_EQ(ead.MD5FromFile(arq), TKaEAD::MD5FromString(conteudo));
    EXPECT_EQ(ead.CalcularEADArquivo(arq), ead.CalcularAssinatura(conteudo, dgstMD5, outHexa));
    EXPECT_EQ(ead.CalcularEADArquivo(arq).size(), 256u);
}

TEST(KaEAD, BlocosDeLeituraEProgresso) {
    TKaEAD ead;
    EXPECT_EQ(ead.BufferSize(), 32768);
    ead.SetBufferSize(10);
    EXPECT_EQ(ead.BufferSize(), 1024);
    std::vector<std::pair<int64_t, int64_t>> passos;
    ead.OnProgress = [&](int64_t pos, int64_t total) { passos.emplace_back(pos, total); };
    const std::string texto(2500, 'a');
    std::istringstream s(texto);
    EXPECT_EQ(ead.CalcularHash(s, dgstSHA1, outHexa), TKaEAD().CalcularHash(texto, dgstSHA1, outHexa));
    const std::vector<std::pair<int64_t, int64_t>> esperado = {{0, 2500}, {1024, 2500}, {2048, 2500}, {2500, 2500}};
    EXPECT_EQ(passos, esperado);
    // A stream already read is digested again from its start.
    EXPECT_EQ(ead.CalcularHash(s, dgstSHA1, outHexa), TKaEAD().CalcularHash(texto, dgstSHA1, outHexa));
}

TEST(KaEAD, ArquivosAusentesOuSemNome) {
    TKaEAD ead = ComChaves(Chave());
    const std::string ausente = "/nao/existe/arquivo.txt";
    const std::vector<std::pair<std::function<void()>, std::string>> casos = {
        {[&] { ead.CalcularHashArquivo("  ", dgstMD5, outHexa); }, "Nome do arquivo não informado!"},
        {[&] { ead.CalcularHashArquivo(ausente, dgstMD5, outHexa); }, "Arquivo: " + ausente + " não encontrado!"},
        {[&] { ead.AssinarArquivoComEAD(ausente, true); }, "Arquivo: " + ausente + " não encontrado!"},
        {[&] { ead.VerificarEADArquivo(""); }, "Nome do arquivo não informado!"},
        {[&] { ead.ConverteXMLeECFcParaOpenSSL(ausente); }, "Arquivo: " + ausente + " não encontrado!"},
        {[&] {
             std::string a, b;
             ead.LerChavesArquivoPFX(ausente, "x", a, b);
         },
         "Arquivo: " + ausente + " não encontrado!"},
    };
    for (const auto& [f, msg] : casos) EXPECT_EQ(Mensagem(f), "EKaEADException: " + msg);
}

// The EAD line closes the file: appended after a line break of its own, verified over
// every byte before it, read back and removed.
TEST(KaEAD, ArquivoAssinadoComEADVerificaELinhaFinal) {
    PastaTeste pasta;
    const struct { const char* nome; std::string conteudo; std::string antesDoEAD; } casos[] = {
        {"termina em CR LF", "E1|abc\r\nE2|def\r\n", "E1|abc\r\nE2|def\r\n"},
        {"termina em LF", "E1|abc\nE2|def\n", "E1|abc\nE2|def\n"},
        {"sem quebra final", "E1|abc\r\nE2|def", "E1|abc\r\nE2|def\r\n"},
        {"vazio", "", "\r\n"},
    };
    TKaEAD ead = ComChaves(Chave());
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string arq = pasta.Grava("f.txt", c.conteudo);
        const std::string linha = ead.AssinarArquivoComEAD(arq, true);
        ASSERT_EQ(linha.size(), 259u);
        EXPECT_EQ(linha.rfind("EAD", 0), 0u);
        EXPECT_EQ(PastaTeste::Le(arq), c.antesDoEAD + linha) << "no line break after the EAD";
        EXPECT_TRUE(Chave().VerificaBytes(c.antesDoEAD, EadBytes(linha.substr(3)), "MD5"));
        EXPECT_TRUE(ead.VerificarEADArquivo(arq));
        EXPECT_TRUE(ead.VerificarEAD(PastaTeste::Le(arq)));
        EXPECT_EQ(ead.LeEADArquivo(arq), linha);

        // A line break typed after the EAD line is read with it and does not spoil it.
        std::ofstream(arq, std::ios::app | std::ios::binary) << "\r\n";
        EXPECT_EQ(ead.LeEADArquivo(arq), linha + "\r\n");
        EXPECT_TRUE(ead.VerificarEADArquivo(arq));

        // Signing again with removal leaves one EAD line; without it, the first one is content.
        EXPECT_EQ(ead.AssinarArquivoComEAD(arq, true), linha);
        EXPECT_EQ(PastaTeste::Le(arq), c.antesDoEAD + linha);
        const std::string segunda = ead.AssinarArquivoComEAD(arq, false);
        EXPECT_EQ(PastaTeste::Le(arq), c.antesDoEAD + linha + "\r\n" + segunda);
        EXPECT_NE(segunda, linha);
        EXPECT_TRUE(ead.VerificarEADArquivo(arq));

        EXPECT_EQ(ead.RemoveEADArquivo(arq), segunda);
        EXPECT_EQ(PastaTeste::Le(arq), c.antesDoEAD + linha + "\r\n") << "the line break before it stays";
        std::string memoria = PastaTeste::Le(arq);
        EXPECT_EQ(ead.RemoveEAD(memoria), linha + "\r\n");
        EXPECT_EQ(memoria, c.antesDoEAD);
        EXPECT_EQ(ead.RemoveEAD(memoria), "") << "nothing left to remove";
        EXPECT_EQ(memoria, c.antesDoEAD);
    }
}

TEST(KaEAD, EADAlteradoOuMalFormadoEhRecusado) {
    TKaEAD ead = ComChaves(Chave());
    const std::string corpo = "E1|0001|ABC\r\nE2|0002|DEF\r\n";
    const std::string ead256 = ead.CalcularEAD(corpo);
    EXPECT_TRUE(ead.VerificarEAD(corpo + "EAD" + ead256));
    std::string minusculo = ead256;
    for (char& c : minusculo) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(ead.VerificarEAD(corpo + "ead" + minusculo)) << "prefix and digits in any case";

    std::string corpoAlterado = corpo;
    corpoAlterado[5] = '9';
    std::string eadAlterado = ead256;
    eadAlterado[100] = eadAlterado[100] == 'A' ? 'B' : 'A';
    const ChaveRsaTeste outra;
    TKaEAD outraChave = ComChaves(outra);
    std::istringstream corpoStream(corpo);
    const struct { const char* nome; std::function<void()> f; std::string msg; } casos[] = {
        {"byte do conteúdo", [&] { ead.VerificarEAD(corpoAlterado + "EAD" + ead256); }, kMsgNaoVerifica},
        {"dígito do EAD", [&] { ead.VerificarEAD(corpo + "EAD" + eadAlterado); }, kMsgNaoVerifica},
        {"outra chave pública", [&] { outraChave.VerificarEAD(corpo + "EAD" + ead256); }, kMsgNaoVerifica},
        {"254 dígitos", [&] { ead.VerificarEAD(corpo + "EAD" + ead256.substr(0, 254)); },
         "EKaEADException: EAD deve conter 256 caracteres"},
        {"EAD dado com 254 dígitos", [&] { ead.VerificarEAD(corpoStream, "EAD" + ead256.substr(0, 254)); },
         "EKaEADException: EAD deve conter 256 caracteres"},
        {"sem EAD", [&] { ead.VerificarEAD(corpo); },
         "EKaEADException: Registro EAD não informado ou não existe no final do Arquivo"},
        {"lista vazia",
         [&] {
             std::vector<std::string> vazia;
             ead.VerificarEAD(vazia);
         },
         "EKaEADException: Conteudo Informado é vazio"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Mensagem(c.f), c.msg);
    }
    // A 257th digit passes the length check and is ignored.
    std::istringstream s(corpo);
    EXPECT_TRUE(ead.VerificarEAD(s, ead256 + "F"));
}

// Blanks typed after the EAD line are not part of it: it is found, verified and cut where it
// starts, never counted back from the end. Blanks before "EAD" are bytes the signature covers.
TEST(KaEAD, BrancosEmVoltaDaLinhaEAD) {
    TKaEAD ead = ComChaves(Chave());
    const struct { std::string antes, depois; } casos[] = {{"", "  \r\n"}, {"  ", ""}, {"\t", " \n\n"}};
    for (const auto& c : casos) {
        const std::string corpo = "E1|abc\r\n" + c.antes;
        const std::string linha = "EAD" + ead.CalcularEAD(corpo);
        SCOPED_TRACE(c.antes + linha + c.depois);
        EXPECT_TRUE(ead.VerificarEAD(corpo + linha + c.depois));
        std::string conteudo = corpo + linha + c.depois;
        EXPECT_EQ(ead.RemoveEAD(conteudo).substr(0, 259), linha);
        EXPECT_EQ(conteudo, corpo);
    }
}

TEST(KaEAD, VerificarListaTiraAUltimaLinhaComoEAD) {
    TKaEAD ead = ComChaves(Chave());
    std::vector<std::string> linhas = {"E1|abc", "E2|def"};
    linhas.push_back("EAD" + ead.CalcularEAD(linhas));
    EXPECT_TRUE(ead.VerificarEAD(linhas));
    EXPECT_EQ(linhas, (std::vector<std::string>{"E1|abc", "E2|def"}));
}

// Signers that encrypt the bare MD5 value into the block (no PKCS #1 structure) are still
// accepted when that value is in the decrypted block.
TEST(KaEAD, EADDeMD5CifradoSemEstruturaEhAceito) {
    const std::string corpo = "E1|FABRICANTE\r\n";
    std::string bloco(128, '\x01');
    bloco[0] = '\0';
    const std::string md5 = EadBytes(TKaEAD::MD5FromString(corpo));
    bloco.replace(40, 16, md5);
    std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new_mem_buf(Chave().privadaPem.data(), int(Chave().privadaPem.size())),
                                            BIO_free);
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> k(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr),
                                                     EVP_PKEY_free);
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(EVP_PKEY_CTX_new(k.get(), nullptr), EVP_PKEY_CTX_free);
    ASSERT_EQ(EVP_PKEY_sign_init(ctx.get()), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING), 1);
    std::string cifrado(128, '\0');
    size_t n = cifrado.size();
    ASSERT_EQ(EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char*>(cifrado.data()), &n,
                            reinterpret_cast<const unsigned char*>(bloco.data()), bloco.size()),
              1);
    TKaEAD ead = ComChaves(Chave());
    EXPECT_TRUE(ead.VerificarEAD(corpo + "EAD" + Hexa(cifrado)));
    EXPECT_EQ(Mensagem([&] { ead.VerificarEAD("E1|OUTRO\r\nEAD" + Hexa(cifrado)); }), kMsgNaoVerifica);
}

TEST(KaEAD, SemChavePublicaVerificarFalhaEAssinarNao) {
    TKaEAD ead;
    ead.OnGetChavePrivada = [](std::string& k) { k = Chave().privadaPem; };
    const std::string msg = "EKaEADException: Chave RSA Publica não especificada no evento: \"OnGetChavePublica\"";
    const std::string corpo = "E1|abc\r\n";
    const std::string eadTexto = corpo + "EAD" + ead.CalcularEAD(corpo);
    EXPECT_EQ(Mensagem([&] { ead.VerificarEAD(eadTexto); }), msg);
    EXPECT_EQ(Mensagem([&] { ead.VerificarAssinatura(corpo, "x", dgstSHA1); }), msg);
    EXPECT_EQ(Mensagem([&] {
                  std::string m, e;
                  ead.CalcularModuloeExpoente(m, e);
              }),
              msg);
    ead.OnGetChavePublica = [](std::string& k) { k = ""; };
    EXPECT_EQ(Mensagem([&] { ead.ConverteChavePublicaParaOpenSSH(); }), msg);
    EXPECT_EQ(ead.CalcularChavePublica(), Chave().publicaPem);
}

TEST(KaEAD, ChavesGeradasEDeArquivoPFX) {
    TKaEAD ead;
    std::string pub, priv;
    ead.GerarChaves(pub, priv);
    EXPECT_NE(priv.find("-----BEGIN RSA PRIVATE KEY-----"), std::string::npos) << "traditional RSA form";
    EXPECT_NE(pub.find("-----BEGIN PUBLIC KEY-----"), std::string::npos);
    ead.OnGetChavePrivada = [&](std::string& k) { k = priv; };
    ead.OnGetChavePublica = [&](std::string& k) { k = pub; };
    EXPECT_EQ(ead.CalcularChavePublica(), pub);
    std::string modulo, expoente;
    ead.CalcularModuloeExpoente(modulo, expoente);
    EXPECT_EQ(modulo.size(), 256u);
    EXPECT_EQ(expoente, "010001");
    EXPECT_TRUE(ead.VerificarEAD("X\r\nEAD" + ead.CalcularEAD("X\r\n")));

    PastaTeste pasta;
    const std::string chave = pasta.Grava("k.pem", Chave().privadaPem);
    const std::string cert = (pasta.dir / "c.pem").string();
    Comando("openssl req -new -x509 -key " + chave + " -subj /CN=Teste -days 1 -out " + cert + " 2>/dev/null");
    const struct { const char* nome; const char* opcao; } formas[] = {{"AES", ""}, {"RC2 antigo", " -legacy"}};
    for (const auto& f : formas) {
        SCOPED_TRACE(f.nome);
        const std::string pfx = (pasta.dir / "k.pfx").string();
        std::filesystem::remove(pfx);
        Comando("openssl pkcs12 -export" + std::string(f.opcao) + " -inkey " + chave + " -in " + cert +
                " -passout pass:senha-pfx -out " + pfx + " 2>/dev/null");
        if (!std::filesystem::exists(pfx)) continue;  // this OpenSSL cannot write that form
        std::string p, k;
        ead.LerChavesArquivoPFX(pfx, "senha-pfx", p, k);
        EXPECT_EQ(p, Chave().publicaPem);
        std::string pubDe, privDe;
        TKaEAD deChave;
        deChave.OnGetChavePrivada = [&](std::string& x) { x = k; };
        EXPECT_EQ(deChave.CalcularAssinatura(kChaveAcesso, dgstSHA1, outBase64), Assinar(Chave().privadaPem));
        EXPECT_EQ(Mensagem([&] { ead.LerChavesArquivoPFX(pfx, "errada", pubDe, privDe); }),
                  "EKaEADException: Erro ao interpretar PFX");
        std::ifstream s(pfx, std::ios::binary);
        ead.LerChavesPFX(s, "senha-pfx", pubDe, privDe);
        EXPECT_EQ(pubDe, Chave().publicaPem);
    }
    std::string a, b;
    EXPECT_EQ(Mensagem([&] { ead.LerChavesPFX(Chave().privadaPem, "x", a, b); }), "EKaEADException: Erro ao ler PFX");
}

// The public key goes out as OpenSSH and eECFc texts and comes back as the same PEM key;
// ssh-keygen reads the OpenSSH text as the same key.
TEST(KaEAD, ChavePublicaEmOpenSSHEeECFc) {
    TKaEAD ead = ComChaves(Chave());
    const std::string ssh = ead.ConverteChavePublicaParaOpenSSH();
    ASSERT_EQ(ssh.rfind("ssh-rsa ", 0), 0u);
    EXPECT_EQ(ead.ConverterChavePublicaDeOpenSSH(ssh + " comentario@host"), Chave().publicaPem);
    PastaTeste pasta;
    const std::string pem = pasta.Grava("pub.pem", Chave().publicaPem);
    EXPECT_EQ(platform::Trim(Comando("ssh-keygen -i -m PKCS8 -f " + pem + " 2>/dev/null")), ssh);
    for (const std::string& ruim : {std::string("ssh-rsa !!!"), std::string("ssh-dss ") +
                                        platform::Base64Encode(std::string("\0\0\0\x07ssh-dss\0\0\0\x01\x03", 16)),
                                    "ssh-rsa " + platform::Base64Encode(std::string("\0\0\0\x07ssh-rsa\0\0\0\x09", 15))}) {
        SCOPED_TRACE(ruim);
        EXPECT_EQ(Mensagem([&] { ead.ConverterChavePublicaDeOpenSSH(ruim); }),
                  "EKaEADException: Conteudo de chave Publica de OpenSSH inválido");
    }

    ASSERT_TRUE(ead.GerarXMLeECFc("SoftHouse", pasta.dir.string()));
    const std::string xml = PastaTeste::Le((pasta.dir / "SoftHouse.xml").string());
    std::string modulo, expoente;
    ead.CalcularModuloeExpoente(modulo, expoente);
    EXPECT_EQ(xml, "<?xml version=\"1.0\"?>\r\n\r\n<empresa_desenvolvedora>\r\n  <nome>SoftHouse</nome>\r\n"
                   "  <chave>\r\n    <modulo>" + modulo + "</modulo>\r\n    <expoente_publico>010001"
                   "</expoente_publico>\r\n  </chave>\r\n</empresa_desenvolvedora>\r\n");
    EXPECT_EQ(ead.ConverteXMLeECFcParaOpenSSL((pasta.dir / "SoftHouse.xml").string()), Chave().publicaPem);

    // The eECFc text serves as the public key of a verification.
    TKaEAD porXml;
    porXml.OnGetChavePublica = [&](std::string& k) { k = xml; };
    EXPECT_TRUE(porXml.VerificarEAD("A\r\nEAD" + ead.CalcularEAD("A\r\n")));
    const struct { const char* xml; const char* msg; } erros[] = {
        {"<modulo> </modulo><expoente_publico>03</expoente_publico>", "Erro: Modulo não informada"},
        {"<modulo>ABCD</modulo><expoente_publico></expoente_publico>", "Erro: Expoente não informado"},
        {"<modulo>ABCD</modulo><expoente_publico>0G</expoente_publico>", "Erro: Expoente inválido"},
        {"<modulo>AB-CD</modulo><expoente_publico>03</expoente_publico>", "Erro: Modulo inválido"},
    };
    for (const auto& e : erros) {
        SCOPED_TRACE(e.xml);
        const std::string arq = pasta.Grava("ruim.xml", e.xml);
        EXPECT_EQ(Mensagem([&] { ead.ConverteXMLeECFcParaOpenSSL(arq); }), std::string("EKaEADException: ") + e.msg);
    }
}
