// The refund rule as the automatic refund and the exchange meet it, over TCP and (for the
// web caller's newest member) REST, against the private database: a ticket already
// refunded, amounts beyond what the ticket and its payments hold, negative amounts, a
// ticket in a situation that is no refund's, an id naming no ticket, each refused with
// nothing written; beside them the flows that must go on (a refund within what was paid,
// two tickets of one sale sharing its payments up to the last cent, a reversed refund
// refunded again, an exchange with a difference), and two sessions refunding one ticket.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sales/SubstituicaoTeste.h"
#include "sales/changes/uLimiteDevolucao.h"

namespace vendastest {
namespace substituicao_teste {

namespace {
const std::string kLimiteV3 = "Problemas ao gerar passagem automática: ";
const std::string kLimiteTroca = "Não foi possível concluir a substituição de passagem\r\r" + kLimiteV3;
const std::string kLimiteInsuficiente = limitedevolucao::kMsgPagamentosInsuficientes;
const std::string kLimiteDuplicada = "Já existe uma devolução para o bilhete abaixo: ";
}  // namespace

class LimiteDevolucaoTest : public SubstituicaoTest {
protected:
    // A ticket worth `valor` with the boarding fee (fare + insurance 1 + toll 2 + fee 3),
    // sold in a sale paid as told.
    int32_t Vendida(double valor, const std::vector<std::pair<std::string, double>>& pagamentos) {
        const int32_t p = Passagem(valor - 6);
        vendaDe[p] = Venda(p, pagamentos);
        return p;
    }
    // What a refund of ticket p could have written: its situation, its refund items, the
    // agency's refunds, the reimbursement rows of its sale, its links, the agency's
    // confirmed sales and card-programme rows, the wallet credits of the agency.
    std::string Escrito(int32_t p) {
        const std::string id = std::to_string(p), ag = std::to_string(agencia);
        return Linhas("SELECT IFNULL((SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + id + "), '-'), "
                      "(SELECT COUNT(*) FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = " + id + "), "
                      "(SELECT COUNT(*) FROM VRK.DevolucaoPassagem WHERE Seccionamento_Id_AgenciaEmitente = " + ag + "), "
                      "(SELECT COUNT(*) FROM VRK.VendaPagamentoReembolso r JOIN VRK.VendaPagamento vp ON vp.Id = "
                      "r.VendaPagamento_Id JOIN VRK.Venda v ON v.Id = vp.Venda_Id WHERE v.Seccionamento_Id = " + ag + "), "
                      "(SELECT COUNT(*) FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " + id + "), "
                      "(SELECT COUNT(*) FROM VRK.Venda WHERE Confirmada = 1 AND Seccionamento_Id = " + ag + "), "
                      "(SELECT COUNT(*) FROM VRK.VendaTransacaoCartao t JOIN VRK.Venda v ON v.Id = t.Venda_Id WHERE "
                      "v.Seccionamento_Id = " + ag + "), "
                      "(SELECT COUNT(*) FROM VRK.CarteiraDigitalItem WHERE Seccionamento_Id = " + ag + ")");
    }
    json::array ArgsV1(int32_t p, double ag, double fat) {
        return json::array{9, agencia, 3001, 3002, p, "Devolução automática pela substituição de passagem", true, ag, fat};
    }
    // The newest member as the web platform calls it: the error text, or "" when it answered.
    std::string ErroRest(int32_t p, double ag, double fat, double cb) {
        const auto r = velumar::test::HttpPost(Servidor->PortaHTTPEscuta(),
                                               "/datasnap/rest/TSMVendas/GerarDevolucaoPassagemAutomatica_V3",
                                               json::serialize(ArgsV3(p, ag, fat, cb)),
                                               velumar::test::BasicAuth(Web.Usuario, Web.Senha));
        return r.Status == 200 ? std::string() : r.Corpo;
    }
    std::map<int32_t, int32_t> vendaDe;
};

