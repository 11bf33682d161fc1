// The payments module and the digital wallet over TCP against the private database: the
// settlement of a sale (cash, wallet credits, card), the terminal's and the typed-in TEF
// transactions, the closing of a paid sale, the payment forms and the wallet.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/uTipo_Pagamento.h"
#include "host/uDonoVenda.h"
#include "platform/core/DateTime.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Transfer.h"
#include "payments/PagamentosTeste.h"
#include "sales/VendasTeste.h"
#include "sales/cards/uServicoCartoes.h"

namespace vendastest {
namespace {

platform::Variant D(double v) { return platform::Variant(v); }

std::shared_ptr<const platform::DataPacket> Pacote(const json::value& v) {
    const json::string& xml = v.as_object().at("packet").as_string();
    return platform::DataPacket::FromXml(std::string_view(xml.data(), xml.size()));
}

class PagamentoTest : public VendasTest {
protected:
    void SetUp() override {
        VendasTest::SetUp();
        agenciaCodigo = dados->Codigo("S");
        agencia = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(agenciaCodigo)}, {"Nome", V("Agência pagamentos")}});
        pessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Passageiro pagamentos")}});
        // The cashier settles the sales of its own agency: the test's sales are that agency's.
        Caixa(agencia, agenciaCodigo);
    }
    // The clients' principal: the seed operator at the agency given.
    void Caixa(int32_t seccionamento, const std::string& codigo) {
        Operador.Seccionamento_Id = seccionamento;
        Operador.Seccionamento_Codigo = codigo;
        Pdv.Close();
        Conectar(Pdv);
    }

    // A sale of the test's agency with tickets of these fares (voucher tickets, with a
    // complement each unless told otherwise).
    int32_t Venda(const std::vector<double>& tarifas, bool complemento = true) {
        const int32_t v = dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Seccionamento_Id", V(agencia)}});
        for (double t : tarifas) {
            const int32_t p = dados->Inserir(
                "DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V("   VOUCHER")},
                                  {"Serie", V("1")}, {"Bilhete", V(dados->Codigo(std::to_string(++bilhetes)))},
                                  {"CodOrig", V("0001")}, {"CodDes", V("0120")}, {"Tarifa", D(t)}, {"TaxaEmb", D(0.0)},
                                  {"Seguro", D(0.0)}, {"Pedagio", D(0.0)}, {"Balsa", D(0.0)}, {"TipoBilh", V("01")},
                                  {"SitBilh", V("N")}});
            passagens.push_back(p);
            if (complemento)
                dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(p)}, {"TarifaReal", D(t)},
                                                            {"TarifaPromocional", D(t)}, {"ValorTotalPago", D(t)}});
            dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(v)}, {"MSGPA50_Id", V(p)}});
        }
        return v;
    }
    // The passenger's wallet ("Normal") with cashback credits, spent in this order.
    std::vector<int32_t> Creditos(const std::vector<double>& valores) {
        if (!carteira) {
            carteira = dados->Inserir("VRK.CarteiraDigital", {{"Pessoa_Id", V(pessoa)}});
            dados->Inserir("VRK.CarteiraDigitalSituacao",
                           {{"CarteiraDigital_Id", V(carteira)}, {"Situacao", V("Normal")}});
        }
        std::vector<int32_t> ids;
        int validade = 2099;
        for (double v : valores) {
            const int32_t i = dados->Inserir(
                "VRK.CarteiraDigitalItem",
                {{"CarteiraDigital_Id", V(carteira)}, {"Tipo", V("Cashback")}, {"Valor", D(v)}, {"Utilizado", V("Não")},
                 {"DataValidade", V(std::to_string(validade--) + "-12-31")}, {"DataHoraRegistro", V("2026-01-01 10:00:00")}});
            dados->Inserir("VRK.CarteiraDigitalItemCashback", {{"CarteiraDigitalItem_Id", V(i)}, {"Cashback_Id", V(7)},
                                                               {"Passagem_Id", V(99)}, {"Ativo", V(1)}});
            ids.push_back(i);
        }
        return ids;
    }
    void ContaCartao() { dados->Inserir("VRK.SeccionamentoCartaoKacard", {{"Seccionamento_Id", V(agencia)}, {"Ativo", V(1)}}); }

    json::value Elemento(int32_t venda, TTipoPagamento tipo, const char* texto, double valor, double recebido = 0,
                         const std::string& nsu = "") {
        TVendaPagamentoEmpresa e;
        e.Venda_Id = venda;
        e.Empresa_Id = 2201;
        e.Passageiro_Id = pessoa;
        e.Usuario_Id = 3002;
        e.Tipo = texto;
        e.TipoPagamento = tipo;
        e.Valor = platform::Currency::FromDouble(valor);
        e.CarteiraDigital_ValorRecebido = platform::Currency::FromDouble(recebido);
        e.Agencia_Codigo = "0001";  // what the client claims; the sale's agency wins
        if (!nsu.empty()) {
            e.VendaPagamentoItem.ComprovanteNSU = nsu;
            e.VendaPagamentoItem.AutorizacaoCodigo = "AUT" + nsu;
            e.VendaPagamentoItem.Operacao = "Crédito";
            e.VendaPagamentoItem.CartaoNumero = "4111111111111111";
            e.VendaPagamentoItem.Comprovante1Via = "VIA CLIENTE";
        }
        return platform::rpc::TransferToJson(e);
    }
    std::string ErroPagamento(const std::string& metodo, json::array args, const char* classe = "TSMPagamento") {
        try {
            Pdv.Call(classe, metodo, std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }
    json::value Pagar(const std::string& metodo, json::array args) {
        return Pdv.Call("TSMPagamento", metodo, std::move(args)).Result;
    }
    std::string Linhas(const std::string& sql) { return pagamentostest::Linhas(*db, sql); }
    void LimparPagamentos(int32_t venda) {
        const std::string v = std::to_string(venda);
        for (const char* t : {"VendaPagamentoItem WHERE VendaPagamento_Id IN (SELECT Id FROM VRK.VendaPagamento WHERE Venda_Id = ",
                              "VendaPagamentoSituacao WHERE VendaPagamento_Id IN (SELECT Id FROM VRK.VendaPagamento WHERE Venda_Id = ",
                              "VendaPagamentoPassagem WHERE VendaPagamento_Id IN (SELECT Id FROM VRK.VendaPagamento WHERE Venda_Id = ",
                              "CarteiraDigitalItemVendaPagamento WHERE VendaPagamento_Id IN (SELECT Id FROM VRK.VendaPagamento WHERE Venda_Id = "})
            Limpeza.Primeiro(std::string("DELETE FROM VRK.") + t + v + ")");
        Limpeza.push_back("DELETE FROM VRK.VendaPagamento WHERE Venda_Id = " + v);
        Limpeza.push_back("DELETE FROM VRK.VendaTransacaoCartao WHERE Venda_Id = " + v);
        Limpeza.push_back("DELETE FROM VRK.VendaPagamentoAcrescimo WHERE Venda_Id = " + v);
    }

    std::string agenciaCodigo;
    int32_t agencia = 0;
    int32_t pessoa = 0;
    int32_t carteira = 0;
    int bilhetes = 0;
    std::vector<int32_t> passagens;
};

// On tickets of 175: cash 10 and 5, wallet 60 over credits 30 and 50, card 100 with an NSU: one cash row of 15
// with its card-programme sale, wallet rows of 30 and 30 with a remainder credit of 20 that
// keeps the cashback origin, one card row with one masked item; the same settlement again
// writes nothing; a zero value or credits that cannot cover the wallet part write nothing.
TEST_F(PagamentoTest, SettlementOfASaleIsRecordedOnce) {
    ContaCartao();
    const int32_t venda = Venda({60, 40, 75});
    LimparPagamentos(venda);
    const auto creditos = Creditos({30, 50});
    Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalItemCashback WHERE CarteiraDigitalItem_Id IN (SELECT Id FROM "
                      "VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + std::to_string(carteira) + ")");
    Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + std::to_string(carteira));
    // An NSU of this process's own: a card receipt's NSU is taken once a day by any sale.
    const std::string nsu = dados->Codigo("U");
    const json::array acerto{Elemento(venda, tpDinheiro, "Dinheiro", 10), Elemento(venda, tpDinheiro, "Dinheiro", 5),
                             Elemento(venda, tpCarteiraDigital, "Carteira digital", 60, 60),
                             Elemento(venda, tpCredito, "CC", 100, 0, nsu)};
    const std::string v = std::to_string(venda);
    const std::string pagamentos = "SELECT Tipo, Valor, PessoaEmpresa_Id FROM VRK.VendaPagamento WHERE Venda_Id = " + v +
                                   " ORDER BY Id";
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        auto r = Pdv.Call("TSMPagamento", "GerarPagamento_EmpresaV2", {acerto});
        EXPECT_EQ(r.Result, json::value(true));
        EXPECT_EQ(r.Out.at(0), json::value(1000));
        // The cash, whose excess over what the sale owes would be change, is written last.
        EXPECT_EQ(Linhas(pagamentos), "Carteira digital|30|2201;Carteira digital|30|2201;Cartão de crédito|100|2201;"
                                      "Dinheiro|15|2201;");
        EXPECT_EQ(Linhas("SELECT Valor, Tipo FROM VRK.VendaTransacaoCartao WHERE Venda_Id = " + v), "15|Venda;");
        EXPECT_EQ(Linhas("SELECT I.ComprovanteNSU, I.CartaoNumero, I.Comprovante1Via FROM VRK.VendaPagamentoItem I JOIN "
                         "VRK.VendaPagamento P ON P.Id = I.VendaPagamento_Id WHERE P.Venda_Id = " + v),
                  nsu + "|4111 11** **** ****|VIA CLIENTE;");
        EXPECT_EQ(Linhas("SELECT Valor, Utilizado, Observacao FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " +
                         std::to_string(carteira) + " ORDER BY Id"),
                  "30|Pagamento|<null>;50|Pagamento|<null>;20|Não|Cashback saldo;");
        EXPECT_EQ(Linhas("SELECT C.Cashback_Id, C.Passagem_Id, C.Ativo, C.Sistema FROM VRK.CarteiraDigitalItemCashback C "
                         "JOIN VRK.CarteiraDigitalItem I ON I.Id = C.CarteiraDigitalItem_Id WHERE I.Observacao = "
                         "'Cashback saldo' AND I.CarteiraDigital_Id = " + std::to_string(carteira)),
                  "7|99|True|VRK;");
        // The procedure spread the payments over the three tickets.
        EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.VendaPagamentoPassagem PP JOIN VRK.VendaPagamento P ON P.Id = "
                         "PP.VendaPagamento_Id WHERE P.Venda_Id = " + v),
                  "12;");
    }
    (void)creditos;

    struct Caso {
        const char* nome;
        json::array acerto;
        std::string erro;
    };
    const int32_t outra = Venda({50});
    LimparPagamentos(outra);
    const std::vector<Caso> casos = {
        {"valor zero", {Elemento(outra, tpDinheiro, "Dinheiro", 10), Elemento(outra, tpPIX, "PIX", 0)},
         "Erro ao finalizar acerto: Acerto TEF sem valor"},
        {"créditos insuficientes", {Elemento(outra, tpDinheiro, "Dinheiro", 10),
                                    Elemento(outra, tpCarteiraDigital, "Carteira digital", 60, 60)},
         "Erro ao finalizar acerto: Crédito digital não disponível para o passageiro: " + std::to_string(pessoa)},
        {"vazio", {}, "Erro ao finalizar acerto: Nenhuma forma de pagamento informada."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(ErroPagamento("GerarPagamento_EmpresaV2", {c.acerto}), c.erro);
        EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.VendaPagamento WHERE Venda_Id = " + std::to_string(outra)), "0;");
    }

    // Settling records money in the sale's agency's books: another agency's sale, or one
    // that records no agency, is refused by every settling member, nothing written; the
    // own agency's sale beside them is settled.
    const int32_t alheia = dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Seccionamento_Id", V(1)}});
    const int32_t semAgencia = dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}});
    for (int32_t venda : {alheia, semAgencia}) {
        LimparPagamentos(venda);
        SCOPED_TRACE(venda);
        for (const char* metodo : {"GerarPagamento_EmpresaV2", "GerarPagamento_Empresa", "GerarPagamento"})
            EXPECT_EQ(ErroPagamento(metodo, {json::array{Elemento(venda, tpDinheiro, "Dinheiro", 10)}}),
                      std::string("Erro ao finalizar acerto: ") + kMsgVendaOutroSeccionamento)
                << metodo;
        TVendaPagamentoEmpresa t;
        t.Venda_Id = venda;
        t.Empresa_Id = 2201;
        t.Tipo = "CC";
        t.Valor = platform::Currency::FromDouble(10);
        t.VendaPagamentoItem.ComprovanteNSU = dados->Codigo("N");
        EXPECT_EQ(ErroPagamento("GravarTransacaoTEF_Empresa", {platform::rpc::TransferToJson(t)}),
                  std::string("Erro ao gravar transação TEF Empresa: ") + kMsgVendaOutroSeccionamento);
        EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.VendaPagamento WHERE Venda_Id = " + std::to_string(venda)), "0;");
    }
    EXPECT_EQ(Pagar("GerarPagamento_Empresa", {json::array{Elemento(outra, tpDinheiro, "Dinheiro", 10)}}),
              json::value(true));
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.VendaPagamento WHERE Venda_Id = " + std::to_string(outra)), "1;");
}

