// Refunds over TCP: the amount refunded through the card programme (cash, debit and PIX,
// less the expense, never below zero), one refund row however often or by how many
// terminals it is asked, the tickets that block a refund, the refund after a cancelled
// card transaction and the later refund of a phone sale.
#include <string>
#include <thread>

#include "AlpTeste.h"
#include "base/uTipo_Sessao.h"
#include "platform/rpc/Transfer.h"

namespace alptest {
namespace {

// Tests the refund, counterpart and contest methods by writing an ALP straight into the database,
// calling the server as the PDV would, and reading the resulting rows back with SQL. AlpPaga
// builds the paid ALP and keeps its ticket id in reserva, Devolver asks for the refund, and Cartao
// sums up what reached the card programme. Each AlpPaga call with a reservation overwrites
// reserva, so a check on a ticket must come before the next such ALP is built. Rows written by the
// server are registered in Limpeza as DELETE statements.
class AlpDevolucaoTest : public AlpTest {
protected:
    void SetUp() override {
        AlpTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // lines below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        dados->Inserir("VRK.SeccionamentoCartaoKacard", {{"Seccionamento_Id", V(agencia)}, {"Ativo", V(1)}});
        // These ids match the connected operator and the test agency. The refusal tests copy this
        // session and change one id at a time.
        sessao.Usuario_Id = Operador.Usuario_Id;
        sessao.Seccionamento_Id = agencia;
        sessao.Funcionario_Id = 3001;
    }
    // An ALP with one reservation ticket, paid by the plans given (plan id, amount).
    int32_t AlpPaga(const std::vector<std::pair<int, double>>& planos, bool comReserva = true) {
        const int32_t alp = Alp("Agência", 1);
        // The server writes these rows during the call, so the test has no ids for them and
        // deletes them by ALP.
        Limpeza.push_back("DELETE FROM VRK.VendaTransacaoCartao WHERE ALP_Id = " + std::to_string(alp));
        const int32_t it = Itinerario(alp, 50.0);
        if (comReserva) {
            // The counter n gives each reservation of a test its own ticket number. The ticket
            // starts as "N"; a refund moves it to "C" or "D", depending on the method called.
            reserva = dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Modelo", V("   RESERVA")},
                                                       {"Serie", V("    1")},
                                                       {"Bilhete", V(dados->Codigo(std::to_string(++n)))},
                                                       {"SitBilh", V("N")}});
            dados->Inserir("VRK.AlpPassagemReserva", {{"MSGPA50_Id", V(reserva)}, {"AlpPassagem_Id", V(it)}});
        }
        // Each plan amount becomes its own PlanoAcerto row linked to the ALP, so one ALP can mix
        // plans, such as 20 on plan 15, 10 on plan 39 and 70 on plan 14.
        for (const auto& [plano, valor] : planos) {
            const int32_t pa = dados->Inserir("VRK.PlanoAcerto", {{"PlanoPagto_Id", V(plano)}, {"Valor", Variant(valor)}});
            dados->Inserir("VRK.ALPPlanoAcerto", {{"ALP_Id", V(alp)}, {"PlanoAcerto_Id", V(pa)}});
        }
        return alp;
    }
    // The boolean result is true for the call that records the refund and false when the ALP
    // already has one. The despesa flag says whether the expense is kept back.
    json::value Devolver(int32_t alp, bool despesa) {
        return Chamar("InserirAlpDevolucao", {platform::rpc::TransferToJson(sessao), alp, "1", "Desistência",
                                              "2026-12-14T00:00:00.000", "2026-12-14T10:30:00.000", despesa});
    }
    // Gives "count/sum". SUM over no rows is NULL and would turn the whole CONCAT into NULL, hence
    // the "-". This keeps "0/-" (no row) apart from "1/0.00" (a row worth nothing).
    std::string Cartao(int32_t alp) {
        return Valor("SELECT CONCAT(COUNT(*), '/', IFNULL(CAST(SUM(Valor) AS DECIMAL(12,2)), '-')) FROM "
                     "VRK.VendaTransacaoCartao WHERE Tipo = 'Devolução' AND ALP_Id = " + std::to_string(alp));
    }

