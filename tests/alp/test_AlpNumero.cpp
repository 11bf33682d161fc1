// Numbering and confirmation over TCP: the first number of a kind, the next one, the
// kinds never numbered; two terminals confirming two ALPs of one kind at once get two
// numbers; one ALP confirmed twice at once records one card-programme sale; the sale's
// rules (same amount once, another amount again, no cash plan none); the agency named
// by the caller; validity and expense bands.
#include <string>
#include <thread>
#include <vector>

#include "AlpTeste.h"

namespace alptest {
namespace {

class AlpNumeroTest : public AlpTest {
protected:
    // "Remessa" ALPs are the tests' own: none of the seed's.
    void LimparRemessas() { db->ExecSQL("DELETE FROM VRK.Alp WHERE Tipo = 'Remessa' AND Numero IS NOT NULL"); }

    json::array Confirmar(int32_t alp, const std::string& tipo, double valor) {
        return {alp, agencia, tipo, agenciaCodigo, valor};
    }
    void ContaCartaoComDinheiro(int32_t alp) {
        dados->Inserir("VRK.SeccionamentoCartaoKacard", {{"Seccionamento_Id", V(agencia)}, {"Ativo", V(1)}});
        const int32_t plano = dados->Inserir("VRK.PlanoAcerto", {{"PlanoPagto_Id", V(10)}, {"Valor", Variant(50.0)}});
        dados->Inserir("VRK.ALPPlanoAcerto", {{"ALP_Id", V(alp)}, {"PlanoAcerto_Id", V(plano)}});
    }
    int Vendas(int32_t alp) { return Contar("VRK.VendaTransacaoCartao WHERE Tipo = 'Venda' AND ALP_Id = " + std::to_string(alp)); }
};

TEST_F(AlpNumeroTest, NumbersFollowTheirKind) {
    LimparRemessas();
    EXPECT_EQ(Chamar("GerarNumero", {"Remessa"}).as_int64(), 0);
    const int32_t a = Alp("Remessa");
    Chamar("GerarNumeroEConfirmarALP", Confirmar(a, "Remessa", 0));
    EXPECT_EQ(Valor("SELECT CONCAT(Numero, '/', Confirmada) FROM VRK.Alp WHERE Id = " + std::to_string(a)), "0/1");
    EXPECT_EQ(Chamar("GerarNumero", {"Remessa"}).as_int64(), 1);
    // Only the exact kind names are numbered.
    EXPECT_EQ(Chamar("GerarNumero", {"Internet"}).as_int64(), 0);
    EXPECT_EQ(Chamar("GerarNumero", {"remessa"}).as_int64(), 0);
    const int32_t web = Alp("Internet");
    Chamar("GerarNumeroEConfirmarALP", Confirmar(web, "Internet", 0));
    EXPECT_EQ(Valor("SELECT Numero FROM VRK.Alp WHERE Id = " + std::to_string(web)), "0");
    // Confirmed again, the ALP keeps its number.
    const int32_t b = Alp("Remessa");
    Chamar("GerarNumeroEConfirmarALP", Confirmar(b, "Remessa", 0));
    Chamar("GerarNumeroEConfirmarALP", Confirmar(b, "Remessa", 0));
    EXPECT_EQ(Valor("SELECT Numero FROM VRK.Alp WHERE Id = " + std::to_string(b)), "1");
    LimparRemessas();
}

TEST_F(AlpNumeroTest, TwoTerminalsNeverShareANumber) {
    LimparRemessas();
    velumar::test::RpcClient outro;
    Conectar(outro, Operador);
    for (int rodada = 0; rodada < 4; ++rodada) {
        const int32_t a = Alp("Remessa"), b = Alp("Remessa");
        std::string erroA, erroB;
        std::thread ta([&] { erroA = Erro(Pdv, "GerarNumeroEConfirmarALP", Confirmar(a, "Remessa", 0)); });
        std::thread tb([&] { erroB = Erro(outro, "GerarNumeroEConfirmarALP", Confirmar(b, "Remessa", 0)); });
        ta.join();
        tb.join();
        ASSERT_EQ(erroA, "");
        ASSERT_EQ(erroB, "");
    }
    EXPECT_EQ(Valor("SELECT COUNT(DISTINCT Numero) = COUNT(*) AND MIN(Numero) = 0 AND MAX(Numero) = 7 FROM VRK.Alp "
                    "WHERE Tipo = 'Remessa' AND Numero IS NOT NULL"),
              "1");
    outro.Close();
    LimparRemessas();
}

TEST_F(AlpNumeroTest, CardProgrammeSaleIsRecordedOncePerAmount) {
    const int32_t alp = Alp("Agência");
    ContaCartaoComDinheiro(alp);
    velumar::test::RpcClient outro;
    Conectar(outro, Operador);
    // The same ALP confirmed by two terminals at once: one sale.
    std::string e1, e2;
    std::thread t1([&] { e1 = Erro(Pdv, "GerarNumeroEConfirmarALP", Confirmar(alp, "Agência", 50)); });
    std::thread t2([&] { e2 = Erro(outro, "GerarNumeroEConfirmarALP", Confirmar(alp, "Agência", 50)); });
    t1.join();
    t2.join();
    EXPECT_EQ(e1 + e2, "");
    EXPECT_EQ(Vendas(alp), 1);
    Chamar("GerarNumeroEConfirmarALP", Confirmar(alp, "Agência", 50));
    EXPECT_EQ(Vendas(alp), 1);
    Chamar("GerarNumeroEConfirmarALP", Confirmar(alp, "Agência", 60));
    EXPECT_EQ(Vendas(alp), 2);
    outro.Close();

    // Paid by card only: no sale of the programme.
    const int32_t cartao = Alp("Agência");
    const int32_t plano = dados->Inserir("VRK.PlanoAcerto", {{"PlanoPagto_Id", V(14)}, {"Valor", Variant(50.0)}});
    dados->Inserir("VRK.ALPPlanoAcerto", {{"ALP_Id", V(cartao)}, {"PlanoAcerto_Id", V(plano)}});
    Chamar("GerarNumeroEConfirmarALP", Confirmar(cartao, "Agência", 50));
    EXPECT_EQ(Vendas(cartao), 0);
}

TEST_F(AlpNumeroTest, TheAgencyNamedMustBeTheTerminals) {
    const int32_t alp = Alp("Agência");
    struct Caso {
        json::array args;
        const char* erro;
    } casos[] = {
        {{alp, 1, "Agência", "0001", 10}, "Operação recusada: a sessão pertence a outro seccionamento."},
        {{alp, agencia, "Agência", "0001", 10}, "Operação recusada: a sessão pertence a outro seccionamento."},
        {{alp, agencia, "Agência", agenciaCodigo, -1}, "O valor pago não pode ser negativo."},
    };
    for (auto& c : casos) EXPECT_EQ(Erro("GerarNumeroEConfirmarALP", c.args), c.erro);
    EXPECT_EQ(Valor("SELECT Confirmada + 0 FROM VRK.Alp WHERE Id = " + std::to_string(alp)), "0");
    // An ALP of another agency is not confirmed from this terminal.
    EXPECT_EQ(Erro("GerarNumeroEConfirmarALP", {64001, agencia, "Agência", agenciaCodigo, 10}),
              "Operação recusada: a ALP pertence a outro seccionamento.");
    EXPECT_NE(Erro("GerarNumeroEConfirmarALP", {99999999, agencia, "Agência", agenciaCodigo, 10})
                  .find("Erro ao confirmar e gerar número da ALP: 99999999\r\nALP não encontrada."),
              std::string::npos);
}

TEST_F(AlpNumeroTest, ExpenseBandsAndValidity) {
    // Seed bands: 0 -> 2.00, 100 -> 5.00, 500 -> 10.00.
    struct Caso {
        double total, despesa;
    } casos[] = {{-1, 0}, {0, 2}, {99.99, 2}, {100, 5}, {1000, 10}};
    for (const auto& c : casos) {
        const json::value v = Chamar("CalculaDespesa", {c.total});
        EXPECT_DOUBLE_EQ(v.is_double() ? v.as_double() : double(v.as_int64()), c.despesa) << c.total;
    }

    // A trip far ahead moves the validity to the day after it; one within the period does not.
    const std::string complemento =
        Valor("SELECT MIN(Id) FROM VRK.ComplementoRota WHERE Seccionamento_Id = 1");
    auto viagem = [&](const std::string& dias) {
        const int32_t v = dados->Inserir("VRK.Viagem", {{"Horario_Id", V(4001)}, {"HoraSaida", V("08:00:00")}});
        db->ExecSQL("UPDATE VRK.Viagem SET DataSaida = CURRENT_DATE + INTERVAL " + dias + " DAY WHERE Id = " +
                    std::to_string(v));
        dados->Inserir("VRK.ViagemItem", {{"Viagem_Id", V(v)}, {"ComplementoRota_Id", V(std::stoi(complemento))},
                                          {"TempoTotal", V(0)}});
        return v;
    };
    const int32_t longe = Alp("Agência"), perto = Alp("Agência");
    dados->Inserir("VRK.AlpPassagem", {{"Alp_Id", V(longe)}, {"Quantidade", V(1)}, {"Seccionamento_Id_Origem", V(1)},
                                       {"Seccionamento_Id_Destino", V(2203)}, {"Viagem_Id", V(viagem("90"))},
                                       {"Tarifa", Variant(10.0)}});
    dados->Inserir("VRK.AlpPassagem", {{"Alp_Id", V(perto)}, {"Quantidade", V(1)}, {"Seccionamento_Id_Origem", V(1)},
                                       {"Seccionamento_Id_Destino", V(2203)}, {"Viagem_Id", V(viagem("10"))},
                                       {"Tarifa", Variant(10.0)}});
    Chamar("CriarDataValidadeDaALP", {longe});
    Chamar("CriarDataValidadeDaALP", {perto});
    EXPECT_EQ(Valor("SELECT DataValidade = CURRENT_DATE + INTERVAL 91 DAY FROM VRK.Alp WHERE Id = " +
                    std::to_string(longe)),
              "1");
    EXPECT_EQ(Valor("SELECT DataValidade FROM VRK.Alp WHERE Id = " + std::to_string(perto)), "31/12/2027");
}

}  // namespace
}  // namespace alptest