// Each case of a refund that must not happen: the error names why, and nothing is written.
TEST_F(LimiteDevolucaoTest, RefusedRefundsWriteNothing) {
    LimparSubstituicao();
    struct Caso {
        const char* nome;
        std::function<int32_t()> preparar;  // the ticket
        std::function<std::string(int32_t)> chamar;
        std::string esperado;  // the error's beginning (over REST: a piece of the body)
        bool rest = false;
    };
    auto v3 = [&](double ag, double fat, double cb) {
        return [=, this](int32_t p) { return Erro("GerarDevolucaoPassagemAutomatica_V3", ArgsV3(p, ag, fat, cb)); };
    };
    auto situacao = [&](const char* sit) {
        return [=, this] {
            const int32_t p = Vendida(80, {{"Dinheiro", 80}});
            Executar("UPDATE DaROD.MSGPA50 SET SitBilh = '" + std::string(sit) + "' WHERE Id = " + std::to_string(p));
            return p;
        };
    };
    // The exchange of a ticket paid 110.00 for a new one, the agency amount as told.
    auto troca = [&](double valor) {
        return [=, this](int32_t antiga) {
            const int32_t nova = Passagem(Nova());
            const int32_t venda = Venda(nova, {}, false);
            TVendaSubstituicaoV3 v = Pedido(antiga, nova, venda);
            v.ValorRestituirViaAgencia = platform::Currency::FromDouble(valor);
            return Erro("ConfirmarSubstituicaoDePassagem_V5", ArgsV5(v));
        };
    };
    const std::vector<Caso> casos = {
        {"refunded ticket (\"D\", a confirmed refund), first member",
         [&] {
             const int32_t p = Vendida(80, {{"Dinheiro", 80}});
             Chamar("GerarDevolucaoPassagemAutomatica", ArgsV1(p, 30, 0));
             return p;
         },
         [&](int32_t p) { return Erro("GerarDevolucaoPassagemAutomatica", ArgsV1(p, 30, 0)); }, kLimiteDuplicada},
        {"refunded ticket, newest member",
         [&] {
             const int32_t p = Vendida(80, {{"Dinheiro", 80}});
             DevolverV3(p, 80, 0);
             return p;
         },
         v3(10, 0, 0), kLimiteV3 + kLimiteDuplicada},
        {"refunded ticket put back to \"N\" by hand: the refund on record still counts",
         [&] {
             const int32_t p = Vendida(80, {{"Dinheiro", 80}});
             DevolverV3(p, 20, 0);
             Executar("UPDATE DaROD.MSGPA50 SET SitBilh = 'N' WHERE Id = " + std::to_string(p));
             return p;
         },
         v3(10, 0, 0), kLimiteV3 + kLimiteDuplicada},
        {"8000.00 of an 80.00 ticket", [&] { return Vendida(80, {{"Dinheiro", 80}}); }, v3(8000, 0, 0),
         kLimiteV3 + kLimiteInsuficiente},
        {"within the ticket's value, beyond what its payments hold",
         [&] { return Vendida(80, {{"Dinheiro", 25}}); }, v3(50, 0, 0), kLimiteV3 + kLimiteInsuficiente},
        {"agency and invoice together beyond the ticket",
         [&] { return Vendida(80, {{"Dinheiro", 60}, {"Cartão de crédito", 60}}); }, v3(50, 50, 0),
         kLimiteV3 + kLimiteInsuficiente},
        {"cashback on top of the whole ticket", [&] { return Vendida(80, {{"Dinheiro", 80}}); }, v3(80, 0, 5),
         kLimiteV3 + kLimiteInsuficiente},
        {"a negative amount", [&] { return Vendida(80, {{"Dinheiro", 80}}); }, v3(90, -10, 0),
         kLimiteV3 + "Valor de devolução negativo não é aceito."},
        {"refunded ticket without a refund on record", situacao("D"), v3(10, 0, 0),
         kLimiteV3 + limitedevolucao::kMsgJaDevolvida},
        {"cancelled ticket", situacao("C"), v3(10, 0, 0), kLimiteV3 + limitedevolucao::kMsgCancelada},
        {"substituted ticket", situacao("S"), v3(10, 0, 0),
         kLimiteV3 + "Passagem na situação \"S\" não pode ser devolvida."},
        {"an id that names no ticket", [] { return 2000000000; }, v3(0, 0, 0),
         kLimiteV3 + limitedevolucao::kMsgPassagemNaoEncontrada},
        {"the web caller: 8000.00 of an 80.00 ticket", [&] { return Vendida(80, {{"Dinheiro", 80}}); },
         [&](int32_t p) { return ErroRest(p, 8000, 0, 0); }, kLimiteInsuficiente, true},
        {"the web caller: a refunded ticket",
         [&] {
             const int32_t p = Vendida(80, {{"Dinheiro", 80}});
             DevolverV3(p, 80, 0);
             return p;
         },
         [&](int32_t p) { return ErroRest(p, 10, 0, 0); }, kLimiteDuplicada, true},
        {"exchange giving back 1000.00 of a ticket paid 110.00",
         [&] { return Vendida(110, {{"Dinheiro", 110}}); }, troca(1000), kLimiteTroca + kLimiteInsuficiente},
        {"exchange of a ticket refunded already",
         [&] {
             const int32_t p = Vendida(110, {{"Dinheiro", 110}});
             Chamar("GerarDevolucaoPassagemAutomatica", ArgsV1(p, 10, 0));
             return p;
         },
         troca(10), kLimiteTroca + kLimiteDuplicada},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int32_t p = c.preparar();
        const std::string antes = Escrito(p);
        const std::string erro = c.chamar(p);
        if (c.rest)
            EXPECT_NE(erro.find(json::serialize(json::value(c.esperado)).substr(1, 40)), std::string::npos) << erro;
        else
            EXPECT_EQ(erro.rfind(c.esperado, 0), 0u) << erro;
        EXPECT_EQ(Escrito(p), antes);
    }
}