    TSessao sessao;
    // Id of the ticket made by the latest AlpPaga with a reservation; a call without one leaves
    // the earlier id in place.
    int32_t reserva = 0;
    int n = 0;
};

TEST_F(AlpDevolucaoTest, AmountRefundedThroughTheCardProgramme) {
    struct Caso {
        const char* caso;
        std::vector<std::pair<int, double>> planos;
        bool despesa;
        bool comReserva;
        std::string cartao;
    } casos[] = {
        {"dinheiro com despesa", {{10, 50.0}}, true, true, "1/48.00"},
        {"dinheiro sem despesa", {{10, 50.0}}, false, true, "1/50.00"},
        {"débito, PIX e crédito", {{15, 20.0}, {39, 10.0}, {14, 70.0}}, false, true, "1/30.00"},
        {"só crédito", {{14, 70.0}}, true, true, "1/0.00"},
        {"despesa maior que o pago", {{10, 1.0}}, true, true, "1/0.00"},
        {"sem reserva", {{10, 50.0}}, true, false, "0/-"},
    };
    for (const auto& c : casos) {
        const int32_t alp = AlpPaga(c.planos, c.comReserva);
        EXPECT_TRUE(Devolver(alp, c.despesa).as_bool()) << c.caso;
        EXPECT_EQ(Cartao(alp), c.cartao) << c.caso;
        // The refund row is expected in every case, even where no card row is, and must keep the
        // expense flag exactly as it was asked.
        EXPECT_EQ(Contar("VRK.AlpDevolucao WHERE Situacao = 1 AND CobrarValorDespesa = " +
                         std::string(c.despesa ? "1" : "0") + " AND Alp_Id = " + std::to_string(alp)),
                  1)
            << c.caso;
        // Without a reservation, reserva still points at the previous case's ticket, which is
        // already "C", so the check would say nothing about this ALP.
        if (c.comReserva) EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(reserva)), "C");
    }
}

TEST_F(AlpDevolucaoTest, OneRefundRowWhoeverAsksAndHowOften) {
    const int32_t alp = AlpPaga({{10, 50.0}});
    // A second logged-in connection lets both requests be under way at the same time.
    velumar::test::RpcClient outro;
    Conectar(outro, Operador);
    json::array args = {platform::rpc::TransferToJson(sessao), alp, "1", "Desistência", "2026-12-14T00:00:00.000",
                        "2026-12-14T10:30:00.000", true};
    json::value r1, r2;
    // Each thread writes only its own result and both are read after the joins, so no lock is
    // needed; args is only read.
    std::thread t1([&] { r1 = Pdv.Call(Classe, "InserirAlpDevolucao", args).Result; });
    std::thread t2([&] { r2 = outro.Call(Classe, "InserirAlpDevolucao", args).Result; });
    t1.join();
    t2.join();
    outro.Close();
    // Different booleans mean that exactly one of the two calls recorded the refund, whichever
    // came first.
    EXPECT_NE(r1.as_bool(), r2.as_bool());
    EXPECT_FALSE(Devolver(alp, true).as_bool());
    EXPECT_EQ(Contar("VRK.AlpDevolucao WHERE Alp_Id = " + std::to_string(alp)), 1);
    EXPECT_EQ(Cartao(alp), "1/48.00");

    // Another user's session is refused before anything is written.
    const int32_t outra = AlpPaga({{10, 50.0}});
    TSessao alheia = sessao;
    alheia.Usuario_Id = 1;
    EXPECT_NE(Erro("InserirAlpDevolucao", {platform::rpc::TransferToJson(alheia), outra, "1", "x",
                                           "2026-12-14T00:00:00.000", "2026-12-14T10:30:00.000", true}),
              "");
    // Starting again from the good session leaves the employee id as the only wrong field, so the
    // exact message belongs to that check.
    alheia = sessao;
    alheia.Funcionario_Id = 1;
    EXPECT_EQ(Erro("InserirAlpDevolucao", {platform::rpc::TransferToJson(alheia), outra, "1", "x",
                                           "2026-12-14T00:00:00.000", "2026-12-14T10:30:00.000", true}),
              "Operação recusada: o agente emitente não é o usuário da sessão.");
    EXPECT_EQ(Contar("VRK.AlpDevolucao WHERE Alp_Id = " + std::to_string(outra)), 0);
    // The second AlpPaga replaced reserva, so this reads the ticket of the refused ALP, which must
    // still be "N".
    EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(reserva)), "N");
}