// Two clients settling one sale at once record it once; two sales spending one credit at
// once spend it once.
TEST_F(PagamentoTest, TwoClientsAtOnceRecordOnce) {
    const int32_t venda = Venda({100});
    LimparPagamentos(venda);
    const int32_t outra = Venda({100});
    LimparPagamentos(outra);
    // The first case pays `venda` whole: the credit is raced for by two sales that owe.
    const int32_t terceira = Venda({100});
    LimparPagamentos(terceira);
    Creditos({30});
    Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + std::to_string(carteira));
    auto segundo = velumar::test::ConectarCliente(*Servidor);
    platform::rpc::Principal p;
    p.Usuario_Id = 3002;
    p.Usuario_Login = "admin";
    p.Seccionamento_Id = 1;
    p.Seccionamento_Codigo = "0001";
    p.Terminal_Id = 1;
    ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, *segundo, p));

    struct Caso {
        const char* nome;
        json::array a, b;
        std::string contagem;
        std::string esperado;
    };
    const std::vector<Caso> casos = {
        {"uma venda",
         {Elemento(venda, tpDinheiro, "Dinheiro", 40), Elemento(venda, tpDebito, "CD", 60, 0, "888001")},
         {Elemento(venda, tpDinheiro, "Dinheiro", 40), Elemento(venda, tpDebito, "CD", 60, 0, "888001")},
         "SELECT COUNT(*), SUM(Valor) FROM VRK.VendaPagamento WHERE Venda_Id = " + std::to_string(venda),
         "2|100;"},
        {"um crédito",
         {Elemento(terceira, tpCarteiraDigital, "Carteira digital", 30, 30)},
         {Elemento(outra, tpCarteiraDigital, "Carteira digital", 30, 30)},
         "SELECT COUNT(*) FROM VRK.CarteiraDigitalItemVendaPagamento L JOIN VRK.CarteiraDigitalItem I ON I.Id = "
         "L.CarteiraDigitalItem_Id WHERE I.CarteiraDigital_Id = " + std::to_string(carteira),
         "1;"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::atomic<int> certos{0};
        auto chamar = [&](velumar::test::RpcClient& cliente, const json::array& acerto) {
            try {
                cliente.Call("TSMPagamento", "GerarPagamento_EmpresaV2", {acerto});
                ++certos;
            } catch (const velumar::test::RpcError&) {
            }
        };
        std::thread t1([&] { chamar(Pdv, c.a); });
        std::thread t2([&] { chamar(*segundo, c.b); });
        t1.join();
        t2.join();
        EXPECT_GE(certos.load(), 1);
        EXPECT_EQ(Linhas(c.contagem), c.esperado);
    }
    segundo->Close();
}

