// What a terminal may not do to an ALP over TCP, each refusal beside the flow it must not
// break: moving a paid ALP, its counterpart or its refund to another agency's books is the
// back office's alone (a plain operator is refused, the administrator moves it and back);
// a refund is refused for an ALP already served or of another agency, or recording no
// issuing agency, with nothing written; one not served is refunded.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AlpTeste.h"
#include "alp/uAlpComum.h"
#include "base/uTipo_Sessao.h"
#include "host/uPermissaoUsuario.h"
#include "platform/rpc/Transfer.h"

namespace alptest {
namespace {

// Drives the server over two connections, the base fixture's and Caixa's plain operator, and
// checks each answer together with the rows left in the database. Test data go in directly through
// dados or Sql, the methods under test run by RPC, and SQL reads the outcome back, so a call that
// writes first and refuses afterwards is caught. Most checks are tables of cases walked by a loop,
// with the accepted flow in the same test. AlpPaga leaves the ids of its itinerary and reservation
// in fields that its next call overwrites, so code reading them must run after it. Deletes for
// rows the server may write are queued in Limpeza.
class AlpRecusasTest : public AlpTest {
protected:
    void SetUp() override {
        AlpTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // code below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        // The demo plain operator (no user administration), at the test's agency.
        platform::rpc::Principal caixa = Operador;
        // Only the id and login change; the rest of the principal, copied from Operador, stays the
        // same, so the two connections differ by user alone.
        caixa.Usuario_Id = 3004;
        caixa.Usuario_Login = "operador";
        Conectar(Caixa, caixa);
        // The session sent as a call argument carries Operador's user, not Caixa's: it goes with
        // calls made on the base fixture's connection.
        sessao.Usuario_Id = Operador.Usuario_Id;
        sessao.Seccionamento_Id = agencia;
        sessao.Funcionario_Id = 3001;
    }
    void TearDown() override {
        Caixa.Close();
        AlpTest::TearDown();
    }
    // A confirmed ALP paid in cash, with one itinerary holding one reservation ticket.
    int32_t AlpPaga() {
        // The itinerary's fare and the settlement plan below are both 50.0, so the ALP is paid in
        // full. Each parent row goes in before its links, which need the id it returned.
        const int32_t alp = Alp("Agência", 1);
        itinerario = Itinerario(alp, 50.0);
        // Modelo is padded on the left to ten characters and Serie to five, as in the other
        // tickets inserted here. SitBilh starts as "N"; the refund test expects "C" once the ALP
        // is refunded.
        reserva = dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Modelo", V("   RESERVA")},
                                                   {"Serie", V("    1")}, {"Bilhete", V(dados->Codigo(std::to_string(++n)))},
                                                   {"SitBilh", V("N")}});
        dados->Inserir("VRK.AlpPassagemReserva", {{"MSGPA50_Id", V(reserva)}, {"AlpPassagem_Id", V(itinerario)}});
        const int32_t pa = dados->Inserir("VRK.PlanoAcerto", {{"PlanoPagto_Id", V(10)}, {"Valor", Variant(50.0)}});
        dados->Inserir("VRK.ALPPlanoAcerto", {{"ALP_Id", V(alp)}, {"PlanoAcerto_Id", V(pa)}});
        return alp;
    }
    // Runs on the test's own connection, past the server's checks, to put an ALP in a state the
    // calls would not produce. The text is executed as given, with no parameters.
    void Sql(const std::string& texto) {
        platform::Query q(db.get());
        q.SetSQL(texto);
        q.ExecSQL();
    }

    velumar::test::RpcClient Caixa;
    TSessao sessao;
    // Both describe the ALP of the latest AlpPaga call and are 0 before the first one.
    int32_t itinerario = 0, reserva = 0;
    // Raised before each use by AlpPaga and by the refund test's emitir, so tickets made in one
    // test get different numbers. Each test has a new fixture and starts again from 0.
    int n = 0;
};

