// What a terminal may not do to an ALP over TCP, each refusal beside the flow it must not
// break: moving a paid ALP, its counterpart or its refund to another agency's books is the
// back office's alone (a plain operator is refused, the administrator moves it and back);
// a refund is refused for an ALP already served or of another agency, or recording no
// issuing agency, with nothing written; one not served is refunded.
#include <functional>
#include <string>

#include "AlpTeste.h"
#include "alp/uAlpComum.h"
#include "base/uTipo_Sessao.h"
#include "host/uPermissaoUsuario.h"
#include "platform/rpc/Transfer.h"

namespace alptest {
namespace {

class AlpRecusasTest : public AlpTest {
protected:
    void SetUp() override {
        AlpTest::SetUp();
        if (HasFatalFailure()) return;
        // The demo plain operator (no user administration), at the test's agency.
        platform::rpc::Principal caixa = Operador;
        caixa.Usuario_Id = 3004;
        caixa.Usuario_Login = "operador";
        Conectar(Caixa, caixa);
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
        const int32_t alp = Alp("Agência", 1);
        itinerario = Itinerario(alp, 50.0);
        reserva = dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Modelo", V("   RESERVA")},
                                                   {"Serie", V("    1")}, {"Bilhete", V(dados->Codigo(std::to_string(++n)))},
                                                   {"SitBilh", V("N")}});
        dados->Inserir("VRK.AlpPassagemReserva", {{"MSGPA50_Id", V(reserva)}, {"AlpPassagem_Id", V(itinerario)}});
        const int32_t pa = dados->Inserir("VRK.PlanoAcerto", {{"PlanoPagto_Id", V(10)}, {"Valor", Variant(50.0)}});
        dados->Inserir("VRK.ALPPlanoAcerto", {{"ALP_Id", V(alp)}, {"PlanoAcerto_Id", V(pa)}});
        return alp;
    }
    void Sql(const std::string& texto) {
        platform::Query q(db.get());
        q.SetSQL(texto);
        q.ExecSQL();
    }

    velumar::test::RpcClient Caixa;
    TSessao sessao;
    int32_t itinerario = 0, reserva = 0;
    int n = 0;
};

TEST_F(AlpRecusasTest, MovingAnAlpToAnotherAgencysBooksIsTheBackOfficesAlone) {
    const int32_t alp = AlpPaga();
    const std::string id = std::to_string(alp);
    dados->Inserir("VRK.AlpContraPartida", {{"Alp_Id", V(alp)}, {"Seccionamento_Id_AgenciaEmitente", V(agencia)}});
    dados->Inserir("VRK.AlpDevolucao", {{"Alp_Id", V(alp)}, {"Seccionamento_Id_AgenciaEmitente", V(agencia)}});
    const struct {
        const char* metodo;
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
        const std::string antes = Valor(c.agencia);
        // The plain operator of the ALP's own agency: refused, nothing moved.
        EXPECT_EQ(Erro(Caixa, c.metodo, {alp, 1}), kMsgSomenteAdministrador);
        EXPECT_EQ(Valor(c.agencia), antes);
        // The administrator moves it to agency 0001's books and back.
        EXPECT_EQ(Erro(c.metodo, {alp, 1}), "");
        EXPECT_EQ(Valor(c.agencia), "1");
        EXPECT_EQ(Erro(c.metodo, {alp, std::stoi(antes)}), "");
        EXPECT_EQ(Valor(c.agencia), antes);
    }
}

TEST_F(AlpRecusasTest, ARefundIsRefusedForAServedAlpOrOneNotTheAgencysWritingNothing) {
    const std::string prefixo = "Erro ao devolver ALP: ";
    const std::string emitida = "Para efetuar a devolução é necessário que\rnão exista passagens vinculadas a esta ALP.";
    const std::string contraPartida = "Não é possivel efetuar a devolução desta ALP.\rA contra paritda ja foi emitida.";
    auto emitir = [&](int32_t alp, const char* situacao) {
        const int32_t p = dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Modelo", V("       BPE")},
                                                            {"Serie", V("  001")},
                                                            {"Bilhete", V(dados->Codigo(std::to_string(++n)))},
                                                            {"SitBilh", V(situacao)}});
        Limpeza.push_back("DELETE FROM VRK.AlpPassagemEmitida WHERE MSGPA50_Id = " + std::to_string(p));
        dados->Inserir("VRK.AlpPassagemEmitida", {{"ALPPassagem_Id", V(itinerario)}, {"MSGPA50_Id", V(p)}});
        (void)alp;
    };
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
             Sql("UPDATE VRK.Alp SET Seccionamento_Id_AgenciaEmitente = 1 WHERE Id = " + std::to_string(alp));
         },
         prefixo + kMsgAlpOutroSeccionamento},
        {"ALP sem agência emitente",
         [&](int32_t alp) {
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
        const int32_t alp = AlpPaga();
        c.preparar(alp);
        const std::string erro =
            Erro("InserirAlpDevolucao", {platform::rpc::TransferToJson(sessao), alp, "1", "Desistência",
                                         "2026-12-14T00:00:00.000", "2026-12-14T10:30:00.000", false});
        EXPECT_EQ(erro, c.erro);
        const bool devolvida = c.erro.empty();
        EXPECT_EQ(Contar("VRK.AlpDevolucao WHERE Alp_Id = " + std::to_string(alp)), devolvida ? 1 : 0);
        EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(reserva)), devolvida ? "C" : "N");
    }
}

}  // namespace
}  // namespace alptest