// The terminal reports a transaction twice: one payment, one item, one situation and one
// entry in the duplicate file; the cancellation of the recorded item, twice: one row and
// one "Cancelado".
TEST_F(PagamentoTest, TerminalTransactionReportedTwice) {
    const int32_t venda = Venda({80});
    LimparPagamentos(venda);
    TVendaPagamentoEmpresa t;
    t.Venda_Id = venda;
    t.Empresa_Id = 2201;
    t.Tipo = "CC";
    t.Valor = platform::Currency::FromDouble(80);
    t.VendaPagamentoItem.Operacao = "Crédito";
    t.VendaPagamentoItem.Operadora = "REDE";
    t.VendaPagamentoItem.AutorizacaoCodigo = "A1";
    t.VendaPagamentoItem.EstabelecimentoCodigo = "E1";
    t.VendaPagamentoItem.ComprovanteNSU = dados->Codigo("N");
    t.VendaPagamentoItem.CartaoNumero = "5500000000000004";
    t.VendaPagamentoItem.CartaoBandeira = "MASTER";
    t.VendaPagamentoItem.Gateway = "TEF";
    t.VendaPagamentoItem.DataHoraTransacao = platform::EncodeDateTime(2026, 12, 14, 10, 0, 0, 0);
    const std::string v = std::to_string(venda);
    int32_t pagamento = 0, item = 0;
    for (int vez = 0; vez < 2; ++vez) {
        auto r = Pdv.Call("TSMPagamento", "GravarTransacaoTEF_Empresa", {platform::rpc::TransferToJson(t)});
        TVendaPagamentoEmpresa volta;
        platform::rpc::TransferFromJson(r.Out.at(0), volta);
        if (vez == 0) {
            pagamento = volta.Id;
            item = volta.VendaPagamentoItem.Id;
        }
        EXPECT_EQ(volta.Id, pagamento);
    }
    EXPECT_GT(item, 0);
    EXPECT_EQ(Linhas("SELECT P.Tipo, I.QtdParcela, I.CartaoNumero, S.Situacao FROM VRK.VendaPagamento P JOIN "
                     "VRK.VendaPagamentoItem I ON I.VendaPagamento_Id = P.Id JOIN VRK.VendaPagamentoSituacao S ON "
                     "S.VendaPagamento_Id = P.Id WHERE P.Venda_Id = " + v),
              "Cartão de crédito|1|5500 00** **** ****|Confirmado;");
    const std::string duplicados = velumar::test::LerArquivosDaPasta(PastaInstanciaVendas() + "PagamentoDuplicado");
    EXPECT_NE(duplicados.find("(" + v + ", \"Cartão de crédito\", 080);"), std::string::npos) << duplicados;
    EXPECT_EQ(duplicados.find("5500000000000004"), std::string::npos);

    t.Id = pagamento;
    t.VendaPagamentoItem.Id = item;
    t.VendaPagamentoItem.eCancelamento = true;
    for (int vez = 0; vez < 2; ++vez) Pdv.Call("TSMPagamento", "GravarTransacaoTEF_Empresa", {platform::rpc::TransferToJson(t)});
    Limpeza.Primeiro("DELETE FROM VRK.VendaPagamentoItemCancelamento WHERE VendaPagamentoItem_Id = " +
                                        std::to_string(item));
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.VendaPagamentoItemCancelamento WHERE VendaPagamentoItem_Id = " +
                     std::to_string(item)),
              "1;");
    EXPECT_EQ(Linhas("SELECT Situacao FROM VRK.VendaPagamentoSituacao WHERE VendaPagamento_Id = " +
                     std::to_string(pagamento) + " ORDER BY Id"),
              "Confirmado;Cancelado;");
    EXPECT_EQ(ErroPagamento("GravarTransacaoTEF", {platform::rpc::TransferToJson(TVendaPagamento())}),
              "Erro ao gravar transação TEF: Valor da transação R$ 0,00");
}