// Walks one ALP through the two obstacles in turn, an issued ticket and then a counterpart, and
// refunds it once both are out of the way.
TEST_F(AlpDevolucaoTest, LaterRefundsAndWhatBlocksThem) {
    // Both messages are compared character for character, including the carriage return and the
    // spelling.
    const std::string emitida = "Para efetuar a devolução é necessário que\rnão exista passagens vinculadas a esta ALP.";
    const std::string contraPartida = "Não é possivel efetuar a devolução desta ALP.\rA contra paritda ja foi emitida.";
    const int32_t alp = AlpPaga({{10, 50.0}});
    // AlpPaga does not return the itinerary's id; the ALP has just one, so MIN finds it.
    const int32_t it = std::stoi(Valor("SELECT MIN(Id) FROM VRK.AlpPassagem WHERE Alp_Id = " + std::to_string(alp)));
    const int32_t passagem = dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Modelo", V("       BPE")},
                                                               {"Serie", V("  001")},
                                                               {"Bilhete", V(dados->Codigo("T"))}, {"SitBilh", V("N")}});
    Limpeza.push_back("DELETE FROM VRK.AlpPassagemEmitida WHERE MSGPA50_Id = " + std::to_string(passagem));
    dados->Inserir("VRK.AlpPassagemEmitida", {{"ALPPassagem_Id", V(it)}, {"MSGPA50_Id", V(passagem)}});
    // The code "77" plus the ALP id is unique to this ALP and must come back below as the refund's
    // CodigoDevolucao.
    const int32_t tef = dados->Inserir("VRK.AcertoTEF", {{"Codigo", V("77" + std::to_string(alp))}, {"Valor", Variant(50.0)}});
    dados->Inserir("VRK.AlpAcertoTEF", {{"ALP_Id", V(alp)}, {"AcertoTEF_Id", V(tef)}});
    // The order is ALP, user, employee, agency, reason and time. Index 2, the employee, is the one
    // replaced at the end of the test.
    json::array args = {alp, Operador.Usuario_Id, 3001, agencia, "Cliente desistiu", "2026-12-14T10:30:00.000"};

    // The check made beforehand and the refund itself must refuse with the same text.
    EXPECT_EQ(Erro("ValidarAntesDevolucao", {alp}), emitida);
    EXPECT_EQ(Erro("DevolucaoPosterior", args), emitida);
    // A cancelled ticket no longer blocks; a counterpart does.
    platform::Query q(db.get());
    q.SetSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'C' WHERE Id = " + std::to_string(passagem));
    q.ExecSQL();
    const int32_t cp = dados->Inserir("VRK.AlpContraPartida", {{"Alp_Id", V(alp)}});
    EXPECT_EQ(Erro("DevolucaoPosterior", args), contraPartida);
    q.SetSQL("DELETE FROM VRK.AlpContraPartida WHERE Id = " + std::to_string(cp));
    q.ExecSQL();

    // The second call is accepted without an error, so only the row count below shows that it
    // added nothing.
    EXPECT_EQ(Erro("DevolucaoPosterior", args), "");
    EXPECT_EQ(Erro("DevolucaoPosterior", args), "");
    EXPECT_EQ(Valor("SELECT CONCAT(COUNT(*), '/', MIN(CodigoDevolucao), '/', MIN(Obs)) FROM VRK.AlpDevolucao "
                    "WHERE Alp_Id = " + std::to_string(alp)),
              "1/77" + std::to_string(alp) + "/Cliente desistiu");
    // Another agent's id is refused.
    json::array alheio = args;
    // A repeat with the right employee has just been accepted silently, so an error here can only
    // come from the changed id.
    alheio[2] = 1;
    EXPECT_NE(Erro("DevolucaoPosterior", alheio), "");
}