TEST_F(AlpRecusasTest, MovingAnAlpToAnotherAgencysBooksIsTheBackOfficesAlone) {
    const int32_t alp = AlpPaga();
    const std::string id = std::to_string(alp);
    // AlpPaga creates neither a counterpart nor a refund, so both are inserted here; the last two
    // methods would otherwise have no row to move.
    dados->Inserir("VRK.AlpContraPartida", {{"Alp_Id", V(alp)}, {"Seccionamento_Id_AgenciaEmitente", V(agencia)}});
    dados->Inserir("VRK.AlpDevolucao", {{"Alp_Id", V(alp)}, {"Seccionamento_Id_AgenciaEmitente", V(agencia)}});
    const struct {
        const char* metodo;
        // Holds a whole SELECT rather than an agency: the same query is read before the calls and
        // after each one.
        std::string agencia;  // the column the method moves
    } casos[] = {
        {"AlterarAgenciaEmitente", "SELECT Seccionamento_Id_AgenciaEmitente FROM VRK.Alp WHERE Id = " + id},
        {"AlterarAgenciaDestino", "SELECT Seccionamento_Id_AgenciaDestino FROM VRK.Alp WHERE Id = " + id},
        {"AlterarAgenciaEmitenteCP", "SELECT Seccionamento_Id_AgenciaEmitente FROM VRK.AlpContraPartida WHERE Alp_Id = " + id},
        {"AlterarAgenciaEmitenteDevolucacao",
         "SELECT Seccionamento_Id_AgenciaEmitente FROM VRK.AlpDevolucao WHERE Alp_Id = " + id},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.metodo);
        // Read from the row instead of assumed to be the test's agency, since the destination
        // column may hold another value.
        const std::string antes = Valor(c.agencia);
        // The plain operator of the ALP's own agency: refused, nothing moved.
        EXPECT_EQ(Erro(Caixa, c.metodo, {alp, 1}), kMsgSomenteAdministrador);
        // The message alone would not show a move made before the refusal, so the column is read
        // again.
        EXPECT_EQ(Valor(c.agencia), antes);
        // The administrator moves it to agency 0001's books and back.
        EXPECT_EQ(Erro(c.metodo, {alp, 1}), "");
        EXPECT_EQ(Valor(c.agencia), "1");
        // stoi throws on text that does not start with a number, so the column must hold an agency
        // id before the move. Going back also leaves the ALP as the next case expects it.
        EXPECT_EQ(Erro(c.metodo, {alp, std::stoi(antes)}), "");
        EXPECT_EQ(Valor(c.agencia), antes);
    }
}

TEST_F(AlpRecusasTest, ARefundIsRefusedForAServedAlpOrOneNotTheAgencysWritingNothing) {
    const std::string prefixo = "Erro ao devolver ALP: ";
    // The messages are compared character for character, including the \r line breaks, so a change
    // of wording on the server must be repeated here.
    const std::string emitida = "Para efetuar a devolução é necessário que\rnão exista passagens vinculadas a esta ALP.";
    const std::string contraPartida = "Não é possivel efetuar a devolução desta ALP.\rA contra paritda ja foi emitida.";
    // Links a new BP-e ticket to the ALP through the itinerario field, not through its argument,
    // so it must run after AlpPaga has made the ALP of the current case.
    auto emitir = [&](int32_t alp, const char* situacao) {
        const int32_t p = dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Modelo", V("       BPE")},
                                                            {"Serie", V("  001")},
                                                            {"Bilhete", V(dados->Codigo(std::to_string(++n)))},
                                                            {"SitBilh", V(situacao)}});
        // Queued before the link is inserted, so the row is covered even if the insert throws.
        Limpeza.push_back("DELETE FROM VRK.AlpPassagemEmitida WHERE MSGPA50_Id = " + std::to_string(p));
        dados->Inserir("VRK.AlpPassagemEmitida", {{"ALPPassagem_Id", V(itinerario)}, {"MSGPA50_Id", V(p)}});
        (void)alp;
    };
    // std::function lets lambdas with and without captures share one table. An empty erro marks a
    // case that must refund, and the loop derives its row checks from that.
    const struct {
        const char* caso;
        std::function<void(int32_t)> preparar;
        std::string erro;  // "" when it refunds
    } casos[] = {
        {"bilhete emitido e válido", [&](int32_t alp) { emitir(alp, "N"); }, prefixo + emitida},
        {"contra partida emitida",
         [&](int32_t alp) { dados->Inserir("VRK.AlpContraPartida", {{"Alp_Id", V(alp)}}); }, prefixo + contraPartida},
        {"ALP de outra agência",
         [&](int32_t alp) {
             // Changed after AlpPaga has built the ALP for the test's agency; 1 is the id of
             // agency 0001.
             Sql("UPDATE VRK.Alp SET Seccionamento_Id_AgenciaEmitente = 1 WHERE Id = " + std::to_string(alp));
         },
         prefixo + kMsgAlpOutroSeccionamento},
        {"ALP sem agência emitente",
         [&](int32_t alp) {
             // NULL is a case of its own because in SQL it compares neither equal nor different to
             // an agency; it must end in the same refusal as a foreign one.
             Sql("UPDATE VRK.Alp SET Seccionamento_Id_AgenciaEmitente = NULL WHERE Id = " + std::to_string(alp));
         },
         prefixo + kMsgAlpOutroSeccionamento},
        // The flows it must not break: an issued ticket since cancelled no longer serves
        // the ALP, and an ALP never served is refunded.
        {"bilhete emitido e cancelado", [&](int32_t alp) { emitir(alp, "C"); }, ""},
        {"ALP não atendida", [](int32_t) {}, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // A new ALP for each case, so a refund or ticket from one cannot change the answer of the
        // next.
        const int32_t alp = AlpPaga();
        c.preparar(alp);
        const std::string erro =
            Erro("InserirAlpDevolucao", {platform::rpc::TransferToJson(sessao), alp, "1", "Desistência",
                                         "2026-12-14T00:00:00.000", "2026-12-14T10:30:00.000", false});
        EXPECT_EQ(erro, c.erro);
        // Example: "contra partida emitida" has an error text, so 0 refund rows and a reservation
        // still "N" are expected; "ALP não atendida" has none, so 1 row and "C".
        const bool devolvida = c.erro.empty();
        EXPECT_EQ(Contar("VRK.AlpDevolucao WHERE Alp_Id = " + std::to_string(alp)), devolvida ? 1 : 0);
        // Reads the reservation made by AlpPaga, not the ticket made by emitir, so the "C" in the
        // cancelled-ticket case comes from the refund itself.
        EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(reserva)), devolvida ? "C" : "N");
    }
}