// A card payment typed in from a receipt replaces the same-day cash payment of that value
// (the card programme gets its "Devolução"), leaves a system log row and a notice e-mail;
// the same NSU again is refused.
TEST_F(PagamentoTest, ManualCardReplacesSameDayCash) {
    // The notice's parameters, which another test removes for a moment.
    TravaBanco trava("velumar_pagamento_email");
    ContaCartao();
    const int32_t venda = Venda({45});
    LimparPagamentos(venda);
    const std::string v = std::to_string(venda);
    Pagar("GerarPagamento_Empresa", {json::array{Elemento(venda, tpDinheiro, "Dinheiro", 45)}});
    ASSERT_EQ(Linhas("SELECT Tipo FROM VRK.VendaPagamento WHERE Venda_Id = " + v), "Dinheiro;");

    TVendaPagamentoEmpresa m;
    m.Venda_Id = venda;
    m.Empresa_Id = 2201;
    m.Usuario_Id = 3002;
    m.Tipo = "Cartão de débito";
    m.Valor = platform::Currency::FromDouble(45);
    m.VendaPagamentoItem.AutorizacaoCodigo = "M1";
    m.VendaPagamentoItem.EstabelecimentoCodigo = "E9";
    m.VendaPagamentoItem.ComprovanteNSU = dados->Codigo("M");
    m.VendaPagamentoItem.DataHoraTransacao = platform::Now();
    Limpeza.push_back("DELETE FROM VRK.EnviarEmail WHERE Assunto = 'Inclusão Pagto Venda N° ( " + v + ")'");
    Limpeza.push_back("DELETE FROM VRK.LogSistema WHERE Texto LIKE '%Número da Venda......: " + v + "\r%'");
    Pagar("GravarTransacaoTEFManual_Empresa", {platform::rpc::TransferToJson(m)});
    EXPECT_EQ(Linhas("SELECT P.Tipo, I.Operacao FROM VRK.VendaPagamento P JOIN VRK.VendaPagamentoItem I ON "
                     "I.VendaPagamento_Id = P.Id WHERE P.Venda_Id = " + v),
              "Cartão de débito|Débito;");
    EXPECT_EQ(Linhas("SELECT Tipo, Valor FROM VRK.VendaTransacaoCartao WHERE Venda_Id = " + v + " ORDER BY Id"),
              "Venda|45;Devolução|45;");
    EXPECT_EQ(Linhas("SELECT Operacao, Usuario_Id FROM VRK.LogSistema WHERE Texto LIKE '%Número da Venda......: " + v +
                     "\r%'"),
              "Inclusão manual de forma de pagamento TEF|3002;");
    EXPECT_EQ(Linhas("SELECT Remetente, Destinatario FROM VRK.EnviarEmail WHERE Assunto = 'Inclusão Pagto Venda N° ( " +
                     v + ")'"),
              "pagamentos@velumar.example|financeiro@velumar.example;");

    EXPECT_EQ(ErroPagamento("GravarTransacaoTEFManual_Empresa", {platform::rpc::TransferToJson(m)}),
              "Erro ao gravar transação TEF Manual: Já existe uma transação informada!");
    m.Usuario_Id = 1;
    EXPECT_NE(ErroPagamento("GravarTransacaoTEFManual_Empresa", {platform::rpc::TransferToJson(m)}), "");
}

// Closing a paid sale: a discount of 10,00 spread 6,00 and 4,00 lowers each ticket's fare,
// paid amount and taxes on its own base; a surcharge wins over a discount; the residue of
// at most two cents lands on the last voucher ticket; a link sale stays unconfirmed.
TEST_F(PagamentoTest, ClosingAPaidSale) {
    // The sales are the test agency's: the cashier closes them there.
    platform::rpc::Principal caixa = Operador;
    caixa.Seccionamento_Id = agencia;
    caixa.Seccionamento_Codigo = agenciaCodigo;
    ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, Pdv, caixa));
    const int32_t venda = Venda({60, 40});
    LimparPagamentos(venda);
    dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V("Dinheiro")}, {"Valor", D(90)}});
    TFormaPagamentoPDV f;
    f.Venda_Id = venda;
    f.ValorDesconto = platform::Currency::FromDouble(10);
    f.DescontoPercentual = platform::Currency::FromDouble(10);
    f.DescontoMsg = "Promoção";
    EXPECT_EQ(Pagar("ConfirmarVendaPagamento_Id", {platform::rpc::TransferToJson(f)}), json::value(true));
    EXPECT_EQ(Linhas("SELECT P.Tarifa, C.TarifaReal, C.TarifaPromocional, C.ValorTotalPago, C.DescontoValor, C.ICMSValor, "
                     "C.OutrosTributosValor FROM DaROD.MSGPA50 P JOIN DaROD.MSGPA50Complemento C ON C.MSGPA50_Id = P.Id "
                     "WHERE P.Id IN (" + std::to_string(passagens[0]) + "," + std::to_string(passagens[1]) + ") ORDER BY P.Id"),
              "54|54|54|54|6|6,48|0,81;36|36|36|36|4|4,32|0,54;");
    EXPECT_EQ(Linhas("SELECT Confirmada FROM VRK.Venda WHERE Id = " + std::to_string(venda)), "True;");

    const int32_t acrescida = Venda({60, 40});
    LimparPagamentos(acrescida);
    dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(acrescida)}, {"Tipo", V("Dinheiro")}, {"Valor", D(105)}});
    EXPECT_EQ(Pagar("ConfirmarPagamento", {acrescida, 10.0, 0.0, 5.0, false, "", ""}), json::value(true));
    EXPECT_EQ(Linhas("SELECT Valor FROM VRK.VendaPagamentoAcrescimo WHERE Venda_Id = " + std::to_string(acrescida) +
                     " ORDER BY Passagem_Id"),
              "3;2;");
    EXPECT_EQ(Linhas("SELECT Tarifa FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(passagens[2])), "60;");

    struct Caso {
        const char* nome;
        double pago;
        const char* tarifa;
    };
    for (const Caso& c : std::vector<Caso>{{"um centavo", 100.01, "40,01;"}, {"cinco centavos", 100.05, "40;"}}) {
        SCOPED_TRACE(c.nome);
        passagens.clear();
        const int32_t v = Venda({60, 40});
        LimparPagamentos(v);
        dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(v)}, {"Tipo", V("Dinheiro")}, {"Valor", D(c.pago)}});
        EXPECT_EQ(Pagar("ConfirmarVenda", {v}), json::value(true));
        EXPECT_EQ(Linhas("SELECT Tarifa FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(passagens[1])), c.tarifa);
    }

    const int32_t link = Venda({10});
    LimparPagamentos(link);
    dados->Inserir("VRK.VendaPagamentoLink", {{"Venda_Id", V(link)}});
    EXPECT_EQ(Pagar("ConfirmarVenda", {link}), json::value(true));
    EXPECT_EQ(Linhas("SELECT Confirmada FROM VRK.Venda WHERE Id = " + std::to_string(link)), "False;");
    EXPECT_EQ(Pagar("VendaLinkDePagamento", {link}), json::value(true));
}

