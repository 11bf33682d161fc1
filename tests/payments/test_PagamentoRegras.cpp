// What a sale's money may do, over TCP (and the web caller's REST where it applies) against
// the private database: the closing of a sale (discount and surcharge bounded, the sale the
// cashier's own and paid), the payment writers (no negative amount, a named wallet credit
// pays at most what it holds, no payment above what the sale still owes, cash above it kept
// as change) and the cashback of a ticket (the rule's amount on what was
// paid, once per ticket). Each refusal leaves the rows as they were, read back by SQL,
// beside the flow it must not break.
#include <functional>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "base/uTipo_Pagamento.h"
#include "base/uTipo_Tarifa.h"
#include "host/uDonoVenda.h"
#include "payments/PagamentosTeste.h"
#include "payments/uSMCashBack.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Transfer.h"

namespace pagamentoregras {
namespace {

namespace json = boost::json;
using horariostest::V;
using platform::Currency;

platform::Variant D(double v) { return platform::Variant(v); }
Currency M(double v) { return Currency::FromDouble(v); }

// ---- The rule's amount, no database ----

TEST(ValorCashback, TheRulesShareOfWhatWasPaid) {
    struct Caso {
        const char* tipo;
        double regra, pago, esperado;
    } casos[] = {
        {"Percentual", 10, 50, 5},      {"percentual", 12.5, 1, 0.12},  // 0,125: halves to the even cent
        {"Percentual", 12.5, 3, 0.38},  // 0,375
        {"Percentual", 7.55, 50.01, 3.78}, {"Percentual", 150, 40, 40},  // never above what was paid
        {"Valor", 10, 50, 10},          {"Valor", 1000, 50, 50},        {"Valor", 10, 0, 0},
        {"Percentual", 10, -5, 0},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(TSMCashBack::ValorCashback(c.tipo, M(c.regra), M(c.pago)), M(c.esperado))
            << c.tipo << " " << c.regra << " " << c.pago;
    EXPECT_THROW(TSMCashBack::ValorCashback("Pontos", M(10), M(50)), std::exception);
}

// ---- Over TCP ----

class RegrasPagamentoTest : public pagamentostest::AgenciaPropriaTest {
protected:
    RegrasPagamentoTest() : AgenciaPropriaTest("TSMPagamento", "Agência regras") {}
    void SetUp() override {
        AgenciaPropriaTest::SetUp();
        if (HasFatalFailure()) return;
        outraCodigo = dados->Codigo("O");
        outra = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(outraCodigo)}, {"Nome", V("Outra agência")}});
        pessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Passageiro regras")}});
        carteira = dados->Inserir("VRK.CarteiraDigital", {{"Pessoa_Id", V(pessoa)}});
        dados->Inserir("VRK.CarteiraDigitalSituacao", {{"CarteiraDigital_Id", V(carteira)}, {"Situacao", V("Normal")}});
        const std::string w = std::to_string(carteira);
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalItemVendaPagamento WHERE CarteiraDigitalItem_Id IN (SELECT Id "
                          "FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + w + ")");
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalItemCashback WHERE CarteiraDigitalItem_Id IN (SELECT Id FROM "
                          "VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + w + ")");
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + w);
    }

    // A ticket issued at `codigo` (the test's agency unless told), valid, of this fare.
    int32_t Passagem(double tarifa, const std::string& codigo = "", const char* situacao = "N") {
        return dados->Inserir(
            "DaROD.MSGPA50",
            {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V("   VOUCHER")}, {"Serie", V("1")},
             {"Bilhete", V(dados->Codigo(std::to_string(++bilhetes)))}, {"CodOrig", V("0001")}, {"CodDes", V("0120")},
             {"Agencia", V(codigo.empty() ? agenciaCodigo : codigo)}, {"Tarifa", D(tarifa)}, {"TaxaEmb", D(0)},
             {"Seguro", D(0)}, {"Pedagio", D(0)}, {"Balsa", D(0)}, {"TipoBilh", V("01")}, {"SitBilh", V(situacao)}});
    }
    // A sale of `seccionamento` (the test's agency unless told) with tickets of these fares,
    // paid `pago` in cash when above 0.
    int32_t Venda(const std::vector<double>& tarifas, double pago = 0, int32_t seccionamento = 0) {
        const int32_t v = dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Seccionamento_Id", V(seccionamento ? seccionamento : agencia)}});
        const std::string s = std::to_string(v);
        Limpeza.push_back("DELETE FROM VRK.VendaPagamentoAcrescimo WHERE Venda_Id = " + s);
        Limpeza.push_back("DELETE FROM VRK.VendaPagamentoItem WHERE VendaPagamento_Id IN (SELECT Id FROM "
                          "VRK.VendaPagamento WHERE Venda_Id = " + s + ")");
        Limpeza.push_back("DELETE FROM VRK.VendaPagamentoSituacao WHERE VendaPagamento_Id IN (SELECT Id FROM "
                          "VRK.VendaPagamento WHERE Venda_Id = " + s + ")");
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalItemVendaPagamento WHERE VendaPagamento_Id IN (SELECT Id FROM "
                          "VRK.VendaPagamento WHERE Venda_Id = " + s + ")");
        Limpeza.push_back("DELETE FROM VRK.VendaPagamento WHERE Venda_Id = " + s);
        Limpeza.push_back("DELETE FROM VRK.VendaTransacaoCartao WHERE Venda_Id = " + s);
        const std::string codigo = seccionamento == outra ? outraCodigo : agenciaCodigo;
        for (double t : tarifas) {
            const int32_t p = Passagem(t, codigo);
            dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(p)}, {"TarifaReal", D(t)},
                                                        {"TarifaPromocional", D(t)}, {"ValorTotalPago", D(t)}});
            dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(v)}, {"MSGPA50_Id", V(p)}});
        }
        if (pago > 0) {
            platform::Query q(db.get());
            q.SetSQL("INSERT INTO VRK.VendaPagamento (Venda_Id, Tipo, Valor) VALUES (:V, 'Dinheiro', :Valor)");
            q.ParamByName("V").SetAsInteger(v);
            q.ParamByName("Valor").SetAsCurrency(M(pago));
            q.ExecSQL();
        }
        return v;
    }
    // Everything a closing or a payment could change on the sale, as one text.
    std::string Estado(int32_t venda) {
        const std::string v = std::to_string(venda);
        return Linhas("SELECT Confirmada FROM VRK.Venda WHERE Id = " + v) + " " +
               Linhas("SELECT P.Tarifa, C.TarifaReal, C.TarifaPromocional, C.ValorTotalPago, C.DescontoValor FROM "
                      "VRK.VendaItemBPe I JOIN DaROD.MSGPA50 P ON P.Id = I.MSGPA50_Id LEFT JOIN DaROD.MSGPA50Complemento "
                      "C ON C.MSGPA50_Id = P.Id WHERE I.Venda_Id = " + v + " ORDER BY P.Id") + " " +
               Linhas("SELECT Tipo, Valor FROM VRK.VendaPagamento WHERE Venda_Id = " + v + " ORDER BY Id") + " " +
               Linhas("SELECT Passagem_Id, Valor FROM VRK.VendaPagamentoAcrescimo WHERE Venda_Id = " + v) + " " +
               Linhas("SELECT COUNT(*) FROM VRK.VendaPagamentoItem I JOIN VRK.VendaPagamento P ON P.Id = "
                      "I.VendaPagamento_Id WHERE P.Venda_Id = " + v);
    }
    std::string Carteira() {
        return Linhas("SELECT Valor, Utilizado, Tipo FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " +
                      std::to_string(carteira) + " ORDER BY Id");
    }
    int32_t Credito(double valor) {
        return dados->Inserir("VRK.CarteiraDigitalItem",
                              {{"CarteiraDigital_Id", V(carteira)}, {"Tipo", V("Crédito")}, {"Valor", D(valor)},
                               {"Utilizado", V("Não")}, {"DataValidade", V("2099-12-31")}});
    }
    std::string Erro(const std::string& metodo, json::array args, const char* classe = "TSMPagamento") {
        try {
            Pdv.Call(classe, metodo, std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }
    // The same call from the web platform: its error text, "" when it answered 200.
    std::string ErroRest(const std::string& metodo, const json::array& args, const char* classe = "TSMPagamento") {
        const auto r = velumar::test::HttpPost(Servidor->PortaHTTPEscuta(),
                                               std::string("/datasnap/rest/") + classe + "/" + metodo,
                                               json::serialize(args), velumar::test::BasicAuth(Web.Usuario, Web.Senha));
        if (r.Status == 200) return {};
        const json::value corpo = json::parse(r.Corpo);
        return std::string(corpo.at("error").as_string());
    }
    // A settlement element of the sale, or of a named credit of the test's wallet.
    json::value Elemento(int32_t venda, TTipoPagamento tipo, const char* texto, double valor, double recebido = 0,
                         int32_t credito = 0) {
        TVendaPagamentoEmpresa e;
        e.Venda_Id = venda;
        e.Empresa_Id = 2201;
        e.Usuario_Id = Operador.Usuario_Id;
        e.Tipo = texto;
        e.TipoPagamento = tipo;
        e.Valor = M(valor);
        e.CarteiraDigital_ValorRecebido = M(recebido);
        e.CarteiraDigital_Id = credito ? carteira : 0;
        e.CarteiraDigitalItem_Id = credito;
        return platform::rpc::TransferToJson(e);
    }
    json::value Tef(int32_t venda, double valor, const std::string& nsu) {
        TVendaPagamentoEmpresa t;
        t.Venda_Id = venda;
        t.Empresa_Id = 2201;
        t.Usuario_Id = Operador.Usuario_Id;
        t.Tipo = "CC";
        t.Valor = M(valor);
        t.VendaPagamentoItem.AutorizacaoCodigo = "A" + nsu;
        t.VendaPagamentoItem.EstabelecimentoCodigo = "E1";
        t.VendaPagamentoItem.ComprovanteNSU = nsu;
        t.VendaPagamentoItem.DataHoraTransacao = platform::Now();
        return platform::rpc::TransferToJson(t);
    }

    std::string outraCodigo;
    int32_t outra = 0;
    int32_t pessoa = 0;
    int32_t carteira = 0;
    int bilhetes = 0;
};

// The closing of a sale: another agency's sale, a sale of tickets with no payment, a
// discount beyond the fares or below zero, a surcharge beyond the payments or below zero
// are refused through each confirmer with nothing changed; the cashier's own paid sale
// with a discount within its fares and a surcharge within its payments closes.
TEST_F(RegrasPagamentoTest, ClosingASaleRefusesWhatTheSaleDoesNotAllow) {
    const std::string dono = kMsgVendaOutroSeccionamento;
    auto pdv = [](int32_t venda, double desconto, double acrescimo) {
        TFormaPagamentoPDV f;
        f.Venda_Id = venda;
        f.ValorDesconto = M(desconto);
        f.ValorAcrescimo = M(acrescimo);
        return json::array{platform::rpc::TransferToJson(f)};
    };
    struct Caso {
        const char* nome;
        const char* metodo;
        int32_t venda;
        std::function<json::array(int32_t)> args;
        std::string erro;
    };
    const int32_t alheia = Venda({60, 40}, 0, outra);
    const int32_t alheiaPaga = Venda({60, 40}, 100, outra);
    const int32_t semPagamento = Venda({60, 40});
    const int32_t paga = Venda({60, 40}, 100);
    const std::vector<Caso> casos = {
        {"desconto de outra agência", "ConfirmarPagamento", alheiaPaga,
         [](int32_t v) { return json::array{v, 500.0, 0.0, 0.0, false, "", ""}; },
         "Erro ao confirmar pagamentos: " + dono},
        {"desconto acima das tarifas", "ConfirmarPagamento", paga,
         [](int32_t v) { return json::array{v, 500.0, 0.0, 0.0, false, "", ""}; },
         "Erro ao confirmar pagamentos: Desconto de R$ 500,00 maior que o valor das passagens da venda (R$ 100,00)."},
        {"desconto de um centavo acima", "ConfirmarPagamento", paga,
         [](int32_t v) { return json::array{v, 100.01, 0.0, 0.0, false, "", ""}; },
         "Erro ao confirmar pagamentos: Desconto de R$ 100,01 maior que o valor das passagens da venda (R$ 100,00)."},
        {"desconto negativo", "ConfirmarPagamento", paga,
         [](int32_t v) { return json::array{v, -50.0, 0.0, 0.0, false, "", ""}; },
         "Erro ao confirmar pagamentos: O desconto não pode ser negativo."},
        {"acréscimo negativo", "ConfirmarPagamento", paga,
         [](int32_t v) { return json::array{v, 0.0, 0.0, -5.0, false, "", ""}; },
         "Erro ao confirmar pagamentos: O acréscimo não pode ser negativo."},
        // Paid exactly its tickets: nothing is left for a surcharge, which would create money.
        {"acréscimo acima do pago", "ConfirmarPagamento", paga,
         [](int32_t v) { return json::array{v, 0.0, 0.0, 0.01, false, "", ""}; },
         "Erro ao confirmar pagamentos: Acréscimo de R$ 0,01 maior que o que os pagamentos da venda têm além das "
         "passagens e dos acréscimos anteriores (R$ 0,00)."},
        {"confirmar venda de outra agência", "ConfirmarVenda", alheia, [](int32_t v) { return json::array{v}; },
         "Erro ao confirmar venda: " + dono},
        {"confirmar venda sem pagamento", "ConfirmarVenda", semPagamento, [](int32_t v) { return json::array{v}; },
         "Erro ao confirmar venda: Venda " + std::to_string(semPagamento) +
             " sem pagamento registrado: não é possível confirmá-la."},
        {"PDV de outra agência", "ConfirmarVendaPagamento_Id", alheiaPaga,
         [&](int32_t v) { return pdv(v, 0, 0); }, "Erro ao confirmar venda e pagamentos: " + dono},
        {"PDV sem pagamento", "ConfirmarVendaPagamento_Id", semPagamento, [&](int32_t v) { return pdv(v, 10, 0); },
         "Erro ao confirmar venda e pagamentos: Venda " + std::to_string(semPagamento) +
             " sem pagamento registrado: não é possível confirmá-la."},
        {"PDV desconto acima das tarifas", "ConfirmarVendaPagamento_Id", paga,
         [&](int32_t v) { return pdv(v, 500, 0); },
         "Erro ao confirmar venda e pagamentos: Desconto de R$ 500,00 maior que o valor das passagens da venda (R$ "
         "100,00)."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string antes = Estado(c.venda);
        EXPECT_EQ(Erro(c.metodo, c.args(c.venda)), c.erro);
        EXPECT_EQ(Estado(c.venda), antes);
    }
    // The same unknown owner from the web platform is not an owner check, but the bound is.
    EXPECT_EQ(ErroRest("ConfirmarPagamento", {alheiaPaga, 500.0, 0.0, 0.0, false, "", ""}),
              "Erro ao confirmar pagamentos: Desconto de R$ 500,00 maior que o valor das passagens da venda (R$ 100,00).");

    // The cashier's own sale: a discount of all the fares leaves them at 0, never below,
    // and the cash it paid for them is handed back as change; a surcharge within the
    // payments is spread; the sale confirms.
    EXPECT_EQ(Pdv.Call("TSMPagamento", "ConfirmarVendaPagamento_Id", pdv(paga, 100, 0)).Result, json::value(true));
    EXPECT_EQ(Estado(paga), "True; 0|0|0|0|60;0|0|0|0|40; Dinheiro|0;  0;");
    EXPECT_EQ(Linhas("SELECT Troco FROM VRK.VendaPagamento WHERE Venda_Id = " + std::to_string(paga)), "100;");
    const int32_t acrescida = Venda({60, 40}, 110);
    EXPECT_EQ(Pdv.Call("TSMPagamento", "ConfirmarPagamento", {acrescida, 0.0, 0.0, 10.0, false, "", ""}).Result,
              json::value(true));
    EXPECT_EQ(Linhas("SELECT SUM(Valor) FROM VRK.VendaPagamentoAcrescimo WHERE Venda_Id = " + std::to_string(acrescida)),
              "10;");
    // A second surcharge finds the payments' extra already taken.
    EXPECT_EQ(Erro("ConfirmarPagamento", {acrescida, 0.0, 0.0, 0.01, false, "", ""}),
              "Erro ao confirmar pagamentos: Acréscimo de R$ 0,01 maior que o que os pagamentos da venda têm além das "
              "passagens e dos acréscimos anteriores (R$ 0,00).");
    EXPECT_EQ(Pdv.Call("TSMPagamento", "ConfirmarVenda", {acrescida}).Result, json::value(true));
    EXPECT_EQ(Linhas("SELECT Confirmada FROM VRK.Venda WHERE Id = " + std::to_string(acrescida)), "True;");
}

// A payment pays tickets: a sale that holds none takes no payment, by hand, by settlement
// or by the terminal's report, cash or card, and nothing is written; a sale of tickets pays.
TEST_F(RegrasPagamentoTest, ASaleWithoutTicketsTakesNoPayment) {
    velumar::test::TravaBanco trava("velumar_pagamento_email");
    const int32_t vazia = Venda({});
    const std::string recusa = "A venda " + std::to_string(vazia) + " não tem passagens: não recebe pagamento.";
    struct Caso {
        const char* metodo;
        json::array args;
        std::string prefixo;
    } casos[] = {
        {"GerarPagamentoDinheiro", {vazia, Operador.Usuario_Id, 500.0}, "Erro ao gerar pahamento em dinheiro: "},
        {"GerarPagamento_EmpresaV2", {json::array{Elemento(vazia, tpDinheiro, "Dinheiro", 500)}},
         "Erro ao finalizar acerto: "},
        {"GerarPagamento_Empresa", {json::array{Elemento(vazia, tpCredito, "CC", 5000)}}, "Erro ao finalizar acerto: "},
        {"GravarTransacaoTEF_Empresa", {Tef(vazia, 5000, dados->Codigo("V"))}, "Erro ao gravar transação TEF Empresa: "},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        EXPECT_EQ(Erro(c.metodo, c.args), c.prefixo + recusa);
    }
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.VendaPagamento WHERE Venda_Id = " + std::to_string(vazia)), "0;");
    const int32_t comPassagem = Venda({36});
    EXPECT_EQ(Pdv.Call("TSMPagamento", "GerarPagamentoDinheiro", {comPassagem, Operador.Usuario_Id, 36.0}).Result,
              json::value(true));
    EXPECT_EQ(Linhas("SELECT Tipo, Valor FROM VRK.VendaPagamento WHERE Venda_Id = " + std::to_string(comPassagem)),
              "Dinheiro|36;");
}

// What a sale takes never passes what it still owes. On a sale paid its 36,00, typed cash,
// a card through every writer, a wallet credit and a card settlement of thousands are each
// refused with nothing written. Beside them the flows they must not break: cash handed over
// above what is owed pays it and keeps the rest as change (a card-and-cash settlement sent
// twice is kept once), a card for exactly what is owed, a surcharge at the closing taken
// from the change, and a discount at the closing handed back as change (refused when a
// card paid).
TEST_F(RegrasPagamentoTest, ASaleTakesNoMoreThanItStillOwes) {
    velumar::test::TravaBanco trava("velumar_pagamento_email");
    const int32_t paga = Venda({36}, 36);
    const int32_t credito = Credito(50);
    const std::string v = std::to_string(paga);
    auto excede = [&](const char* valor) {
        return std::string("O valor do pagamento excede o valor em aberto da venda. Pagamento de R$ ") + valor +
               " na venda " + v + ", que tem R$ 0,00 em aberto.";
    };
    TAcerto cartao;
    cartao.Venda_Id = paga;
    cartao.PlanoPagto_Id = 14;
    cartao.TipoAcerto = acCartao;
    cartao.TipoModulo = mdVenda;
    cartao.Agencia = agenciaCodigo;
    cartao.Valor = 9000;
    cartao.TEF.NSU = cartao.TEF.NSUComprovante = dados->Codigo("S");
    TAcertoTEFNew transacao;
    transacao.Descricao = "Credito";
    transacao.Venda_Id = paga;
    transacao.NSU = transacao.NSUComprovante = dados->Codigo("T");
    transacao.Valor = 9000;
    transacao.Agencia = agenciaCodigo;
    Limpeza.push_back("DELETE FROM VRK.PlanoAcertoTEF WHERE PlanoAcerto_Id IN (SELECT PlanoAcerto_Id FROM "
                      "VRK.VendaPlanoAcerto WHERE Venda_Id = " + v + ")");
    Limpeza.push_back("DELETE FROM VRK.PlanoAcerto WHERE Id IN (SELECT PlanoAcerto_Id FROM VRK.VendaPlanoAcerto "
                      "WHERE Venda_Id = " + v + ")");
    Limpeza.push_back("DELETE FROM VRK.VendaPlanoAcerto WHERE Venda_Id = " + v);
    Limpeza.push_back("DELETE FROM VRK.AcertoTEF WHERE Venda_Id = " + v);
    const std::string acertoAcima =
        "Acerto recusado: o acertado na venda " + v + " (R$ 9.000,00) passaria do seu valor (R$ 36,00).";
    struct Caso {
        const char* nome;
        const char* classe;
        const char* metodo;
        json::array args;
        std::string erro;
    };
    const std::vector<Caso> casos = {
        {"dinheiro digitado", "TSMPagamento", "GerarPagamentoDinheiro", {paga, Operador.Usuario_Id, 9000.0},
         "Erro ao gerar pahamento em dinheiro: " + excede("9.000,00")},
        {"dinheiro no acerto", "TSMPagamento", "GerarPagamento",
         {json::array{Elemento(paga, tpDinheiro, "Dinheiro", 9000)}}, "Erro ao finalizar acerto: " + excede("9.000,00")},
        {"cartão no acerto", "TSMPagamento", "GerarPagamento_EmpresaV2",
         {json::array{Elemento(paga, tpCredito, "CC", 5000)}}, "Erro ao finalizar acerto: " + excede("5.000,00")},
        {"PIX no acerto", "TSMPagamento", "GerarPagamento_Empresa", {json::array{Elemento(paga, tpPIX, "PIX", 5000)}},
         "Erro ao finalizar acerto: " + excede("5.000,00")},
        {"crédito da carteira", "TSMPagamento", "GerarPagamento_Empresa",
         {json::array{Elemento(paga, tpCarteiraDigital, "Carteira digital", 50, 50, credito)}},
         "Erro ao finalizar acerto: " + excede("50,00")},
        {"transação do terminal", "TSMPagamento", "GravarTransacaoTEF", {Tef(paga, 5000, dados->Codigo("1"))},
         excede("5.000,00")},
        {"transação do terminal por empresa", "TSMPagamento", "GravarTransacaoTEF_Empresa",
         {Tef(paga, 5000, dados->Codigo("2"))}, excede("5.000,00")},
        {"transação digitada", "TSMPagamento", "GravarTransacaoTEFManual", {Tef(paga, 5000, dados->Codigo("3"))},
         excede("5.000,00")},
        {"acerto de cartão", "TSMVendas", "AcertoTEF_PorEmpresa",
         {"00001", json::array{platform::rpc::TransferToJson(cartao)}}, "Erro ao finalizar acerto: " + acertoAcima},
        {"plano de cartão", "TSMVendas", "GravarAcertoTEFAposConfirmarTransacao",
         {platform::rpc::TransferToJson(transacao), paga, "00001"}, acertoAcima},
        // A standing sale's payment is no money the company owes: it credits no wallet.
        {"crédito da venda na carteira", "TSMVendas", "GravarCreditoCarteiraDigital",
         {pessoa, Operador.Usuario_Id, agencia, paga, "Reembolso", platform::rpc::CurrencyToJson(M(9000)), 47000.0},
         "O crédito na carteira digital vem de uma devolução"},
    };
    const std::string retrato = "SELECT (SELECT COUNT(*) FROM VRK.VendaPlanoAcerto WHERE Venda_Id = " + v +
                                "), (SELECT COUNT(*) FROM VRK.AcertoTEF WHERE Venda_Id = " + v +
                                "), (SELECT COUNT(*) FROM VRK.VendaTransacaoCartao WHERE Venda_Id = " + v + ")";
    const std::string antes = Estado(paga) + Carteira() + Linhas(retrato);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string erro = Erro(c.metodo, c.args, c.classe);
        EXPECT_NE(erro.find(c.erro), std::string::npos) << erro;
        EXPECT_EQ(Estado(paga) + Carteira() + Linhas(retrato), antes);
    }

    auto pagamentos = [&](int32_t venda) {
        return Linhas("SELECT Tipo, Valor, Troco FROM VRK.VendaPagamento WHERE Venda_Id = " + std::to_string(venda) +
                      " ORDER BY Id");
    };
    // Cash handed over above what is owed: the sale is paid, the rest is change.
    const int32_t troco = Venda({36});
    EXPECT_EQ(Erro("GerarPagamentoDinheiro", {troco, Operador.Usuario_Id, 50.0}), "");
    EXPECT_EQ(pagamentos(troco), "Dinheiro|36|14;");
    EXPECT_EQ(Erro("ConfirmarVenda", {troco}), "");

    // A settlement naming the cash first and then the card: the card is kept whole and the
    // cash pays the rest; sent again, as by a terminal whose answer was lost, it is the same.
    const int32_t dividida = Venda({36});
    const json::array acerto{Elemento(dividida, tpDinheiro, "Dinheiro", 30), Elemento(dividida, tpCredito, "CC", 20)};
    for (int vez = 0; vez < 2; ++vez) EXPECT_EQ(Erro("GerarPagamento_EmpresaV2", {acerto}), "") << vez;
    EXPECT_EQ(pagamentos(dividida), "Cartão de crédito|20|<null>;Dinheiro|16|14;");

    // A card for exactly what is owed, and not a cent more.
    const int32_t exata = Venda({36});
    EXPECT_EQ(Erro("GerarPagamento_EmpresaV2", {json::array{Elemento(exata, tpCredito, "CC", 36)}}), "");
    const int32_t umCentavo = Venda({36});
    EXPECT_EQ(Erro("GerarPagamento_EmpresaV2", {json::array{Elemento(umCentavo, tpCredito, "CC", 36.01)}}),
              "Erro ao finalizar acerto: O valor do pagamento excede o valor em aberto da venda. Pagamento de "
              "R$ 36,01 na venda " + std::to_string(umCentavo) + ", que tem R$ 36,00 em aberto.");
    EXPECT_EQ(pagamentos(exata) + pagamentos(umCentavo), "Cartão de crédito|36|<null>;");

    // A surcharge at the closing keeps the change it names in the drawer: no more than it.
    const int32_t acrescida = Venda({36});
    EXPECT_EQ(Erro("GerarPagamentoDinheiro", {acrescida, Operador.Usuario_Id, 46.0}), "");
    EXPECT_EQ(Erro("ConfirmarPagamento", {acrescida, 0.0, 0.0, 10.01, false, "", ""}),
              "Erro ao confirmar pagamentos: Acréscimo de R$ 10,01 maior que o que os pagamentos da venda têm além das "
              "passagens e dos acréscimos anteriores (R$ 10,00).");
    EXPECT_EQ(pagamentos(acrescida), "Dinheiro|36|10;");
    EXPECT_EQ(Erro("ConfirmarPagamento", {acrescida, 0.0, 0.0, 10.0, false, "", ""}), "");
    EXPECT_EQ(pagamentos(acrescida), "Dinheiro|46|<null>;");
    EXPECT_EQ(Linhas("SELECT SUM(Valor) FROM VRK.VendaPagamentoAcrescimo WHERE Venda_Id = " + std::to_string(acrescida)),
              "10;");

    // A discount at the closing lowers what the sale owes: the cash it paid for is change; a
    // card cannot give it back, so the closing is refused with nothing changed.
    auto pdv = [](int32_t venda, double desconto) {
        TFormaPagamentoPDV f;
        f.Venda_Id = venda;
        f.ValorDesconto = M(desconto);
        return json::array{platform::rpc::TransferToJson(f)};
    };
    const int32_t emDinheiro = Venda({36});
    EXPECT_EQ(Erro("GerarPagamentoDinheiro", {emDinheiro, Operador.Usuario_Id, 36.0}), "");
    EXPECT_EQ(Erro("ConfirmarVendaPagamento_Id", pdv(emDinheiro, 6)), "");
    EXPECT_EQ(pagamentos(emDinheiro), "Dinheiro|30|6;");
    const std::string depois = Estado(exata);
    EXPECT_EQ(Erro("ConfirmarVendaPagamento_Id", pdv(exata, 6)),
              "Erro ao confirmar venda e pagamentos: O valor do pagamento excede o valor em aberto da venda. Os "
              "pagamentos da venda " + std::to_string(exata) + " passariam do seu valor em R$ 6,00.");
    EXPECT_EQ(Estado(exata), depois);
}

// The payment writers: a negative amount through every one of them, a named wallet credit
// asked for more than it holds, and another's credit, are refused with nothing written;
// a credit within its value pays, and what it keeps is its own value less what it paid.
TEST_F(RegrasPagamentoTest, PaymentWritersRefuseNegativesAndCreditsBeyondTheirValue) {
    // The notice e-mail parameters, which another test removes for a moment.
    velumar::test::TravaBanco trava("velumar_pagamento_email");
    const int32_t venda = Venda({100});
    const int32_t cinquenta = Credito(50);
    const std::string negativo = "Valor do pagamento não pode ser negativo.";
    struct Caso {
        const char* nome;
        const char* metodo;
        json::array args;
        std::string erro;
    };
    const std::vector<Caso> casos = {
        {"GerarPagamento", "GerarPagamento", {json::array{Elemento(venda, tpDinheiro, "Dinheiro", -500)}},
         "Erro ao finalizar acerto: " + negativo},
        {"GerarPagamento_Empresa", "GerarPagamento_Empresa",
         {json::array{Elemento(venda, tpDinheiro, "Dinheiro", 100), Elemento(venda, tpPIX, "PIX", -500)}},
         "Erro ao finalizar acerto: " + negativo},
        {"GerarPagamento_EmpresaV2", "GerarPagamento_EmpresaV2",
         {json::array{Elemento(venda, tpCredito, "CC", -500)}}, "Erro ao finalizar acerto: " + negativo},
        {"valor recebido negativo", "GerarPagamento_Empresa",
         {json::array{Elemento(venda, tpCarteiraDigital, "Carteira digital", 50, -50, cinquenta)}},
         "Erro ao finalizar acerto: " + negativo},
        {"GerarPagamentoDinheiro", "GerarPagamentoDinheiro", {venda, Operador.Usuario_Id, -500.0},
         "Erro ao gerar pahamento em dinheiro: " + negativo},
        {"GravarTransacaoTEF", "GravarTransacaoTEF", {Tef(venda, -500, dados->Codigo("1"))},
         "Erro ao gravar transação TEF: " + negativo},
        {"GravarTransacaoTEF_Empresa", "GravarTransacaoTEF_Empresa", {Tef(venda, -500, dados->Codigo("2"))},
         "Erro ao gravar transação TEF Empresa: " + negativo},
        {"GravarTransacaoTEFManual", "GravarTransacaoTEFManual", {Tef(venda, -500, dados->Codigo("3"))},
         "Erro ao gravar transação TEF Manual: " + negativo},
        {"GravarTransacaoTEFManual_Empresa", "GravarTransacaoTEFManual_Empresa", {Tef(venda, -500, dados->Codigo("4"))},
         "Erro ao gravar transação TEF Manual: " + negativo},
        {"crédito de 50,00 pagando 500,00", "GerarPagamento_Empresa",
         {json::array{Elemento(venda, tpCarteiraDigital, "Carteira digital", 500, 500, cinquenta)}},
         "Erro ao finalizar acerto: O crédito digital " + std::to_string(cinquenta) +
             " tem R$ 50,00 disponível e não paga R$ 500,00."},
        {"o mesmo por GerarPagamento", "GerarPagamento",
         {json::array{Elemento(venda, tpCarteiraDigital, "Carteira digital", 50.01, 50.01, cinquenta)}},
         "Erro ao finalizar acerto: O crédito digital " + std::to_string(cinquenta) +
             " tem R$ 50,00 disponível e não paga R$ 50,01."},
    };
    const std::string antes = Estado(venda) + Carteira();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Erro(c.metodo, c.args), c.erro);
        EXPECT_EQ(Estado(venda) + Carteira(), antes);
    }
    // The web platform's settlement meets the same bound.
    json::array acerto;
    acerto.push_back(Elemento(venda, tpCarteiraDigital, "Carteira digital", 500, 500, cinquenta));
    json::array web;
    web.push_back(acerto);
    EXPECT_EQ(ErroRest("GerarPagamento_Empresa", web),
              "Erro ao finalizar acerto: O crédito digital " + std::to_string(cinquenta) +
                  " tem R$ 50,00 disponível e não paga R$ 500,00.");
    EXPECT_EQ(Estado(venda) + Carteira(), antes);

    // Within its value: 500,00 asked of the element but 50,00 received pays 50,00 and
    // leaves no remainder credit; a credit of 50,00 paying 30,00 keeps 20,00.
    auto pagar = [&](const char* metodo, const json::array& acerto) {
        return Pdv.Call("TSMPagamento", metodo, {acerto}).Result;
    };
    EXPECT_EQ(pagar("GerarPagamento_Empresa",
                    {Elemento(venda, tpCarteiraDigital, "Carteira digital", 500, 50, cinquenta)}),
              json::value(true));
    EXPECT_EQ(Carteira(), "50|Pagamento|Crédito;");
    const int32_t outraVenda = Venda({30});
    const int32_t outroCredito = Credito(50);
    EXPECT_EQ(pagar("GerarPagamento_Empresa",
                    {Elemento(outraVenda, tpCarteiraDigital, "Carteira digital", 30, 30, outroCredito)}),
              json::value(true));
    EXPECT_EQ(Carteira(), "50|Pagamento|Crédito;50|Pagamento|Crédito;20|Não|Crédito;");
    EXPECT_EQ(Linhas("SELECT Tipo, Valor FROM VRK.VendaPagamento WHERE Venda_Id IN (" + std::to_string(venda) + "," +
                     std::to_string(outraVenda) + ") ORDER BY Id"),
              "Carteira digital|50;Carteira digital|30;");
    // A spent credit pays nothing more.
    EXPECT_EQ(Erro("GerarPagamento_Empresa",
                   {json::array{Elemento(outraVenda, tpCarteiraDigital, "Carteira digital", 10, 10, cinquenta)}}),
              "Erro ao finalizar acerto: Crédito digital não disponível: " + std::to_string(cinquenta));

    // Two sales naming one credit at the same moment: one pays, the other is refused.
    auto segundo = velumar::test::ConectarCliente(*Servidor);
    Vincular(*segundo, Operador.Usuario_Id);
    const int32_t quarenta = Credito(40);
    const int32_t a = Venda({40}), b = Venda({40});
    json::array pa, pb;
    pa.push_back(json::array{Elemento(a, tpCarteiraDigital, "Carteira digital", 40, 40, quarenta)});
    pb.push_back(json::array{Elemento(b, tpCarteiraDigital, "Carteira digital", 40, 40, quarenta)});
    const int certos = pagamentostest::AoMesmoTempo(Pdv, *segundo, [&](velumar::test::RpcClient& c) {
        c.Call("TSMPagamento", "GerarPagamento_Empresa", &c == &Pdv ? pa : pb);
    });
    EXPECT_EQ(certos, 1);
    EXPECT_EQ(Linhas("SELECT COUNT(*), SUM(P.Valor) FROM VRK.CarteiraDigitalItemVendaPagamento L JOIN VRK.VendaPagamento P "
                     "ON P.Id = L.VendaPagamento_Id WHERE L.CarteiraDigitalItem_Id = " + std::to_string(quarenta)),
              "1|40;");
    segundo->Close();
}