// Rows added under an ALP or one of its itineraries need one that exists and is the
// agency's: written ahead for an id not yet used they would be inherited by the ALP that
// takes it (its customer shown the link of another operator). Each refusal writes nothing;
// the agency's own ALP beside them takes every row.
TEST_F(AlpRecusasTest, RowsUnderAnAlpNeedOneThatExistsAndIsTheAgencys) {
    // An id no ALP has: a highest id of 64003 gives 164003, and an empty table gives 100000. The
    // gap leaves room for rows inserted while the test runs.
    const int32_t alpLivre = std::stoi(Valor("SELECT IFNULL(MAX(Id), 0) + 100000 FROM VRK.Alp"));
    const int32_t itinerarioLivre = std::stoi(Valor("SELECT IFNULL(MAX(Id), 0) + 100000 FROM VRK.AlpPassagem"));
    // These must exist in the seed; if they were missing, the answer would be "not found" instead
    // of the other-agency refusal.
    const int32_t alheia = 64003, itinerarioAlheio = 64001;  // the seed's, of another agency
    // Builds the one-row packet GravarAlpPagamentoLink receives. Each call makes its own short
    // link and queues the delete by it, so even a row written by a call that should be refused is
    // removed.
    auto link = [&](int32_t alp) {
        auto campo = [](const char* nome, platform::FieldType tipo, int tamanho = 0) {
            platform::PacketField f;
            f.Name = nome;
            f.Type = tipo;
            f.Size = tamanho;
            return f;
        };
        platform::DataPacket p({campo("ALP_Id", platform::FieldType::Integer), campo("LinkCurto", platform::FieldType::Memo),
                                campo("Link", platform::FieldType::Memo),
                                campo("DataHoraCriacao", platform::FieldType::DateTime),
                                campo("DataHoraExpiracao", platform::FieldType::DateTime),
                                campo("CodigoEstabelecimento", platform::FieldType::String, 50)});
        const std::string curto = "https://l.ex/" + dados->Codigo("K");
        Limpeza.push_back("DELETE FROM VRK.AlpPagamentoLink WHERE LinkCurto = '" + curto + "'");
        // Values go by position and must follow the order of the fields declared above; the two
        // nulls are the creation and expiry times.
        p.AppendRow({Variant(int64_t(alp)), Variant(curto), Variant("https://operador.ex/fora"), Variant::Null(),
                     Variant::Null(), Variant("EST-9")});
        return json::value(json::object{{"packet", p.ToXml()}});
    };
    // The packet carries only the name; the itinerary travels as a separate argument, so one
    // builder serves the refused and the accepted calls.
    auto passageiros = [&]() {
        platform::DataPacket p({[] {
                                    platform::PacketField f;
                                    f.Name = "Nome";
                                    f.Size = 100;
                                    return f;
                                }()});
        p.AppendRow({Variant("Intrusa")});
        return json::value(json::object{{"packet", p.ToXml()}});
    };
    // Each IN list pairs the unused id with the other agency's, so one count covers both kinds of
    // refusal.
    const std::string livres = std::to_string(alpLivre) + ", " + std::to_string(alheia);
    const std::string itinerarios = std::to_string(itinerarioLivre) + ", " + std::to_string(itinerarioAlheio);
    // Joins five counts into one text, so a single comparison covers five tables. COUNT is never
    // NULL, so CONCAT_WS, which skips NULLs, keeps all five positions.
    const std::string retrato =
        "SELECT CONCAT_WS('|', (SELECT COUNT(*) FROM VRK.AlpPagamentoLink WHERE Alp_Id IN (" + livres +
        ")), (SELECT COUNT(*) FROM VRK.AlpTransacao WHERE ALP_Id IN (" + livres +
        ")), (SELECT COUNT(*) FROM VRK.AlpPassagemAdicional WHERE AlpPassagem_Id IN (" + itinerarios +
        ")), (SELECT COUNT(*) FROM VRK.AlpPassagemDesconto WHERE AlpPassagem_Id IN (" + itinerarios +
        ")), (SELECT COUNT(*) FROM VRK.AlpPassagemPassageiro WHERE AlpPassagem_Id IN (" + itinerarios + ")))";
    // Kept as a baseline rather than expected to be zeros, because the seed's ALP and itinerary
    // may already have rows.
    const std::string antes = Valor(retrato);

    const std::string alpNaoEncontrada = "ALP " + std::to_string(alpLivre) + " não encontrada.";
    const std::string itinerarioNaoEncontrado =
        "Itinerário " + std::to_string(itinerarioLivre) + " da ALP não encontrado.";
    const std::string vendaAlheia = "Operação recusada: a venda pertence a outro seccionamento.";
    const struct {
        const char* ataque;
        const char* metodo;
        json::array args;
        std::string erro;
    } casos[] = {
        {"link para ALP ainda não usada", "GravarAlpPagamentoLink", {link(alpLivre)}, alpNaoEncontrada},
        {"link para ALP de outra agência", "GravarAlpPagamentoLink", {link(alheia)}, kMsgAlpOutroSeccionamento},
        {"transação para ALP ainda não usada", "InserirAlpTransacao", {alpLivre, "APA", "x", "4111111111111111"},
         alpNaoEncontrada},
        {"transação para ALP de outra agência", "InserirAlpTransacao", {alheia, "APA", "x", "4111111111111111"},
         kMsgAlpOutroSeccionamento},
        {"adicional em itinerário ainda não usado", "InserirAdicionais", {itinerarioLivre, 4, 1.0},
         itinerarioNaoEncontrado},
        {"adicional em itinerário de outra agência", "InserirAdicionais", {itinerarioAlheio, 4, 1.0}, vendaAlheia},
        {"desconto em itinerário ainda não usado", "InserirDescontos", {itinerarioLivre, "Efetivo", "Cheia", 50.0},
         itinerarioNaoEncontrado},
        {"desconto em itinerário de outra agência", "InserirDescontos", {itinerarioAlheio, "Efetivo", "Cheia", 50.0},
         vendaAlheia},
        {"passageiro em itinerário ainda não usado", "InserirPassageirosAlp",
         {passageiros(), itinerarioLivre, "Televenda"}, itinerarioNaoEncontrado},
        {"passageiro em itinerário de outra agência", "InserirPassageirosAlp",
         {passageiros(), itinerarioAlheio, "Televenda"}, vendaAlheia},
    };
    // All the calls go through the plain operator. The case name labels a wrong message only; the
    // count check that follows covers them together and does not say which call wrote.
    for (const auto& c : casos) EXPECT_EQ(Erro(Caixa, c.metodo, c.args), c.erro) << c.ataque;
    EXPECT_EQ(Valor(retrato), antes);

    // The flows beside them: the agency's own ALP and itinerary take each row.
    const int32_t alp = Alp("Televenda");
    const int32_t i = Itinerario(alp, 80.0);
    // The same five methods and the same connection as the refusals, so only the ownership and
    // existence of the target differ.
    for (const auto& [metodo, args] : std::vector<std::pair<const char*, json::array>>{
             {"GravarAlpPagamentoLink", {link(alp)}},
             {"InserirAlpTransacao", {alp, "NVO", "Nova", "4111111111111111"}},
             {"InserirAdicionais", {i, 4, 1.0}},
             {"InserirDescontos", {i, "Efetivo", "Cheia", 3.0}},
             {"InserirPassageirosAlp", {passageiros(), i, "Televenda"}}})
        EXPECT_EQ(Erro(Caixa, metodo, args), "") << metodo;
    const std::string a = std::to_string(alp), it = std::to_string(i);
    // One call each must leave exactly one row. GROUP_CONCAT gives NULL when there is no passenger
    // and CONCAT_WS drops it, so a missing passenger would read "1|1|1|1".
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', (SELECT COUNT(*) FROM VRK.AlpPagamentoLink WHERE Alp_Id = " + a +
                    "), (SELECT COUNT(*) FROM VRK.AlpTransacao WHERE ALP_Id = " + a +
                    "), (SELECT COUNT(*) FROM VRK.AlpPassagemAdicional WHERE AlpPassagem_Id = " + it +
                    "), (SELECT COUNT(*) FROM VRK.AlpPassagemDesconto WHERE AlpPassagem_Id = " + it +
                    "), (SELECT GROUP_CONCAT(Nome) FROM VRK.AlpPassagemPassageiro WHERE AlpPassagem_Id = " + it + "))"),
              "1|1|1|1|Intrusa");
}