// Closing a sale with a residue while another cashier holds a ticket of another sale: the
// residue's write reads and locks this sale's tickets only, so it neither waits nor deadlocks;
// a closing that does lose its lock runs again whole.
TEST_F(PagamentoTest, ClosingASaleWithAResidueLeavesOtherSalesTicketsAlone) {
    platform::rpc::Principal caixa = Operador;
    caixa.Seccionamento_Id = agencia;
    caixa.Seccionamento_Codigo = agenciaCodigo;
    ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, Pdv, caixa));
    Venda({30});
    const int32_t alheia = passagens.back();
    passagens.clear();
    const int32_t v = Venda({60, 40});
    LimparPagamentos(v);
    dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(v)}, {"Tipo", V("Dinheiro")}, {"Valor", D(100.01)}});

    EXPECT_EQ(ComOutroBloqueio("SELECT Id FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(alheia) + " FOR UPDATE",
                               [&] { return ErroPagamento("ConfirmarVenda", {v}); }),
              "");
    EXPECT_EQ(Linhas("SELECT Tarifa FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(passagens[1])), "40,01;");

    // Another terminal holds the sale past the lock wait: the closing runs again, and the
    // residue lands once.
    passagens.clear();
    const int32_t esperada = Venda({60, 40});
    LimparPagamentos(esperada);
    dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(esperada)}, {"Tipo", V("Dinheiro")}, {"Valor", D(100.01)}});
    EXPECT_EQ(ComBloqueioAteNovaRodada("SELECT Id FROM VRK.Venda WHERE Id = " + std::to_string(esperada) + " FOR UPDATE",
                                       "SELECT Seccionamento_Id FROM Venda WHERE Id",
                                       [&] { return ErroPagamento("ConfirmarVenda", {esperada}); }),
              "");
    EXPECT_EQ(Linhas("SELECT Tarifa FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(passagens[1])), "40,01;");
    EXPECT_EQ(Linhas("SELECT Confirmada FROM VRK.Venda WHERE Id = " + std::to_string(esperada)), "True;");
}

// What the closing changes on a ticket already in the agent's cash (a discount, a surcharge,
// a residue) moves the ticket's entry with it, so the movement keeps matching what was paid;
// a ticket whose entry is in a closed movement is not changed: the closing is refused whole.
TEST_F(PagamentoTest, AClosingMovesTheCashEntriesOfItsTickets) {
    platform::rpc::Principal caixa = Operador;
    caixa.Seccionamento_Id = agencia;
    caixa.Seccionamento_Codigo = agenciaCodigo;
    ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, Pdv, caixa));
    const int32_t aberto = dados->Inserir("VRK.MovimentoFinanceiro", {{"Seccionamento_Id", V(agencia)},
                                                                       {"Usuario_Id", V(Operador.Usuario_Id)}});
    const int32_t fechado = dados->Inserir("VRK.MovimentoFinanceiro",
                                           {{"Seccionamento_Id", V(agencia)}, {"Usuario_Id", V(Operador.Usuario_Id)},
                                            {"DataHoraFechamento", V("2026-12-01 18:00:00")}});
    for (int32_t m : {aberto, fechado})
        Limpeza.Primeiro("DELETE FROM VRK.MovimentoFinanceiroItem WHERE MovimentoFinanceiro_Id = " + std::to_string(m));
    // A sale of the given fares, paid `pago` in cash, each ticket's entry in `movimento`.
    auto vendaNoCaixa = [&](const std::vector<double>& tarifas, double pago, int32_t movimento) {
        passagens.clear();
        const int32_t v = Venda(tarifas);
        LimparPagamentos(v);
        dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(v)}, {"Tipo", V("Dinheiro")}, {"Valor", D(pago)}});
        for (size_t i = 0; i < tarifas.size(); ++i)
            dados->Inserir("VRK.MovimentoFinanceiroItem",
                           {{"MovimentoFinanceiro_Id", V(movimento)}, {"DocumentoFinanceiro_Id", V(1)},
                            {"DocumentoFinanceiro_Documento_Id", V(passagens[i])}, {"ValorEntrada", D(tarifas[i])}});
        return v;
    };
    auto entradas = [&] {
        std::string r;
        for (int32_t p : passagens)
            r += Linhas("SELECT P.Tarifa, I.ValorEntrada FROM DaROD.MSGPA50 P JOIN VRK.MovimentoFinanceiroItem "
                        "I ON I.DocumentoFinanceiro_Id = 1 AND I.DocumentoFinanceiro_Documento_Id = P.Id WHERE P.Id = " +
                        std::to_string(p));
        return r;
    };
    struct Caso {
        const char* nome;
        std::vector<double> tarifas;
        double pago;
        const char* metodo;
        std::function<json::array(int32_t)> args;
        const char* depois;
    };
    auto forma = [](int32_t v, double desconto) {
        TFormaPagamentoPDV f;
        f.Venda_Id = v;
        f.ValorDesconto = platform::Currency::FromDouble(desconto);
        return json::array{platform::rpc::TransferToJson(f)};
    };
    const std::vector<Caso> casos{
        {"desconto no fechamento", {36}, 33, "ConfirmarVendaPagamento_Id", [&](int32_t v) { return forma(v, 3); },
         "33|33;"},
        {"desconto em duas passagens", {60, 40}, 90, "ConfirmarVendaPagamento_Id",
         [&](int32_t v) { return forma(v, 10); }, "54|54;36|36;"},
        {"acréscimo", {60, 40}, 105, "ConfirmarPagamento",
         [](int32_t v) { return json::array{v, 0.0, 0.0, 5.0, false, "", ""}; }, "60|63;40|42;"},
        {"resíduo de um centavo", {60, 40}, 100.01, "ConfirmarVenda", [](int32_t v) { return json::array{v}; },
         "60|60;40,01|40,01;"},
        {"sem mudança", {36}, 36, "ConfirmarVenda", [](int32_t v) { return json::array{v}; }, "36|36;"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int32_t v = vendaNoCaixa(c.tarifas, c.pago, aberto);
        EXPECT_EQ(ErroPagamento(c.metodo, c.args(v)), "");
        EXPECT_EQ(entradas(), c.depois);
    }

    // The entry is in a closed movement: nothing of the closing is kept.
    const int32_t v = vendaNoCaixa({36}, 33, fechado);
    EXPECT_EQ(ErroPagamento("ConfirmarVendaPagamento_Id", forma(v, 3)),
              "Erro ao confirmar venda e pagamentos: O movimento financeiro " + std::to_string(fechado) +
                  " foi fechado em 01/12/2026 18:00:00: nada mais pode ser lançado nele nem alterado.");
    EXPECT_EQ(entradas(), "36|36;");
    EXPECT_EQ(Linhas("SELECT Confirmada FROM VRK.Venda WHERE Id = " + std::to_string(v)), "False;");
}