// ---- Cashback ----

class CashbackRegrasTest : public pagamentostest::AgenciaPropriaTest {
protected:
    CashbackRegrasTest() : AgenciaPropriaTest("TSMCashBack", "Agência cashback") {}
    void SetUp() override {
        AgenciaPropriaTest::SetUp();
        if (HasFatalFailure()) return;
        pessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Cliente cashback")}});
        carteira = dados->Inserir("VRK.CarteiraDigital", {{"Pessoa_Id", V(pessoa)}});
        dados->Inserir("VRK.CarteiraDigitalSituacao", {{"CarteiraDigital_Id", V(carteira)}, {"Situacao", V("Normal")}});
        const std::string w = std::to_string(carteira);
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalItemCashback WHERE CarteiraDigitalItem_Id IN (SELECT Id FROM "
                          "VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + w + ")");
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + w);
        dezPorCento = Regra("Percentual", 10);
        mil = Regra("Valor", 1000);
    }
    int32_t Regra(const char* tipo, double valor) {
        return dados->Inserir("VRK.Cashback", {{"Linha_Id", V(4001)}, {"Descricao", V("Regra do teste")},
                                               {"Tipo", V(tipo)}, {"Valor", D(valor)}});
    }
    // A ticket issued by the agency of code `codigo` (the test's own when empty), whose
    // passenger is the wallet's owner.
    int32_t Passagem(double tarifa, const std::string& codigo = "", const char* situacao = "N") {
        const std::string emissora = codigo.empty() ? agenciaCodigo : codigo;
        const int32_t p = dados->Inserir(
            "DaROD.MSGPA50",
            {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V("       BPE")}, {"Serie", V("1")},
             {"Bilhete", V(dados->Codigo(std::to_string(++bilhetes)))}, {"Agencia", V(emissora)},
             {"CodAgExt", V(emissora)},
             {"Tarifa", D(tarifa)}, {"TaxaEmb", D(0)}, {"Seguro", D(0)}, {"Pedagio", D(0)}, {"SitBilh", V(situacao)}});
        dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(p)}, {"Passageiro_Id", V(pessoa)}});
        return p;
    }
    json::array Credito(int32_t passagem, int32_t regra, double valor) {
        TGerarCashback g;
        g.CarteiraDigital_Id = carteira;
        g.Usuario_Id = Operador.Usuario_Id;
        g.Seccionamento_Id = agencia;
        g.Cashback_Id = regra;
        g.Passagem_Id = passagem;
        g.Referencia_Id = passagem;
        g.Tipo = "Cashback";
        g.Valor = M(valor);
        g.Utilizado = "NÃO";
        g.DataOperacao = platform::Now();
        g.DataValidade = platform::IncMonth(platform::Today(), 12);
        return json::array{platform::rpc::TransferToJson(g)};
    }
    std::string Itens() {
        return Linhas("SELECT I.Referencia_Id, I.Valor, I.Tipo, COUNT(C.Id) FROM VRK.CarteiraDigitalItem I LEFT JOIN "
                      "VRK.CarteiraDigitalItemCashback C ON C.CarteiraDigitalItem_Id = I.Id WHERE I.CarteiraDigital_Id = " +
                      std::to_string(carteira) + " GROUP BY I.Id ORDER BY I.Id");
    }
    std::string Erro(json::array args) {
        try {
            Pdv.Call("TSMCashBack", "GerarCreditoDigitalCashBack", std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }

    int32_t pessoa = 0;
    int32_t carteira = 0;
    int32_t dezPorCento = 0;
    int32_t mil = 0;
    int bilhetes = 0;
};

// A ticket's cashback is its rule's share of what was paid, whatever the call sends, and
// it is credited once whatever the amount of a later call; an unknown rule, a ticket that
// is not valid or not the cashier's, or a wallet that does not exist get a refusal and
// nothing written.
TEST_F(CashbackRegrasTest, CreditedAtItsRuleOnceWhateverTheAmountSent) {
    const int32_t cinquenta = Passagem(50);
    const std::string p = std::to_string(cinquenta);
    auto r = Pdv.Call("TSMCashBack", "GerarCreditoDigitalCashBack", Credito(cinquenta, dezPorCento, 1000));
    EXPECT_EQ(r.Result, json::value(true));
    TGerarCashback volta;
    platform::rpc::TransferFromJson(r.Out.at(0), volta);
    EXPECT_EQ(volta.Valor, M(5));
    for (double outro : {999.99, 5.0, 0.0})
        EXPECT_EQ(Pdv.Call("TSMCashBack", "GerarCreditoDigitalCashBack", Credito(cinquenta, mil, outro)).Result,
                  json::value(true));
    EXPECT_EQ(Itens(), p + "|5|Cashback|1;");
    // A value rule above the fare gives the fare; from the web platform too, once.
    const int32_t trinta = Passagem(30);
    const std::string web = json::serialize(Credito(trinta, mil, 1000));
    for (int vez = 0; vez < 2; ++vez) {
        const auto h = velumar::test::HttpPost(Servidor->PortaHTTPEscuta(),
                                               "/datasnap/rest/TSMCashBack/GerarCreditoDigitalCashBack", web,
                                               velumar::test::BasicAuth(Web.Usuario, Web.Senha));
        EXPECT_EQ(h.Status, 200) << h.Corpo;
    }
    EXPECT_EQ(Itens(), p + "|5|Cashback|1;" + std::to_string(trinta) + "|30|Cashback|1;");

    const int32_t alheia = Passagem(50, dados->Codigo("X"));
    const int32_t cancelada = Passagem(50, "", "C");
    const int32_t livre = Passagem(50);
    struct Caso {
        const char* nome;
        json::array args;
        std::string erro;
    };
    json::array semCarteira = Credito(livre, dezPorCento, 5);
    semCarteira[0].as_object()["fields"].as_object()["CarteiraDigital_Id"] = 0;
    const std::vector<Caso> casos = {
        {"passagem de outra agência", Credito(alheia, dezPorCento, 5), kMsgVendaOutroSeccionamento},
        {"passagem cancelada", Credito(cancelada, dezPorCento, 5),
         "Erro ao gerar crédito digital no cash back: A passagem " + std::to_string(cancelada) +
             " não está válida (situação \"C\"): não gera cashback."},
        {"passagem inexistente", Credito(0, dezPorCento, 5),
         "Erro ao gerar crédito digital no cash back: Passagem não encontrada: 0"},
        {"regra inexistente", Credito(livre, 0, 5),
         "Erro ao gerar crédito digital no cash back: Regra de cashback não encontrada: 0"},
        {"carteira inexistente", semCarteira, "Erro ao gerar crédito digital no cash back: Carteira digital não encontrada: 0"},
    };
    const std::string antes = Itens();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Erro(c.args), c.erro);
        EXPECT_EQ(Itens(), antes);
    }
}

