// The BP-e component's requests against the fake BP-e service on 127.0.0.1: what each
// operation sends, how replies, error statuses and missing answers come back, the request
// log, and the certificate files.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/KaUtils.h"
#include "bpe/KaBPe.h"
#include "platform/core/Exception.h"
#include "platform/net/HttpClient.h"
#include "support/FakeBPeService.h"

namespace {

namespace fs = std::filesystem;
using velumar::test::CenarioBPe;
using velumar::test::FakeBPeService;

const char* const kChave = "50990111222333000181630010000000011000960010";

std::string Ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

unsigned Permissoes(const fs::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

class KaBPeServicoTest : public ::testing::Test {
protected:
    void SetUp() override {
        pasta = fs::temp_directory_path() / ("velumar_bpe_servico_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(pasta);
        fs::create_directories(pasta);
        SetExeFolder(pasta.string() + "/");
        bpe.URL = servico.BaseUrl();
        bpe.Token = FakeBPeService::kTokenDemo;
        bpe.Usuario_Id = 3002;
        bpe.OnResposta = [this](TKaBPe_Resposta&) { ++respostas; };
        bpe.OnErro = [this](int c, const std::string& e) { erros.push_back(std::to_string(c) + "|" + e); };
    }
    void TearDown() override {
        EXPECT_TRUE(servico.Recusas().empty()) << servico.Recusas().front();
        fs::remove_all(pasta);
    }
    // A document the issue can build (the demonstration model).
    void Documento() { bpe.EstruturaDemoJSON = true; }
    void Cancelamento(const std::string& protocolo = "135990000000001") {
        bpe.Cancelado.ChaveAcesso = kChave;
        bpe.Cancelado.Justificativa = "Passageiro desistiu da compra.";
        bpe.Cancelado.Protocolo = protocolo;
    }
    // Every file under the instance folder, read whole.
    std::string TodosOsArquivos() {
        std::string t;
        for (const auto& e : fs::recursive_directory_iterator(pasta))
            if (e.is_regular_file()) t += Ler(e.path()) + "\n";
        return t;
    }

    fs::path pasta;
    FakeBPeService servico;
    TKaBPE bpe;
    int respostas = 0;
    std::vector<std::string> erros;
};

TEST_F(KaBPeServicoTest, AuthorisedIssueReadsTheReplyAndSendsTheServiceHeaders) {
    Documento();
    ASSERT_TRUE(bpe.Executar());
    EXPECT_EQ(respostas, 1);
    EXPECT_TRUE(erros.empty());
    EXPECT_EQ(bpe.Resposta.CodigoStatus, 100);
    EXPECT_TRUE(bpe.Resposta.Emitido);
    ASSERT_EQ(bpe.Resposta.ChaveAcesso.size(), 44u);
    EXPECT_EQ(bpe.Resposta.ChaveAcesso[34], '1');
    EXPECT_EQ(bpe.Resposta.Protocolo, servico.UltimoProtocolo());
    EXPECT_EQ(bpe.Resposta.Protocolo.size(), 15u);
    EXPECT_GT(bpe.Resposta.DataHoraRecebimento.Value, 40000.0);
    EXPECT_EQ(bpe.IDXML(), bpe.Resposta.ChaveAcesso);

    // A second request on the same component sends its own single x-log-id.
    ASSERT_TRUE(bpe.ConsultarStatus(bpe.Resposta.ChaveAcesso));
    const auto pedidos = servico.Requests();
    ASSERT_EQ(pedidos.size(), 2u);
    for (const auto& r : pedidos) {
        int logIds = 0;
        for (const auto& h : r.Headers) logIds += strcasecmp(h.first.c_str(), "x-log-id") == 0;
        EXPECT_EQ(logIds, 1);
        EXPECT_EQ(r.Header("x-log-id"), "3002");
        EXPECT_EQ(r.Header("Authorization"), std::string("BRVN vrk:") + FakeBPeService::kTokenDemo);
        EXPECT_EQ(r.Header("User-Agent").rfind("Mozilla/4.0 (compatible; IndyLibrary) VRK/", 0), 0u);
    }
    EXPECT_EQ(pedidos[0].Header("Content-Type"), "application/json; charset=utf-8");
}

// How the issue reports each kind of answer.
TEST_F(KaBPeServicoTest, IssueOutcomes) {
    struct Caso {
        CenarioBPe cenario;
        bool resultado;
        int codigo;
        std::string motivo;
        int erros;
    };
    const std::vector<Caso> casos = {
        {CenarioBPe::Contingencia, true, 150, "BP-e emitido em contingência", 0},
        {CenarioBPe::Rejeitado, false, 539, "Rejeição: Duplicidade de BP-e", 1},
        {CenarioBPe::Erro500, false, 500, "Internal Server Error", 1},
        {CenarioBPe::ErroDetalhado, false, 1,
         "erro.detalhes.bpe.informacoes.passagem.passageiro.numero_documento\r\n\"Documento do passageiro inválido\"", 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.motivo);
        TKaBPE novo;  // a new component: nothing of an earlier reply
        novo.URL = bpe.URL;
        novo.Token = bpe.Token;
        novo.EstruturaDemoJSON = true;
        std::vector<std::string> e;
        novo.OnErro = [&](int codigo, const std::string& m) { e.push_back(std::to_string(codigo) + "|" + m); };
        servico.Cenario("emitir", c.cenario);
        EXPECT_EQ(novo.Executar(), c.resultado);
        EXPECT_EQ(novo.Resposta.CodigoStatus, c.codigo);
        EXPECT_EQ(novo.Resposta.Motivo, c.motivo);
        ASSERT_GE(e.size(), size_t(c.erros));
        if (c.erros) EXPECT_EQ(e.front(), std::to_string(c.codigo) + "|" + c.motivo);
        else EXPECT_TRUE(e.empty());
    }
    // The contingency reply went to the contingency log, whole.
    bool achou = false;
    for (const auto& f : fs::directory_iterator(pasta / "logbpe_contingencia"))
        achou = achou || Ler(f.path()).find("\"contingencia\":true") != std::string::npos;
    EXPECT_TRUE(achou);
    EXPECT_EQ(Permissoes(pasta / "logbpe_contingencia"), 0700u);

    // A document in contingency raises no error events.
    servico.Cenario("emitir", CenarioBPe::Rejeitado);
    TKaBPE contingencia;
    contingencia.URL = bpe.URL;
    contingencia.Token = bpe.Token;
    std::vector<std::string> e;
    contingencia.OnErro = [&](int, const std::string& m) { e.push_back(m); };
    contingencia.MontarJSON(true);
    contingencia.Identificacao.TipoEmissao = 2;
    contingencia.Identificacao.Serie = "1";
    EXPECT_FALSE(contingencia.Executar());
    EXPECT_TRUE(e.empty());
}

TEST_F(KaBPeServicoTest, AReplyThatIsJsonButNotAnObjectRaises) {
    Documento();
    servico.Cenario("emitir", CenarioBPe::ListaJSON);
    try {
        bpe.Executar();
        FAIL() << "a JSON list passed as a reply";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Resposta do BP-e não é um objeto JSON.");
    }
}

// Every request starts clean: a reply without protocol is never read as the earlier one's.
TEST_F(KaBPeServicoTest, ACancellationAnsweredWithoutProtocolFailsAfterOneWithProtocol) {
    Cancelamento();
    ASSERT_TRUE(bpe.ExecutarCancelamento());
    const std::string primeiro = bpe.Resposta.Protocolo;
    EXPECT_FALSE(primeiro.empty());

    servico.Cenario("cancelar", CenarioBPe::Rejeitado);
    EXPECT_FALSE(bpe.ExecutarCancelamento());
    EXPECT_TRUE(bpe.Resposta.Protocolo.empty());
    EXPECT_EQ(bpe.Resposta.CodigoStatus, 574);
    EXPECT_EQ(bpe.JSONResult.find(primeiro), std::string::npos);
    EXPECT_NE(bpe.JSONResult.find("574"), std::string::npos);
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_EQ(erros[0], "574|Rejeição: evento não permitido para o BP-e");
}

TEST_F(KaBPeServicoTest, EventBodiesAreOneLineWithTheProtocolBare) {
    Cancelamento("135990000000001");
    ASSERT_TRUE(bpe.ExecutarCancelamento());
    EXPECT_EQ(servico.Requests().back().Body,
              std::string(R"({"chave_acesso":")") + kChave +
                  R"(","justificativa":"Passageiro desistiu da compra.","protocolo":135990000000001})");

    bpe.TrocarPoltrona.ChaveAcesso = kChave;
    bpe.TrocarPoltrona.Protocolo = "135990000000001";
    bpe.TrocarPoltrona.Poltrona = 12;
    ASSERT_TRUE(bpe.ExecutarTrocarDePoltrona());
    EXPECT_EQ(servico.Requests().back().Path, "/bpe.v2/alterar-poltrona");
    EXPECT_EQ(servico.Requests().back().Body,
              std::string(R"({"chave_acesso":")") + kChave + R"(","protocolo":135990000000001,"poltrona":12})");

    // A protocol that is not all digits would change the document: nothing is sent.
    const size_t antes = servico.Requests().size();
    for (const char* ruim : {"12A", "1,\"x\":2", ""}) {
        Cancelamento(ruim);
        try {
            bpe.ExecutarCancelamento();
            ADD_FAILURE() << "sent with protocol " << ruim;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Protocolo do BP-e inválido: ") + ruim);
        }
    }
    EXPECT_EQ(servico.Requests().size(), antes);
}

// The NFS-e request of a ticket goes to the demo service under the ticket's id with the
// no-boarding event's body, and gives back the service's reply as it came; an error
// status is told through OnErro.
TEST_F(KaBPeServicoTest, NFSeRequestKeepsTheRawReply) {
    bpe.NaoEmbarcou.ChaveAcesso = kChave;
    bpe.NaoEmbarcou.Justificativa = "Emissão da nota de serviço.";
    bpe.NaoEmbarcou.Protocolo = "135990000000001";
    ASSERT_TRUE(bpe.ExecutarNFse(52001));
    EXPECT_EQ(servico.Requests().back().Method, "POST");
    EXPECT_EQ(servico.Requests().back().Path, "/bpe.v2/nfse.v1/emitir/52001");
    EXPECT_EQ(servico.Requests().back().Body,
              std::string(R"({"chave_acesso":")") + kChave +
                  R"(","justificativa":"Emissão da nota de serviço.","protocolo":135990000000001})");
    EXPECT_EQ(bpe.Resposta.Motivo, R"({"situacao":"recebida","link_pdf":"http://127.0.0.1/nfse.pdf"})");
    EXPECT_TRUE(erros.empty());

    servico.Cenario("nfse", CenarioBPe::Erro500);
    EXPECT_FALSE(bpe.ExecutarNFse(52001));
    EXPECT_EQ(bpe.Resposta.Motivo, "Falha interna do serviço de BP-e");
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_EQ(erros[0], "500|Falha interna do serviço de BP-e");
}

TEST_F(KaBPeServicoTest, StatusQueryAcceptsOnly100And102) {
    for (auto [cenario, esperado] : std::vector<std::pair<CenarioBPe, bool>>{
             {CenarioBPe::Autorizado, true}, {CenarioBPe::Status102, true}, {CenarioBPe::Status101, false},
             {CenarioBPe::Erro500, false}}) {
        servico.Cenario("consultar", cenario);
        EXPECT_EQ(bpe.ConsultarStatus(kChave), esperado);
    }
    EXPECT_EQ(servico.Requests().back().Path, std::string("/bpe.v2/consultar/situacao/") + kChave);
    // A key is a path segment: it cannot reach another path of the service.
    bpe.ConsultarStatus("../certificados");
    EXPECT_EQ(servico.Requests().back().Path, "/bpe.v2/consultar/situacao/..%2Fcertificados");
}

// A request that gets no answer raises instead of reading the previous reply.
TEST_F(KaBPeServicoTest, NoAnswerRaises) {
    Cancelamento();
    ASSERT_TRUE(bpe.ExecutarCancelamento());
    bpe.TimeoutMs = 500;
    servico.Cenario("cancelar", CenarioBPe::Travado);
    EXPECT_THROW(bpe.ExecutarCancelamento(), platform::EAbort);
    EXPECT_TRUE(bpe.Resposta.Protocolo.empty());

    servico.Cenario("cancelar", CenarioBPe::Derrubado);
    try {
        bpe.ExecutarCancelamento();
        ADD_FAILURE() << "a dropped connection passed";
    } catch (const platform::net::HttpError& e) {
        EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
    }

    velumar::test::RefusingPort recusa;
    bpe.URL = recusa.Url("/bpe.v2/");
    try {
        bpe.ExecutarCancelamento();
        ADD_FAILURE() << "a refused connection passed";
    } catch (const platform::net::HttpError& e) {
        EXPECT_EQ(e.Kind(), platform::net::HttpErrorKind::Connect);
        EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(bpe.JSONResult.empty());
}

TEST_F(KaBPeServicoTest, TheRequestLogHoldsTheEventAndNeverTheToken) {
    bpe.Log = true;
    bpe.Passagem.PassagemId = 96001;
    Cancelamento();
    ASSERT_TRUE(bpe.ExecutarCancelamento());
    std::vector<fs::path> arquivos;
    for (const auto& f : fs::directory_iterator(pasta / "logbpe")) arquivos.push_back(f.path());
    ASSERT_EQ(arquivos.size(), 1u);
    EXPECT_EQ(arquivos[0].filename().string().rfind("log_bpe_96001_", 0), 0u);
    EXPECT_EQ(Ler(arquivos[0]), "Cancelamento: " + bpe.JSONString);
    EXPECT_EQ(Permissoes(pasta / "logbpe"), 0700u);
    Documento();
    bpe.SalvarJSON = true;
    ASSERT_TRUE(bpe.Executar());
    EXPECT_EQ(TodosOsArquivos().find(FakeBPeService::kTokenDemo), std::string::npos);
}

TEST_F(KaBPeServicoTest, CertificatesAreWrittenPrivatelyAndOnlyForPlainCompanyCodes) {
    std::vector<std::string> logs;
    bpe.OnLogBPe = [&](const std::string& t) { logs.push_back(t); };
    servico.Certificado(7, "00001", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    servico.Certificado(8, "../x", "nunca");
    servico.Certificado(9, "\"0002\"", "chave 2\r\n");
    bpe.ConsultarCertificado();
    const fs::path pc = pasta / "certificados";
    EXPECT_EQ(Permissoes(pc), 0700u);
    EXPECT_EQ(Permissoes(pc / "CERTIFICADO_00001.crt"), 0600u);
    EXPECT_TRUE(fs::exists(pc / "CERTIFICADO_0002.crt"));
    size_t n = 0;
    for (const auto& f : fs::recursive_directory_iterator(pasta)) n += f.is_regular_file();
    EXPECT_EQ(n, 2u);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("../x"), std::string::npos);

    bpe.Passagem.BilheteCodigo = "00001";
    EXPECT_EQ(bpe.LerCertificadoPassagem(),
              "-----BEGIN PRIVATE KEY-----\r\nAAAA\r\n-----END PRIVATE KEY-----\r\n");
    for (const char* ruim : {"../00001", "", "000001", "0 1"}) {
        bpe.Passagem.BilheteCodigo = ruim;
        EXPECT_THROW(bpe.LerCertificadoPassagem(), platform::Exception) << ruim;
    }
}

TEST_F(KaBPeServicoTest, TheMirrorIsKeptOnlyUnderAValidKey) {
    Documento();
    bpe.SalvarXML = true;
    ASSERT_TRUE(bpe.Executar());
    EXPECT_TRUE(fs::exists(pasta / "xml bpe" / (bpe.Resposta.ChaveAcesso + "_bp-e.xml")));
}

}  // namespace