// A printed-form or fiscal-printer ticket is sold with a voucher beside it (link kind 10), and
// the closing spreads its surcharge or discount over the voucher: the ticket's cash entry
// moves with it, the pair is owed once (cash above it is change), and the ticket's fare
// takes the discount too, so the books see what the customer paid.
TEST_F(PagamentoTest, AVoucherBesideAPrintedTicketMovesTheTicketsEntry) {
    const int32_t movimento = dados->Inserir("VRK.MovimentoFinanceiro", {{"Seccionamento_Id", V(agencia)},
                                                                          {"Usuario_Id", V(Operador.Usuario_Id)}});
    Limpeza.Primeiro("DELETE FROM VRK.MovimentoFinanceiroItem WHERE MovimentoFinanceiro_Id = " +
                     std::to_string(movimento));
    auto forma = [](int32_t v, double desconto) {
        TFormaPagamentoPDV f;
        f.Venda_Id = v;
        f.ValorDesconto = platform::Currency::FromDouble(desconto);
        return json::array{platform::rpc::TransferToJson(f)};
    };
    struct Caso {
        const char* itens;  // the printed ticket's item table
        double entregue;    // cash handed over
        const char* pago;   // the cash row after the payment: paid|change
        const char* metodo;
        std::function<json::array(int32_t)> fechamento;
        const char* depois;  // ticket fare|voucher fare|ticket's entry|cash row
    };
    const std::vector<Caso> casos = {
        {"VRK.VendaItem", 46, "36|10;", "ConfirmarPagamento",
         [](int32_t v) { return json::array{v, 0.0, 0.0, 10.0, false, "", ""}; }, "36|36|46|46|<null>;"},
        {"VRK.VendaItemECF", 46, "36|10;", "ConfirmarPagamento",
         [](int32_t v) { return json::array{v, 0.0, 0.0, 10.0, false, "", ""}; }, "36|36|46|46|<null>;"},
        {"VRK.VendaItem", 36, "36|<null>;", "ConfirmarVendaPagamento_Id", [&](int32_t v) { return forma(v, 6); },
         "30|30|30|30|6;"},
        {"VRK.VendaItemECF", 36, "36|<null>;", "ConfirmarVendaPagamento_Id", [&](int32_t v) { return forma(v, 6); },
         "30|30|30|30|6;"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.itens) + " " + c.metodo);
        passagens.clear();
        const int32_t venda = Venda({36});
        LimparPagamentos(venda);
        const int32_t voucher = passagens[0];
        db->ExecSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'E' WHERE Id = " + std::to_string(voucher));
        const int32_t impressa = dados->Inserir(
            "DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V("       BPR")},
                              {"Serie", V("1")}, {"Bilhete", V(dados->Codigo(std::to_string(++bilhetes)))},
                              {"CodOrig", V("0001")}, {"CodDes", V("0120")}, {"Tarifa", D(36)}, {"TaxaEmb", D(0.0)},
                              {"Seguro", D(0.0)}, {"Pedagio", D(0.0)}, {"Balsa", D(0.0)}, {"TipoBilh", V("01")},
                              {"SitBilh", V("N")}});
        dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(impressa)}, {"TarifaReal", D(36)},
                                                    {"TarifaPromocional", D(36)}, {"ValorTotalPago", D(36)}});
        dados->Inserir(c.itens, {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(impressa)}});
        dados->Inserir("VRK.PassagemVinculo", {{"Passagem_Id_Principal", V(voucher)},
                                               {"Passagem_Id_Vinculada", V(impressa)}, {"Tipo", V(10)}});
        dados->Inserir("VRK.MovimentoFinanceiroItem",
                       {{"MovimentoFinanceiro_Id", V(movimento)}, {"DocumentoFinanceiro_Id", V(1)},
                        {"DocumentoFinanceiro_Documento_Id", V(impressa)}, {"ValorEntrada", D(36)}});

        EXPECT_EQ(ErroPagamento("GerarPagamento_EmpresaV2",
                                {json::array{Elemento(venda, tpDinheiro, "Dinheiro", c.entregue)}}),
                  "");
        const std::string pagamento = "SELECT Valor, Troco FROM VRK.VendaPagamento WHERE Venda_Id = " +
                                      std::to_string(venda);
        EXPECT_EQ(Linhas(pagamento), c.pago);
        EXPECT_EQ(ErroPagamento(c.metodo, c.fechamento(venda)), "");
        EXPECT_EQ(Linhas("SELECT T.Tarifa, V.Tarifa, I.ValorEntrada, G.Valor, G.Troco FROM DaROD.MSGPA50 T "
                         "JOIN DaROD.MSGPA50 V ON V.Id = " + std::to_string(voucher) +
                         " JOIN VRK.MovimentoFinanceiroItem I ON I.DocumentoFinanceiro_Id = 1 AND "
                         "I.DocumentoFinanceiro_Documento_Id = T.Id JOIN VRK.VendaPagamento G ON G.Venda_Id = " +
                         std::to_string(venda) + " WHERE T.Id = " + std::to_string(impressa)),
                  c.depois);
    }
}