// What the rule lets through: a refund of what was paid; two tickets of one sale sharing
// its payments up to the last cent (one cent more is refused and leaves the rest
// refundable); a reversed refund's ticket refunded again; an exchange that gives back the
// difference.
TEST_F(LimiteDevolucaoTest, RefundsWithinWhatWasPaidGoOn) {
    LimparSubstituicao();
    {
        SCOPED_TRACE("the whole ticket back");
        const int32_t p = Vendida(80, {{"Dinheiro", 50}, {"Pix", 30}});
        EXPECT_EQ(Reembolsos(DevolverV3(p, 80, 0)), "Dinheiro=50.00;Pix=30.00;");
        EXPECT_EQ(Sit(p), "D;");
    }
    {
        SCOPED_TRACE("two tickets of one sale paid 120.00");
        const int32_t a = Vendida(80, {{"Dinheiro", 120}});
        const int32_t b = Passagem(74);
        dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(vendaDe[a])}, {"MSGPA50_Id", V(b)}});
        const int32_t da = DevolverV3(a, 80, 0);
        EXPECT_EQ(Reembolsos(da), "Dinheiro=80.00;");
        const std::string antes = Escrito(b);
        EXPECT_EQ(Erro("GerarDevolucaoPassagemAutomatica_V3", ArgsV3(b, 40.01, 0)), kLimiteV3 + kLimiteInsuficiente);
        EXPECT_EQ(Escrito(b), antes);
        EXPECT_EQ(Reembolsos(DevolverV3(b, 40, 0)), "Dinheiro=40.00;");

        SCOPED_TRACE("the first refund reversed: its money is the ticket's again");
        dados->Inserir("VRK.DevolucaoPassagemCancel", {{"DevolucaoPassagem_Id", V(da)}, {"Usuario_Id", V(3002)},
                                                      {"Obs", V("estorno")}});
        Executar("UPDATE DaROD.MSGPA50 SET SitBilh = 'N' WHERE Id = " + std::to_string(a));
        EXPECT_EQ(Reembolsos(DevolverV3(a, 80, 0)), "Dinheiro=80.00;");
        Limpeza.Primeiro("DELETE FROM VRK.DevolucaoPassagemCancel WHERE DevolucaoPassagem_Id = " + std::to_string(da));
    }
    {
        SCOPED_TRACE("an exchange giving back the difference");
        const TTroca t = Troca(Antiga(), Nova());
        TVendaSubstituicaoV3 v = Pedido(t.Antiga, t.Nova, t.Venda);
        v.ValorRestituirViaAgencia = platform::Currency::FromDouble(30);
        ASSERT_TRUE(Substituir(v).Result.as_bool());
        EXPECT_EQ(Linhas("SELECT CONCAT(vp.Tipo, '=', FORMAT(r.Valor, 2)) FROM VRK.VendaPagamentoReembolso r JOIN "
                         "VRK.VendaPagamento vp ON vp.Id = r.VendaPagamento_Id JOIN VRK.DevolucaoPassagemItem i ON "
                         "i.Id = r.DevolucaoPassagemItem_Id WHERE i.MSGPA50_Id = " + std::to_string(t.Antiga)),
                  "Dinheiro=30.00;");
        EXPECT_EQ(Sit(t.Antiga), "D;");
        EXPECT_EQ(Linhas("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = " + std::to_string(t.Venda)), "1;");
    }
}

// Two sessions refunding one ticket at once: one refund, the other refused as a duplicate.
TEST_F(LimiteDevolucaoTest, TwoSessionsRefundOneTicketOnce) {
    for (int rodada = 0; rodada < 5; ++rodada) {
        SCOPED_TRACE("rodada " + std::to_string(rodada));
        const int32_t p = Vendida(80, {{"Dinheiro", 80}});
        velumar::test::RpcClient outro;
        Conectar(outro);
        std::string e1 = "-", e2 = "-";
        auto devolver = [&](velumar::test::RpcClient& c, std::string& erro) {
            try {
                DevolverV3(p, 60, 0, 0, true, &c);
                erro.clear();
            } catch (const std::exception& e) {
                erro = e.what();
            }
        };
        std::thread x([&] { devolver(Pdv, e1); });
        std::thread y([&] { devolver(outro, e2); });
        x.join();
        y.join();
        EXPECT_TRUE((e1.empty() && e2.find(kLimiteDuplicada) != std::string::npos) ||
                    (e2.empty() && e1.find(kLimiteDuplicada) != std::string::npos))
            << e1 << " / " << e2;
        EXPECT_EQ(Contar("FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = " + std::to_string(p)), 1);
        EXPECT_EQ(Contar("FROM VRK.VendaPagamentoReembolso WHERE VendaPagamento_Id = " +
                         std::to_string(pagamento["Dinheiro"])), 1);
    }
}

}  // namespace substituicao_teste
}  // namespace vendastest