// Two clients crediting one ticket at once, each with its own amount: one credit, at the
// rule's amount. A credit spent and given back by a refund still counts as the ticket's.
TEST_F(CashbackRegrasTest, TwoClientsCreditATicketOnce) {
    auto segundo = velumar::test::ConectarCliente(*Servidor);
    Vincular(*segundo, Operador.Usuario_Id);
    for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE(rodada);
        const int32_t passagem = Passagem(80);
        const json::array a = Credito(passagem, dezPorCento, 1000), b = Credito(passagem, dezPorCento, 999.99);
        const int certos = pagamentostest::AoMesmoTempo(Pdv, *segundo, [&](velumar::test::RpcClient& c) {
            c.Call("TSMCashBack", "GerarCreditoDigitalCashBack", &c == &Pdv ? a : b);
        });
        EXPECT_EQ(certos, 2);
        EXPECT_EQ(Linhas("SELECT COUNT(*), SUM(I.Valor) FROM VRK.CarteiraDigitalItem I JOIN VRK.CarteiraDigitalItemCashback C "
                         "ON C.CarteiraDigitalItem_Id = I.Id WHERE C.Passagem_Id = " + std::to_string(passagem)),
                  "1|8;");
    }
    segundo->Close();

    // The ticket's credit spent (a remainder of it kept its origin) is still its credit.
    const int32_t passagem = Passagem(40);
    const int32_t gasto = dados->Inserir("VRK.CarteiraDigitalItem",
                                         {{"CarteiraDigital_Id", V(carteira)}, {"Tipo", V("Cashback")}, {"Valor", D(4)},
                                          {"Referencia_Id", V(passagem)}, {"Utilizado", V("Pagamento")},
                                          {"DataValidade", V("2099-12-31")}});
    (void)gasto;
    const std::string antes = Itens();
    EXPECT_EQ(Pdv.Call("TSMCashBack", "GerarCreditoDigitalCashBack", Credito(passagem, dezPorCento, 4)).Result,
              json::value(true));
    EXPECT_EQ(Itens(), antes);
}

}  // namespace
}  // namespace pagamentoregras