// The books check counts what a payment took, the cash handed over less the change it
// recorded, against the sale's tickets (a printed ticket and its voucher once), and finds
// change anywhere but on cash, or below zero. Each sale here is the test's own; the
// script's answer is read for them alone, whatever other programs leave meanwhile.
TEST_F(PagamentoTest, TheBooksCheckCountsThePaymentLessItsChange) {
    struct Caso {
        const char* nome;
        const char* tipo;
        double valor;
        double troco;  // < -100: none
        bool par;      // a printed ticket of 36 beside the voucher
        bool vendaAcima, trocoInvalido;
    };
    const std::vector<Caso> casos = {
        {"dinheiro com troco", "Dinheiro", 36, 14, false, false, false},
        {"troco contado como pago", "Dinheiro", 50, -1000, false, true, false},
        {"troco no cartão", "Cartão de crédito", 36, 4, false, false, true},
        {"troco negativo", "Dinheiro", 36, -1, false, false, true},
        {"impresso e voucher pagos uma vez", "Dinheiro", 36, -1000, true, false, false},
        {"impresso e voucher pagos duas vezes", "Dinheiro", 72, -1000, true, true, false},
    };
    std::vector<std::pair<int32_t, int32_t>> ids;  // sale, payment
    for (const Caso& c : casos) {
        passagens.clear();
        const int32_t venda = Venda({36});
        LimparPagamentos(venda);
        if (c.par) {
            const int32_t impressa = dados->Inserir(
                "DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V("       BPR")},
                                  {"Serie", V("1")}, {"Bilhete", V(dados->Codigo(std::to_string(++bilhetes)))},
                                  {"Tarifa", D(36)}, {"TipoBilh", V("01")}, {"SitBilh", V("N")}});
            dados->Inserir("VRK.VendaItemECF", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(impressa)}});
            dados->Inserir("VRK.PassagemVinculo", {{"Passagem_Id_Principal", V(passagens[0])},
                                                   {"Passagem_Id_Vinculada", V(impressa)}, {"Tipo", V(10)}});
        }
        const int32_t pagamento =
            c.troco < -100 ? dados->Inserir("VRK.VendaPagamento",
                                            {{"Venda_Id", V(venda)}, {"Tipo", V(c.tipo)}, {"Valor", D(c.valor)}})
                           : dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V(c.tipo)},
                                                                   {"Valor", D(c.valor)}, {"Troco", D(c.troco)}});
        ids.emplace_back(venda, pagamento);
    }
    std::string saida;
    {
        const std::string comando = "LIVROS_REGRAS='^(venda_paga_acima|pagamento_troco_invalido)$' " +
                                    std::string(VELUMAR_DOCS_DIR) + "/../scripts/livros 2>&1";
        FILE* f = popen(comando.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) saida.append(buf, n);
        pclose(f);
    }
    ASSERT_EQ(saida.find("não pôde ser lida"), std::string::npos) << saida;
    // A rule's rows follow its heading, each starting with its first column's id.
    auto naRegra = [&](const char* regra, int32_t id) {
        const size_t inicio = saida.find(std::string("== ") + regra + ":");
        if (inicio == std::string::npos) return false;
        const size_t fim = saida.find("\n== ", inicio + 1);
        const std::string trecho = saida.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
        return trecho.find("\n   " + std::to_string(id) + "\t") != std::string::npos;
    };
    for (size_t i = 0; i < casos.size(); ++i) {
        SCOPED_TRACE(casos[i].nome);
        EXPECT_EQ(naRegra("venda_paga_acima", ids[i].first), casos[i].vendaAcima) << saida;
        EXPECT_EQ(naRegra("pagamento_troco_invalido", ids[i].second), casos[i].trocoInvalido) << saida;
    }
}

// The forms of a sale come from its settlement plans when it has any (demo sale 86004),
// else from its payment rows; the sale total counts a ticket without a complement.
TEST_F(PagamentoTest, PaymentFormsAndSaleTotals) {
    auto planos = Pacote(Pagar("RetornarFormasDePagamento", {86004}));
    ASSERT_EQ(planos->RowCount(), 2u);
    EXPECT_EQ(planos->Value(0, "TipoPagamento").AsString(), "Cartão crédito 3x ");
    EXPECT_EQ(planos->Value(0, "Operacao").AsString(), "Crédito");
    EXPECT_EQ(planos->Value(1, "TipoPagamento").AsString(), "PIX");

    const int32_t venda = Venda({30}, false);
    LimparPagamentos(venda);
    const int32_t pix = dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V("PIX")}, {"Valor", D(25.0)}});
    dados->Inserir("VRK.VendaPagamentoItem", {{"VendaPagamento_Id", V(pix)}, {"Operacao", V("Débito")},
                                              {"ComprovanteNSU", V("123")}, {"Comprovante1Via", V("VIA PIX")}});
    auto linhas = Pacote(Pagar("RetornarFormasDePagamento", {venda}));
    ASSERT_EQ(linhas->RowCount(), 1u);
    EXPECT_EQ(linhas->Value(0, "TipoPagamento").AsString(), "PIX");
    EXPECT_EQ(linhas->Value(0, "NSUComprovante").AsString(), "123");
    EXPECT_EQ(linhas->Value(0, "VendaPagamento_Id").AsInteger(), pix);
    EXPECT_EQ(Pagar("VendaPIX", {venda}), json::value(true));

    auto r = Pdv.Call("TSMPagamento", "ValidarFormasDePagamentoDaVenda", {venda});
    EXPECT_EQ(r.Result, json::value(true));
    EXPECT_DOUBLE_EQ(r.Out.at(0).to_number<double>(), 30.0);
    EXPECT_DOUBLE_EQ(r.Out.at(1).to_number<double>(), 25.0);
    EXPECT_DOUBLE_EQ(r.Out.at(2).to_number<double>(), 5.0);
}