// This route records the transaction id, receipt and reason it is given. It must cope with being
// told twice and with a later request at the agency.
TEST_F(AlpDevolucaoTest, RefundAfterACancelledCardTransaction) {
    const int32_t alp = AlpPaga({{14, 70.0}});
    Chamar("DevolucaoALPPorCancelamentoTEF", {alp, 555, Operador.Usuario_Id, 3001, agencia, "COMPROVANTE", "Cancelada"});
    EXPECT_EQ(Valor("SELECT CONCAT(AcertoTEF_Id, '/', ComprovanteTEF, '/', Obs, '/', Usuario_Id) FROM VRK.AlpDevolucao "
                    "WHERE Alp_Id = " + std::to_string(alp)),
              "555/COMPROVANTE/Cancelada/" + std::to_string(Operador.Usuario_Id));
    // "D" differs from the "C" that InserirAlpDevolucao sets, so the same check further down would
    // reveal a ticket touched by the later request.
    EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(reserva)), "D");
    // The cancellation told twice: the ALP is refunded once.
    Chamar("DevolucaoALPPorCancelamentoTEF", {alp, 555, Operador.Usuario_Id, 3001, agencia, "COMPROVANTE", "Cancelada"});
    EXPECT_EQ(Contar("VRK.AlpDevolucao WHERE Alp_Id = " + std::to_string(alp)), 1);
    // Asked again at the agency: the ALP is refunded already, so nothing is written and
    // its ticket keeps the state the cancellation gave it.
    EXPECT_FALSE(Devolver(alp, false).as_bool());
    EXPECT_EQ(Contar("VRK.AlpDevolucao WHERE Alp_Id = " + std::to_string(alp)), 1);
    EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(reserva)), "D");
    // A normal refund of an ALP paid only on plan 14 leaves "1/0.00", so "0/-" shows that the
    // repeated request stopped before the card step.
    EXPECT_EQ(Cartao(alp), "0/-");
    // History lines are found by company code and ticket number. One line is expected although the
    // cancellation was reported twice.
    EXPECT_EQ(Contar("DaROD.MSATA63 H JOIN DaROD.MSGPA50 P ON P.Bilhete = H.cBilhet AND P.Codigo = H.cCodigo WHERE "
                     "P.Id = " + std::to_string(reserva) + " AND H.mOp LIKE '%Cancelamento de transação TEF ( ALP )%'"),
              1);
    // The ticket number is read now and stored as text, so the deletion does not need the ticket
    // row to exist later.
    Limpeza.push_back("DELETE H FROM DaROD.MSATA63 H WHERE H.cCodigo = '00001' AND H.cBilhet = '" +
                      Valor("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(reserva)) + "'");
    // Another agency's id is refused before any write.
    const int32_t outra = AlpPaga({{14, 70.0}});
    EXPECT_NE(Erro("DevolucaoALPPorCancelamentoTEF", {outra, 556, Operador.Usuario_Id, 3001, 1, "C", "x"}), "");
    EXPECT_EQ(Contar("VRK.AlpDevolucao WHERE Alp_Id = " + std::to_string(outra)), 0);
}

// The counterpart of a served ALP: refused while a seat is pending; then once, with the
// money amount less the expense credited to the destination agency's card programme, the
// reservations released and a history line on their tickets; again, nothing.
TEST_F(AlpDevolucaoTest, CounterpartOnce) {
    // Gives the ALP a destination agency, an amount in money and an expense of 2. An amount of 30
    // should therefore credit 30 - 2 = 28.
    auto alpServida = [&](double dinheiro) {
        const int32_t alp = AlpPaga({{10, dinheiro}});
        platform::Query q(db.get());
        q.SetSQL("UPDATE VRK.Alp SET Seccionamento_Id_AgenciaDestino = " + std::to_string(agencia) +
                 ", ValorDinheiro = " + std::to_string(dinheiro) + ", ValorDespesa = 2 WHERE Id = " +
                 std::to_string(alp));
        q.ExecSQL();
        // Finds its rows through AlpContraPartida, so it has to run while those rows still exist.
        Limpeza.push_back("DELETE M FROM VRK.AlpContraPartidaManual M JOIN VRK.AlpContraPartida C ON C.Id = "
                          "M.AlpContraPartida_Id WHERE C.Alp_Id = " + std::to_string(alp));
        Limpeza.push_back("DELETE FROM VRK.AlpContraPartida WHERE Alp_Id = " + std::to_string(alp));
        return alp;
    };
    // An empty text means that the call was accepted, which includes a repeat that writes nothing.
    auto gerar = [&](int32_t alp) {
        return Erro("GerarContraPartida", {alp, 3001, agencia, Operador.Usuario_Id, true, "2026-12-14T10:30:00.000",
                                           platform::rpc::TransferToJson(TImpressoPersistent{})});
    };
    const int32_t alp = alpServida(30.0);
    // Kept in a variable because a later alpServida call replaces reserva.
    const std::string bilhete = Valor("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(reserva));
    Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '" + bilhete + "'");
    EXPECT_EQ(gerar(alp), "Existem itinerários pendentes nesta ALP.");
    EXPECT_EQ(Contar("VRK.AlpContraPartida WHERE Alp_Id = " + std::to_string(alp)), 0);

    platform::Query q(db.get());
    // A quantity of zero leaves no seat pending, which removes the reason for the refusal above.
    q.SetSQL("UPDATE VRK.AlpPassagem SET Quantidade = 0 WHERE Alp_Id = " + std::to_string(alp));
    q.ExecSQL();
    velumar::test::RpcClient outro;
    Conectar(outro, Operador);
    std::string e1, e2;
    json::array args = {alp, 3001, agencia, Operador.Usuario_Id, true, "2026-12-14T10:30:00.000",
                        platform::rpc::TransferToJson(TImpressoPersistent{})};
    std::thread t1([&] { e1 = Erro(Pdv, "GerarContraPartida", args); });
    std::thread t2([&] { e2 = Erro(outro, "GerarContraPartida", args); });
    t1.join();
    t2.join();
    outro.Close();
    // Both rivals must be accepted. The loser gets no error, so the single row and single credit
    // below are what prove that only one did the work.
    EXPECT_EQ(e1 + e2, "");
    EXPECT_EQ(gerar(alp), "");
    EXPECT_EQ(Valor("SELECT CONCAT(COUNT(*), '/', MIN(Informatizada)) FROM VRK.AlpContraPartida WHERE Alp_Id = " +
                    std::to_string(alp)),
              "1/1");
    // The request asked for a computerised counterpart, so no manual detail row may be attached to
    // it.
    EXPECT_EQ(Contar("VRK.AlpContraPartidaManual M JOIN VRK.AlpContraPartida C ON C.Id = M.AlpContraPartida_Id "
                     "WHERE C.Alp_Id = " + std::to_string(alp)),
              0);
    EXPECT_EQ(Cartao(alp), "1/28.00");
    EXPECT_EQ(Contar("VRK.AlpPassagemReserva R JOIN VRK.AlpPassagem P ON P.Id = R.AlpPassagem_Id WHERE P.Alp_Id = " +
                     std::to_string(alp)),
              0);
    EXPECT_EQ(Contar("DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '" + bilhete +
                     "' AND mOp LIKE '%Contra partida ALP ID " + std::to_string(alp) + "%Informatizada%'"),
              1);

    // Nothing paid in money: no card-programme row.
    const int32_t semDinheiro = alpServida(0.0);
    q.SetSQL("UPDATE VRK.AlpPassagem SET Quantidade = 0 WHERE Alp_Id = " + std::to_string(semDinheiro));
    q.ExecSQL();
    EXPECT_EQ(gerar(semDinheiro), "");
    // The amount less the expense would be negative here. Unlike the refund, which writes a row of
    // 0.00, the counterpart writes no row at all.
    EXPECT_EQ(Cartao(semDinheiro), "0/-");
    Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '" +
                      Valor("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(reserva)) + "'");
}

// A contest cancels the reservations still valid (a substituted one stays), marks the ALP
// and records who contested and why; another user's session changes nothing.
TEST_F(AlpDevolucaoTest, ContestCancelsOnlyValidReservations) {
    const int32_t alp = AlpPaga({{10, 50.0}});
    const int32_t valida = reserva;
    // A second reservation on the same itinerary, in state "S", which the contest must leave
    // alone.
    const int32_t substituida = dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Modelo", V("   RESERVA")},
                                                                 {"Serie", V("    1")},
                                                                 {"Bilhete", V(dados->Codigo(std::to_string(++n)))},
                                                                 {"SitBilh", V("S")}});
    dados->Inserir("VRK.AlpPassagemReserva",
                   {{"MSGPA50_Id", V(substituida)},
                    {"AlpPassagem_Id", V(std::stoi(Valor("SELECT MIN(Id) FROM VRK.AlpPassagem WHERE Alp_Id = " +
                                                         std::to_string(alp))))}});
    Limpeza.push_back("DELETE FROM VRK.ALPContestada WHERE ALP_Id = " + std::to_string(alp));
    Limpeza.push_back("DELETE FROM Historico.Historico WHERE Entidade = 'ALP' AND Chave = " + std::to_string(alp));
    Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '" +
                      Valor("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(valida)) + "'");
    TSessao contestante = sessao;
    // The contest also gets the login, agency code and employee code, which the fixture's session
    // leaves unset.
    contestante.Usuario_Login = "admin";
    contestante.Seccionamento_Codigo = agenciaCodigo;
    contestante.Funcionario_CodigoSAT = "3001";
    auto contestar = [&](const TSessao& s) {
        return Erro("ALPContestarCompra", {false, alp, "Não reconhece a compra", platform::rpc::TransferToJson(s)});
    };
    // Joins four facts into one text: valid ticket, substituted ticket, contested mark and number
    // of contest rows. A good contest turns "N/S/0/0" into "C/S/1/1". CONCAT_WS skips NULLs, so a
    // missing value shortens the text and fails the comparison.
    auto estado = [&] {
        return Valor("SELECT CONCAT_WS('/', (SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(valida) +
                     "), (SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(substituida) +
                     "), (SELECT Contestada FROM VRK.Alp WHERE Id = " + std::to_string(alp) +
                     "), (SELECT COUNT(*) FROM VRK.ALPContestada WHERE ALP_Id = " + std::to_string(alp) + "))");
    };
    TSessao alheia = contestante;
    alheia.Usuario_Id = 1;
    EXPECT_NE(contestar(alheia), "");
    alheia = contestante;
    // Only the employee code is wrong here; Usuario_Id and Funcionario_Id are again those of the
    // good session.
    alheia.Funcionario_CodigoSAT = "1";
    EXPECT_NE(contestar(alheia), "");
    EXPECT_EQ(estado(), "N/S/0/0");

    EXPECT_EQ(contestar(contestante), "");
    EXPECT_EQ(estado(), "C/S/1/1");
    EXPECT_EQ(Valor("SELECT CONCAT_WS('/', Usuario_Id, Motivo) FROM VRK.ALPContestada WHERE ALP_Id = " +
                    std::to_string(alp)),
              std::to_string(Operador.Usuario_Id) + "/Não reconhece a compra");
    EXPECT_EQ(Contar("Historico.Historico WHERE Entidade = 'ALP' AND Atributo = 'Contestada' AND Valor = 'SIM' AND "
                     "Chave = " + std::to_string(alp)),
              1);
}

}  // namespace
}  // namespace alptest
