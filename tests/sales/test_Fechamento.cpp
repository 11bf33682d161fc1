// Closing a sale over TCP against the private database: which method confirms which sale
// (BP-e items or none, payments summed, link payments never taken as paid, a payment one
// cent over the declared value), the settled-amount checks per agency, the ticket's sale
// and the paid-sale validation with approved and pending link payments.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/KaUtils.h"
#include "platform/packet/DataPacket.h"

namespace vendastest {
namespace {

class FechamentoTest : public VendasTest {
protected:
    int32_t Venda(int32_t agencia = 1) {
        return dados->Inserir("Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")}, {"Seccionamento_Id", V(agencia)}});
    }
    int32_t Passagem(const std::string& tipo, const char* tarifa) {
        const std::string numero = std::to_string(++contador + 860000000 + (::getpid() % 20000) * 100);
        return dados->Inserir("DaRod.MSGPA50", {{"Codigo", V("00001")},
                                                {"Empresa", V("00001")},
                                                {"Modelo", V("       BPE")},
                                                {"Serie", V("    1")},
                                                {"Bilhete", V(PadZeros(numero, 10))},
                                                {"TipoBilh", V(tipo)},
                                                {"SitBilh", V("N")},
                                                {"Tarifa", V(tarifa)}});
    }
    int32_t ItemBPe(int32_t venda, const std::string& tipo = "01", const char* tarifa = "100.00") {
        const int32_t p = Passagem(tipo, tarifa);
        dados->Inserir("VendaItemBPe", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(p)}});
        return p;
    }
    int32_t Pagamento(int32_t venda, const std::string& tipo, const char* valor) {
        return dados->Inserir("VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V(tipo)}, {"Valor", V(valor)}});
    }
    int32_t Plano(int32_t venda, const char* valor, int planoPagto = 10) {
        const int32_t plano =
            dados->Inserir("PlanoAcerto", {{"PlanoPagto_Id", V(planoPagto)}, {"Valor", V(valor)}, {"ValorPago", V(valor)}});
        dados->Inserir("VendaPlanoAcerto", {{"Venda_Id", V(venda)}, {"PlanoAcerto_Id", V(plano)}});
        return plano;
    }
    int Confirmada(int32_t venda) {
        platform::Query q(db.get());
        q.SetSQL("SELECT Confirmada, DataRegistro IS NOT NULL FROM VRK.Venda WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(venda);
        q.Open();
        datada = q.Fields(1).AsInteger() == 1;
        return q.Fields(0).AsInteger();
    }
    int contador = 0;
    bool datada = false;
};

// Each plain method on each kind of sale: a sale without BP-e items needs no payment; one
// with BP-e items needs a positive total; a processing reissue was paid elsewhere.
TEST_F(FechamentoTest, PlainMethodsConfirmOnlyWhatTheirTestAllows) {
    struct Caso {
        const char* nome;
        bool bpe;
        std::vector<const char*> pagamentos;
        bool processamento;
        int seccionamento, venda_id;  // expected Confirmada per method
    };
    const std::vector<Caso> casos = {
        {"sem item BP-e, sem pagamento", false, {}, false, 1, 1},
        {"BP-e pago em dinheiro", true, {"50.00"}, false, 1, 1},
        {"BP-e com pagamento zero", true, {"0.00"}, false, 0, 0},
        {"BP-e sem pagamento", true, {}, false, 0, 0},
        {"BP-e reemitido por processamento", true, {}, true, 0, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        int32_t vendas[2];
        for (int32_t& venda : vendas) {
            venda = Venda();
            if (c.bpe) {
                const int32_t p = ItemBPe(venda);
                if (c.processamento)
                    dados->Inserir("PassagemVinculo", {{"Passagem_Id_Principal", V(Passagem("01", "100.00"))},
                                                       {"Passagem_Id_Vinculada", V(p)}, {"Tipo", V(8)}});
            }
            for (const char* v : c.pagamentos) Pagamento(venda, "Dinheiro", v);
        }
        Chamar("ConfirmarVendaSeccionamento", {vendas[0], 1});
        Chamar("ConfirmarVenda_Id", {vendas[1]});
        EXPECT_EQ(Confirmada(vendas[0]), c.seccionamento);
        EXPECT_EQ(datada, c.seccionamento == 1);  // the agency's date is written with it
        EXPECT_EQ(Confirmada(vendas[1]), c.venda_id);
        EXPECT_FALSE(datada);
    }
    const int32_t confirmada = Venda();
    Chamar("FinalizarVenda", {confirmada});
    EXPECT_EQ(Chamar("VendaConfirmada", {confirmada}), json::value(true));
    EXPECT_EQ(Chamar("VendaConfirmada", {-1}), json::value(false));
}

// Another terminal holds the sale's row past the lock wait: the plain and the value
// methods wait their turn and confirm the sale in a new round instead of reporting the
// lost lock (the value methods reworded it as their own failure).
TEST_F(FechamentoTest, ConfirmersConfirmAfterALostLock) {
    struct Caso {
        const char* metodo;
        std::function<json::array(int32_t venda)> args;
    };
    const Caso casos[] = {
        {"ConfirmarVendaSeccionamento", [](int32_t v) { return json::array{v, 1}; }},
        {"ConfirmarVenda_Id", [](int32_t v) { return json::array{v}; }},
        {"ConfirmarVendaSeccionamentoValor", [](int32_t v) { return json::array{v, 1, 10.0}; }},
        {"ConfirmarVenda_Id_Valor", [](int32_t v) { return json::array{v, 10.0}; }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        const int32_t venda = Venda();
        Pagamento(venda, "Dinheiro", "10.00");
        EXPECT_EQ(ComBloqueioAteNovaRodada("SELECT Id FROM VRK.Venda WHERE Id = " + std::to_string(venda) + " FOR UPDATE",
                                           "SET Confirmada = 1", [&] { return Erro(c.metodo, c.args(venda)); }),
                  "");
        EXPECT_EQ(Confirmada(venda), 1);
    }
}

// The two value methods against the declared value: a link payment in any spelling keeps
// the sale open; one cent over raises in one and answers false in the other.
TEST_F(FechamentoTest, ValueMethodsComparePaymentsWithTheDeclaredValue) {
    struct Caso {
        const char* nome;
        std::vector<std::pair<const char*, const char*>> pagamentos;
        double declarado;
        const char* seccionamentoErro;  // nullptr: answers
        bool seccionamento, idValor;
    };
    const std::vector<Caso> casos = {
        {"igual", {{"Dinheiro", "60.00"}, {"Cartão de crédito", "40.00"}}, 100.00, nullptr, true, true},
        {"abaixo", {{"Dinheiro", "99.99"}}, 100.00, nullptr, true, true},
        {"um centavo acima", {{"Dinheiro", "100.01"}}, 100.00, "Diferença: 0,01", false, false},
        {"link como gravado", {{"Dinheiro", "10.00"}, {"Pagamento por link", "90.00"}}, 100.00, nullptr, false, false},
        {"link como escrito", {{"Pagamento por Link", "100.00"}}, 100.00, nullptr, false, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int32_t a = Venda(), b = Venda();
        for (int32_t venda : {a, b}) {
            ItemBPe(venda);
            for (const auto& [tipo, valor] : c.pagamentos) Pagamento(venda, tipo, valor);
        }
        if (c.seccionamentoErro) {
            const std::string erro = Erro("ConfirmarVendaSeccionamentoValor", {a, 1, c.declarado});
            EXPECT_NE(erro.find("Valor da venda n° " + std::to_string(a)), std::string::npos) << erro;
            EXPECT_NE(erro.find(c.seccionamentoErro), std::string::npos) << erro;
        } else {
            EXPECT_EQ(Chamar("ConfirmarVendaSeccionamentoValor", {a, 1, c.declarado}), json::value(c.seccionamento));
        }
        EXPECT_EQ(Chamar("ConfirmarVenda_Id_Valor", {b, c.declarado}), json::value(c.idValor));
        EXPECT_EQ(Confirmada(a), c.seccionamento ? 1 : 0);
        EXPECT_EQ(Confirmada(b), c.idValor ? 1 : 0);
    }
    const int32_t semPagamento = Venda();
    EXPECT_EQ(Erro("ConfirmarVenda_Id_Valor", {semPagamento, 10.0}),
              "Venda " + std::to_string(semPagamento) + " informada não existe formas de pagamento!");
    EXPECT_EQ(Erro("ConfirmarVenda_Id_Valor", {semPagamento, 0.0}), "Valor do pagamento não informado!");
    EXPECT_EQ(Chamar("ConfirmarVendaSeccionamentoValor", {semPagamento, 1, 10.0}), json::value(true));
}

// Settled amount: plans first, payments without plans, and only at the sale's agency.
TEST_F(FechamentoTest, SettledAmountIsCheckedAtTheSalesAgency) {
    const int32_t comPlano = Venda(), comPagamento = Venda(), outraAgencia = Venda(2);
    Plano(comPlano, "30.00");
    Plano(comPlano, "70.00");
    Pagamento(comPlano, "Dinheiro", "1.00");  // plans win over payments
    Pagamento(comPagamento, "Dinheiro", "45.50");
    Plano(outraAgencia, "100.00");
    struct Caso {
        int32_t venda;
        double valor;
        bool esperado;
    };
    for (const Caso& c : std::vector<Caso>{{comPlano, 100.0, true}, {comPlano, 101.0, false},
                                           {comPagamento, 45.5, true}, {outraAgencia, 100.0, false}}) {
        SCOPED_TRACE(c.venda);
        EXPECT_EQ(Chamar("VendaConfirmadaPlanoAcerto", {c.venda, 1, c.valor}), json::value(c.esperado));
    }
    EXPECT_EQ(ChamarTudo("VendaConfirmadaPlanoAcertoNEW", {comPagamento, 1, 0.0}).Result, json::value(true));
    EXPECT_EQ(ChamarTudo("VendaConfirmadaPlanoAcertoNEW", {comPagamento, 2, 0.0}).Result, json::value(false));
}

// An ALP's settlement at its issuing agency: its card transactions, one per NSU (a
// repeated report is the same payment) with the plan's company; without any, its plans;
// another agency, or an ALP with neither, answers false.
TEST_F(FechamentoTest, AlpSettlementByCardTransactionOrPlan) {
    platform::Query e(db.get());
    e.Open("SELECT Id FROM VRK.PessoaEmpresa WHERE Codigo = '00001'");
    ASSERT_FALSE(e.Eof());
    const int32_t empresa = int32_t(e.Fields(0).AsInteger());
    const int32_t alp = dados->Inserir("VRK.ALP", {{"Seccionamento_Id_AgenciaEmitente", V(1)}});
    const int32_t vazio = dados->Inserir("VRK.ALP", {{"Seccionamento_Id_AgenciaEmitente", V(1)}});
    std::vector<int32_t> planos;
    for (const char* valor : {"30.00", "70.00"}) {
        planos.push_back(dados->Inserir("VRK.PlanoAcerto", {{"PlanoPagto_Id", V(10)}, {"Valor", V(valor)},
                                                            {"ValorPago", V(valor)}, {"PessoaEmpresa_Id", V(empresa)}}));
        dados->Inserir("VRK.ALPPlanoAcerto", {{"ALP_Id", V(alp)}, {"PlanoAcerto_Id", V(planos.back())}});
    }
    auto linhas = [&](int32_t id, int32_t agencia) {
        auto r = ChamarTudo("ALPTelevendaConfirmadaPlanoAcerto", {id, agencia, 0.0});
        if (r.Result != json::value(true)) return std::string(r.Result == json::value(false) ? "false" : "?");
        const json::string& xml = r.Out.at(0).as_object().at("packet").as_string();
        auto p = platform::DataPacket::FromXml(std::string_view(xml.data(), xml.size()));
        std::string s;
        for (size_t i = 0; i < p->RowCount(); ++i) {
            auto campo = [&](const char* n) { return p->Value(i, size_t(p->FieldIndexOf(n))); };
            s += (s.empty() ? "" : ", ") + campo("Empresa_Codigo").AsString() + " " + campo("NSU").AsString() + " " +
                 std::to_string(int(campo("Valor").AsFloat() * 100 + 0.5));
        }
        return s;
    };
    EXPECT_EQ(linhas(alp, 2), "false");
    EXPECT_EQ(linhas(vazio, 1), "false");
    EXPECT_EQ(linhas(alp, 1), "00001  3000, 00001  7000");

    std::vector<int32_t> tef;
    for (auto [nsu, valor] : std::vector<std::pair<const char*, const char*>>{{"111", "30.00"}, {"111", "30.00"}, {"222", "70.00"}})
        tef.push_back(dados->Inserir("VRK.AcertoTEF", {{"ALP_Id", V(alp)}, {"NSU", V(nsu)}, {"Valor", V(valor)}}));
    dados->Inserir("VRK.PlanoAcertoTEF", {{"PlanoAcerto_Id", V(planos[0])}, {"AcertoTEF_Id", V(tef[0])}});
    dados->Inserir("VRK.PlanoAcertoTEF", {{"PlanoAcerto_Id", V(planos[1])}, {"AcertoTEF_Id", V(tef[2])}});
    EXPECT_EQ(linhas(alp, 1), "00001 111 3000, 00001 222 7000");
    EXPECT_EQ(linhas(alp, 2), "false");
}

// A confirmed sale lists its tickets; an open one lists nothing; the ticket's sale is
// found from a key with blanks and an unpadded number.
TEST_F(FechamentoTest, ConfirmedSaleAndTheSaleOfATicket) {
    const int32_t venda = Venda();
    const int32_t passagem = ItemBPe(venda);
    Pagamento(venda, "Dinheiro", "100.00");
    EXPECT_EQ(ChamarTudo("ExisteVendaConfirmada", {venda}).Result, json::value(false));
    Chamar("FinalizarVenda", {venda});
    auto r = ChamarTudo("ExisteVendaConfirmada", {venda});
    EXPECT_EQ(r.Result, json::value(true));
    ASSERT_FALSE(r.Out.empty());
    EXPECT_TRUE(r.Out[0].is_object());

    platform::Query q(db.get());
    q.SetSQL("SELECT Bilhete FROM DaRod.MSGPA50 WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(passagem);
    q.Open();
    const std::string numero = std::to_string(std::stoll(q.Fields(0).AsString()));
    EXPECT_EQ(Chamar("Venda_Id", {"00001", "    1", "       BPE", numero}), json::value(venda));
    EXPECT_EQ(Chamar("Venda_Id", {"00001", "1", "BPE", "1"}), json::value(0));
}

// Paid-sale validation: a web sale is never taken as paid; a link payment counts once an
// approval row exists; short or pending payments abort the call.
TEST_F(FechamentoTest, PaidSaleValidation) {
    struct Caso {
        const char* nome;
        const char* tipoBilhete;
        std::vector<std::pair<const char*, const char*>> pagamentos;
        const char* situacaoLink;  // nullptr: none
        const char* plano;         // nullptr: none
        int esperado;              // 1 true, 0 false, -1 aborted
    };
    const std::vector<Caso> casos = {
        {"dinheiro", "01", {{"Dinheiro", "100.00"}}, nullptr, nullptr, 1},
        {"venda web", "15", {{"Dinheiro", "100.00"}}, nullptr, nullptr, 0},
        {"pagamento menor", "01", {{"Dinheiro", "99.99"}}, nullptr, nullptr, -1},
        {"sem pagamento", "01", {}, nullptr, nullptr, -1},
        {"link aprovado", "01", {{"Pagamento por link", "100.00"}}, "Aprovado", nullptr, 1},
        {"link pendente", "01", {{"Pagamento por link", "100.00"}}, "Pendente", nullptr, -1},
        {"link pendente com dinheiro", "01", {{"Dinheiro", "50.00"}, {"Pagamento por link", "50.00"}}, nullptr,
         nullptr, -1},
        {"plano", "01", {}, nullptr, "100.00", 1},
        {"plano zerado", "01", {{"Dinheiro", "100.00"}}, nullptr, "0.00", -1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int32_t venda = Venda();
        ItemBPe(venda, c.tipoBilhete, "100.00");
        for (const auto& [tipo, valor] : c.pagamentos) {
            const int32_t pg = Pagamento(venda, tipo, valor);
            if (c.situacaoLink && std::string(tipo) == "Pagamento por link")
                dados->Inserir("VendaPagamentoSituacao", {{"VendaPagamento_Id", V(pg)}, {"Situacao", V(c.situacaoLink)}});
        }
        if (c.plano) Plano(venda, c.plano);
        if (c.esperado < 0) {
            try {
                Pdv.Call("TSMVendas", "ValidarVendaPagamento", {venda});
                ADD_FAILURE() << "respondeu";
            } catch (const velumar::test::RpcError& e) {
                EXPECT_EQ(e.ClassName, "EAbort");
            }
        } else {
            EXPECT_EQ(Chamar("ValidarVendaPagamento", {venda}), json::value(c.esperado == 1));
        }
    }
}

}  // namespace
}  // namespace vendastest