// The wallet: a blocked one gives 0 and no second wallet; the sales module's registration
// (installed at start) creates a "Normal" wallet with its note; the statement 10 (unused),
// 5 (used), 20 (unused) runs 10, 10, 30 and totals 35/5/30.
TEST_F(PagamentoTest, WalletRegistrationAndStatement) {
    auto carteiras = [&] {
        return Linhas("SELECT COUNT(*) FROM VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(pessoa));
    };
    Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalSituacao WHERE CarteiraDigital_Id IN (SELECT Id FROM "
                      "VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(pessoa) + ")");
    Limpeza.push_back("DELETE FROM VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(pessoa));
    {
        auto escopo = Escopo();
        int32_t id = 0;
        EXPECT_TRUE(TServicoCartoes::CadastrarClienteCarteiraDigitalUsuario(pessoa, 3002, id));
        EXPECT_GT(id, 0);
    }
    EXPECT_EQ(Linhas("SELECT S.Situacao, S.Obs, S.Usuario_Id FROM VRK.CarteiraDigitalSituacao S JOIN VRK.CarteiraDigital W "
                     "ON W.Id = S.CarteiraDigital_Id WHERE W.Pessoa_Id = " + std::to_string(pessoa)),
              "Normal|Inclusão automática Velumar PDV|3002;");
    auto possui = Pdv.Call("TSMCarteiraDigital", "ClientePossueCarteiraDigital", {pessoa});
    EXPECT_EQ(possui.Result, json::value(true));

    db->ExecSQL("INSERT INTO VRK.CarteiraDigitalSituacao (CarteiraDigital_Id, Situacao) SELECT Id, 'Bloqueado' FROM "
                "VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(pessoa));
    auto r = Pdv.Call("TSMCarteiraDigital", "CadastrarClienteCarteiraDigitalUsuario", {pessoa, 3002});
    EXPECT_EQ(r.Result, json::value(true));
    EXPECT_EQ(r.Out.at(0), json::value(0));
    EXPECT_EQ(carteiras(), "1;");
    EXPECT_EQ(Pdv.Call("TSMCarteiraDigital", "ClientePossueCarteiraDigital", {pessoa}).Result, json::value(false));

    const int32_t outra = dados->Inserir("VRK.Pessoa", {{"Nome", V("Extrato")}});
    const int32_t w = dados->Inserir("VRK.CarteiraDigital", {{"Pessoa_Id", V(outra)}});
    for (auto [valor, usado, quando] : std::vector<std::tuple<double, const char*, const char*>>{
             {10, "Não", "2026-01-01 10:00:00"}, {5, "Pagamento", "2026-01-02 10:00:00"}, {20, "Não", "2026-01-03 10:00:00"}})
        dados->Inserir("VRK.CarteiraDigitalItem", {{"CarteiraDigital_Id", V(w)}, {"Tipo", V("Crédito")}, {"Valor", D(valor)},
                                                   {"Utilizado", V(usado)}, {"DataHoraRegistro", V(quando)},
                                                   {"DataValidade", V("2099-12-31")}});
    auto extrato = Pacote(Pdv.Call("TSMCarteiraDigital", "ConsultarExtratoCarteiraDigital", {outra, 0, 0}).Result);
    ASSERT_EQ(extrato->RowCount(), 4u);
    std::string saldos;
    for (size_t i = 0; i < 4; ++i)
        saldos += extrato->Value(i, "Credito").AsString() + "/" + extrato->Value(i, "Debito").AsString() + "/" +
                  extrato->Value(i, "Saldo").AsString() + ";";
    EXPECT_EQ(saldos, "10/0/10;5/5/10;20/0/30;35/5/30;");
    EXPECT_EQ(extrato->Value(3, "Referencia_Tipo").AsString(), "TOTAL");
    EXPECT_EQ(ErroPagamento("ConsultarExtratoCarteiraDigital", {outra, 0, 7}, "TSMCarteiraDigital"),
              "Erro ao gerar o extrato da carteira digital: Nenhum registro encontrado.");
}


// The JSON examples of the payments section of docs/operations.md, in order.
std::vector<json::value> ExemplosDocumentados() {
    std::ifstream in(std::string(VELUMAR_DOCS_DIR) + "/operations.md");
    std::stringstream texto;
    texto << in.rdbuf();
    const std::string doc = texto.str();
    std::vector<json::value> r;
    size_t pos = doc.find("## Payments and the digital wallet");
    // The section's own examples only: the next section starts with its heading.
    const size_t fimSecao = pos == std::string::npos ? pos : doc.find("\n## ", pos + 1);
    while (pos != std::string::npos) {
        const size_t inicio = doc.find("```json\n", pos);
        if (inicio == std::string::npos || inicio > fimSecao) break;
        const size_t fim = doc.find("```", inicio + 8);
        r.push_back(json::parse(doc.substr(inicio + 8, fim - inicio - 8)));
        pos = fim + 3;
    }
    return r;
}

// The settlement and the terminal report docs/operations.md shows, sent as written, answer
// on the demo data (and are undone afterwards, so the demo stays as seeded).
TEST_F(PagamentoTest, DocumentedExamplesAnswerOnDemoData) {
    const auto exemplos = ExemplosDocumentados();
    ASSERT_EQ(exemplos.size(), 2u);
    // The demo sale's rows are shared by every process running this test: they are put back
    // before and after the calls while the lock is held (a cleanup after its release would
    // delete the next process's fresh rows).
    TravaBanco trava("velumar_pagamentos_demo");
    // The demo sale is agency 9501's, and so is the cashier who settles it.
    Caixa(95001, "9501");
    const std::string pagamentos = "(SELECT Id FROM VRK.VendaPagamento WHERE Venda_Id = 95001)";
    std::vector<std::string> repor;
    for (const std::string& sql :
         {"DELETE FROM VRK.VendaPagamentoItem WHERE VendaPagamento_Id IN " + pagamentos,
          "DELETE FROM VRK.VendaPagamentoSituacao WHERE VendaPagamento_Id IN " + pagamentos,
          "DELETE FROM VRK.VendaPagamentoPassagem WHERE VendaPagamento_Id IN " + pagamentos,
          "DELETE FROM VRK.CarteiraDigitalItemVendaPagamento WHERE VendaPagamento_Id IN " + pagamentos,
          std::string("DELETE FROM VRK.VendaPagamento WHERE Venda_Id = 95001"),
          std::string("DELETE FROM VRK.VendaTransacaoCartao WHERE Venda_Id = 95001"),
          std::string("DELETE FROM VRK.CarteiraDigitalItemCashback WHERE CarteiraDigitalItem_Id IN (SELECT Id FROM "
                      "VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = 95001 AND Id NOT IN (95001, 95002, 95003))"),
          std::string("DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = 95001 AND Id NOT IN (95001, 95002, 95003)"),
          std::string("UPDATE VRK.CarteiraDigitalItem SET Utilizado = 'Não' WHERE Id IN (95001, 95002)")})
        repor.push_back(sql);
    struct Repor {
        platform::Connection& db;
        const std::vector<std::string>& sqls;
        void operator()() const {
            for (const std::string& sql : sqls) velumar::test::ExecutarLimpeza(db, sql);
        }
        ~Repor() {
            try {
                (*this)();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "demo sale not put back: " << e.what();
            }
        }
    } demo{*db, repor};
    demo();

    auto r = Pdv.Call("TSMPagamento", "GerarPagamento_EmpresaV2", {exemplos[0]});
    EXPECT_EQ(r.Result, json::value(true));
    EXPECT_EQ(r.Out.at(0), json::value(1000));
    EXPECT_EQ(Linhas("SELECT Tipo, Valor FROM VRK.VendaPagamento WHERE Venda_Id = 95001 ORDER BY Id"),
              "Carteira digital|30;Cartão de crédito|10;Dinheiro|20;");

    auto t = Pdv.Call("TSMPagamento", "GravarTransacaoTEF_Empresa", {exemplos[1]});
    TVendaPagamentoEmpresa volta;
    platform::rpc::TransferFromJson(t.Out.at(0), volta);
    EXPECT_GT(volta.Id, 0);
    EXPECT_GT(volta.VendaPagamentoItem.Id, 0);
    EXPECT_EQ(Linhas("SELECT P.Tipo, I.CartaoNumero FROM VRK.VendaPagamento P JOIN VRK.VendaPagamentoItem I ON "
                     "I.VendaPagamento_Id = P.Id WHERE P.Id = " + std::to_string(volta.Id)),
              "Cartão de débito|5500 00** **** ****;");
}

}  // namespace
}  // namespace vendastest