// Nor is an ALP refunded, contested, given its counterpart or a confirmation history line,
// nor an itinerary given an issued ticket, ahead of the row: the ALP that later took the id
// would be born refunded or served. Each refusal writes nothing.
TEST_F(AlpRecusasTest, RefundsCounterpartsAndTicketsNeedTheirAlpToExist) {
    const int32_t alpLivre = std::stoi(Valor("SELECT IFNULL(MAX(Id), 0) + 100000 FROM VRK.Alp"));
    const int32_t itinerarioLivre = std::stoi(Valor("SELECT IFNULL(MAX(Id), 0) + 100000 FROM VRK.AlpPassagem"));
    const int32_t passagemLivre = std::stoi(Valor("SELECT IFNULL(MAX(Id), 0) + 100000 FROM DaROD.MSGPA50"));
    const std::string a = std::to_string(alpLivre);
    // No row is expected under this id; the deletes are there so that a failing run does not leave
    // rows waiting for a later ALP.
    for (const char* t : {"AlpDevolucao", "AlpContraPartida", "ALPContestada"})
        Limpeza.push_back(std::string("DELETE FROM VRK.") + t + " WHERE Alp_Id = " + a);
    Limpeza.push_back("DELETE FROM Historico.Historico WHERE Entidade = 'ALP' AND Chave = " + a);
    Limpeza.push_back("DELETE FROM VRK.AlpPassagemEmitida WHERE ALPPassagem_Id = " + std::to_string(itinerarioLivre));
    // A ticket of the agency and an itinerary of its own ALP, for the ids that do exist.
    const int32_t alp = Alp("Agência", 1);
    // Hides the fixture's field of the same name, which stays 0 here because AlpPaga is not
    // called.
    const int32_t itinerario = Itinerario(alp, 40.0);
    const int32_t passagem = dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Modelo", V("       BPE")},
                                                               {"Serie", V("  001")}, {"Bilhete", V(dados->Codigo("M"))},
                                                               {"SitBilh", V("N")}, {"CodAgExt", V(agenciaCodigo)}});
    // This link is written by the server in the accepted flow, so the test queues its removal by
    // ticket id.
    Limpeza.push_back("DELETE FROM VRK.AlpPassagemEmitida WHERE MSGPA50_Id = " + std::to_string(passagem));
    // The last count looks for a link from either side, by the unused itinerary or by either
    // ticket, because each manual-ticket case has only one wrong id.
    const std::string retrato =
        "SELECT CONCAT_WS('|', (SELECT COUNT(*) FROM VRK.AlpDevolucao WHERE Alp_Id = " + a +
        "), (SELECT COUNT(*) FROM VRK.AlpContraPartida WHERE Alp_Id = " + a +
        "), (SELECT COUNT(*) FROM VRK.ALPContestada WHERE Alp_Id = " + a +
        "), (SELECT COUNT(*) FROM Historico.Historico WHERE Entidade = 'ALP' AND Chave = " + a +
        "), (SELECT COUNT(*) FROM VRK.AlpPassagemEmitida WHERE ALPPassagem_Id = " + std::to_string(itinerarioLivre) +
        " OR MSGPA50_Id IN (" + std::to_string(passagem) + ", " + std::to_string(passagemLivre) + ")))";
    // The ids are unused, so zeros are required from the start; a leftover row under one of them
    // shows up here and not as a fault of the calls.
    EXPECT_EQ(Valor(retrato), "0|0|0|0|0");

    // A copy, so the fields added for the contest call do not reach the other cases, which send
    // sessao.
    TSessao contestante = sessao;
    contestante.Usuario_Login = "admin";
    contestante.Seccionamento_Codigo = agenciaCodigo;
    contestante.Funcionario_CodigoSAT = "3001";
    const std::string naoEncontrada = "ALP " + a + " não encontrada.";
    // InserirPassagemManual appears twice, once with an unused itinerary and once with an unused
    // ticket, so each check is proved separately. Some methods put their own prefix before the
    // not-found text.
    const struct {
        const char* metodo;
        json::array args;
        std::string erro;
    } casos[] = {
        {"InserirAlpDevolucao",
         {platform::rpc::TransferToJson(sessao), alpLivre, "1", "Desistência", "2026-12-14T00:00:00.000",
          "2026-12-14T10:30:00.000", false},
         "Erro ao devolver ALP: " + naoEncontrada},
        {"DevolucaoALPPorCancelamentoTEF", {alpLivre, 555, Operador.Usuario_Id, 3001, agencia, "COMPROVANTE", "x"},
         naoEncontrada},
        {"DevolucaoPosterior", {alpLivre, Operador.Usuario_Id, 3001, agencia, "Desistiu", "2026-12-14T10:30:00.000"},
         naoEncontrada},
        {"ALPContestarCompra", {false, alpLivre, "Não reconhece", platform::rpc::TransferToJson(contestante)},
         "Erro ao contestar ALP " + naoEncontrada},
        {"GerarContraPartida",
         {alpLivre, 3001, agencia, Operador.Usuario_Id, true, "2026-12-14T10:30:00.000",
          platform::rpc::TransferToJson(TImpressoPersistent{})},
         naoEncontrada},
        {"ALPConfirmarVoltarPendente", {true, alpLivre, platform::rpc::TransferToJson(sessao)}, naoEncontrada},
        {"InserirPassagemManual", {itinerarioLivre, passagem},
         "Itinerário " + std::to_string(itinerarioLivre) + " da ALP não encontrado."},
        {"InserirPassagemManual", {itinerario, passagemLivre},
         "Passagem " + std::to_string(passagemLivre) + " não encontrada."},
    };
    for (const auto& c : casos) EXPECT_EQ(Erro(c.metodo, c.args), c.erro) << c.metodo;
    EXPECT_EQ(Valor(retrato), "0|0|0|0|0");

    // Beside them: the agency's own ALP records its confirmation and takes the ticket.
    Limpeza.push_back("DELETE FROM Historico.Historico WHERE Entidade = 'ALP' AND Chave = " + std::to_string(alp));
    EXPECT_TRUE(Chamar("ALPConfirmarVoltarPendente", {true, alp, platform::rpc::TransferToJson(sessao)}).as_bool());
    Chamar("InserirPassagemManual", {itinerario, passagem});
    // CONCAT is NULL if either part is, so a missing ticket link cannot pass as "1/". A second
    // link for the ticket would make the scalar subquery fail.
    EXPECT_EQ(Valor("SELECT CONCAT((SELECT COUNT(*) FROM Historico.Historico WHERE Entidade = 'ALP' AND Chave = " +
                    std::to_string(alp) + "), '/', (SELECT ALPPassagem_Id FROM VRK.AlpPassagemEmitida WHERE "
                    "MSGPA50_Id = " + std::to_string(passagem) + "))"),
              "1/" + std::to_string(itinerario));
}

}  // namespace
}  // namespace alptest
