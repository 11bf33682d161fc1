// Manual changes of a sale's payments, payment links, the anti-fraud analysis and the card
// code by phone, and the payment-form and instalment queries, over TCP against the private
// database; the outside services are fakes on 127.0.0.1.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "base/uTipo_Pagamento.h"
#include "host/uDonoVenda.h"
#include "payments/uAntiFraude.h"
#include "payments/uLinkPagamento.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Transfer.h"
#include "payments/PagamentosTeste.h"
#include "sales/VendasTeste.h"
#include "support/FakeHttpServer.h"

namespace pagamentomanualtest {
namespace {

namespace json = boost::json;
using horariostest::TDados;
using horariostest::V;
using velumar::test::FakeHttpServer;
using velumar::test::FakeRequest;
using velumar::test::FakeResponse;

platform::Variant D(double v) { return platform::Variant(v); }

// The lock of the notice e-mail parameters: a test that removes one holds it, and so do
// the tests that queue a notice.
inline const char* const kTravaEmailPagamento = "velumar_pagamento_email";

// ---- Pure routines: no database ----

TEST(LinkPagamentoCorpo, InstallmentsAmountAndSubstitution) {
    struct Caso {
        double total;
        int minima, maxima;
        const char* lista;
    } casos[] = {
        {250, 50, 12, "[0, 1, 2, 3, 4, 5]"}, {250, 50, 3, "[0, 1, 2, 3]"}, {30, 50, 12, "[0, 1]"},
        {49.99, 50, 12, "[0, 1]"},           {100, 50, 12, "[0, 1, 2]"},   {100, 0, 12, "[0, 1]"},
        {100, -5, 12, "[0, 1]"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(linkpagamento::Parcelamento(platform::Currency::FromDouble(c.total), c.minima, c.maxima), c.lista)
            << c.total << " " << c.minima;

    linkpagamento::TPedido p;
    p.Pessoa_Id = 77;
    p.TipoAlp = "agência";
    p.TempoExpiracao = "30";
    p.ValorParcelaMinima = 500;
    p.QtdParcelaMaxima = 12;
    p.Total = platform::Currency::FromDouble(1234.5);
    p.Substituicao = linkpagamento::TSubstituicao{987, true};
    EXPECT_EQ(linkpagamento::Corpo(p),
              "{\"geral\":{\"token_validade\":\"30m\",\"tipo_alp\":\"agência\",\"parcelamento\":[0, 1, 2]},"
              "\"pessoa\":{\"id\":77},\"cartao\":{\"valor\":1234.50,\"parcelas\":1},"
              "\"substituicao\":{\"id_substituida\":987,\"tem_multa\":true}}");
    // A text with a quote stays valid JSON.
    p.TempoExpiracao = "3\"0";
    EXPECT_NO_THROW(json::parse(linkpagamento::Corpo(p)));
}

TEST(LinkPagamentoResposta, DatesAndErrorReplies) {
    struct Data {
        const char* texto;
        const char* utc;  // "" when not a date
    } datas[] = {
        {"2026-12-15T10:30:00Z", "2026-12-15 10:30:00"},      {"2026-12-15T10:30:00-03:00", "2026-12-15 13:30:00"},
        {"2026-12-15T23:30:00.123+0100", "2026-12-15 22:30:00"}, {"2026-12-31T22:00:00-03:00", "2027-01-01 01:00:00"},
        {"2026-12-15", "2026-12-15 00:00:00"},                {"15/12/2026 10:00:00", ""},
        {"2026-13-15T10:00:00Z", ""},                         {"2026-12-15T10:00:00Zlixo", ""},
    };
    for (const auto& d : datas) {
        const auto r = linkpagamento::DataHoraIsoUtc(d.texto);
        EXPECT_EQ(r ? platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", *r) : std::string(), d.utc) << d.texto;
    }

    struct Erro {
        int status;
        const char* corpo;
        const char* mensagem;
    } erros[] = {
        {422, "{\"mensagem\":\"Valor inválido;Pessoa sem e-mail\"}",
         "Falha ao gerar link de pagamento!\r\nValor inválido\r\nPessoa sem e-mail"},
        {500, "<html>erro</html>", "Falha ao gerar link de pagamento!\r\n500 - Internal Server Error"},
        {400, "{\"mensagem\":\"\"}", "Falha ao gerar link de pagamento!\r\n400 - Internal Server Error"},
    };
    for (const auto& e : erros) {
        try {
            linkpagamento::LerResposta(e.status, "Internal Server Error", e.corpo);
            ADD_FAILURE() << e.status;
        } catch (const std::exception& x) {
            EXPECT_EQ(std::string(x.what()), e.mensagem);
        }
    }
    for (const char* vazio : {"{\"retorno\":null}", "{\"retorno\":\"\"}", "{}"})
        EXPECT_FALSE(linkpagamento::LerResposta(200, "OK", vazio)) << vazio;
    EXPECT_THROW(linkpagamento::LerResposta(200, "OK", "não é json"), std::exception);
}

TEST(AntiFraudeRotinas, CardDigitsNumbersAndAddresses) {
    struct Cartao {
        const char* numero;
        const char* primeiros, *ultimos, *mascarado;
    } cartoes[] = {
        {"4111111111111111", "411111", "1111", "411111******1111"},
        {"378282246310005", "378282", "0005", "378282*****0005"},       // 15 digits
        {"6011000990139424123", "601100", "4123", "601100*********4123"},  // 19 digits
        {"4111 1111 1111 1234", "411111", "1234", "411111******1234"},
        {"123", "123", "123", "***"},
    };
    for (const auto& c : cartoes) {
        EXPECT_EQ(antifraude::Primeiros6(c.numero), c.primeiros) << c.numero;
        EXPECT_EQ(antifraude::Ultimos4(c.numero), c.ultimos) << c.numero;
        EXPECT_EQ(antifraude::CartaoMascarado(c.numero), c.mascarado) << c.numero;
    }
    struct Numero {
        double v;
        const char* texto;
    } numeros[] = {{150.5, "150.5"}, {150, "150"}, {0.25, "0.25"}, {1234.5678, "1234.5678"}, {0, "0"}};
    for (const auto& n : numeros) EXPECT_EQ(antifraude::Numero(platform::Currency::FromDouble(n.v)), n.texto);
    EXPECT_EQ(antifraude::TituloPais("bRASIL  do sul"), "Brasil  Do Sul");

    const char* lista = "http://127.0.0.1:8080; https://tel.exemplo.com ,http://[::1]:9000";
    struct Endereco {
        const char* url;
        bool permitido;
    } enderecos[] = {
        {"http://127.0.0.1:8080", true},           {"http://127.0.0.1:8080/x/y?z=1", true},
        {"HTTPS://TEL.exemplo.com/", true},         {"https://tel.exemplo.com:443", true},
        {"http://[::1]:9000/a", true},              {"http://127.0.0.1:8081", false},
        {"https://127.0.0.1:8080", false},          {"http://tel.exemplo.com", false},
        {"http://127.0.0.1:8080@evil.com/", false}, {"http://evil.com/?h=http://127.0.0.1:8080", false},
        {"ftp://127.0.0.1:8080", false},            {"127.0.0.1:8080", false},
        {"", false},
    };
    for (const auto& e : enderecos) EXPECT_EQ(antifraude::EnderecoPermitido(e.url, lista), e.permitido) << e.url;
    EXPECT_FALSE(antifraude::EnderecoPermitido("http://127.0.0.1:8080", ""));

    EXPECT_EQ(antifraude::LerCVV("{\"arrayreturn\":[{\"tag\":\"\"},{\"x\":1},{\"tag\":\"123\"},{\"tag\":\"456\"}]}"),
              "123");
    for (const char* vazio : {"{\"arrayreturn\":[]}", "{\"arrayreturn\":null}", "{}", "{\"arrayreturn\":[{\"tag\":\"\"}]}"})
        EXPECT_EQ(antifraude::LerCVV(vazio), "") << vazio;
    EXPECT_THROW(antifraude::LerCVV("<html>"), std::exception);
    EXPECT_EQ(antifraude::FormularioCVV("op 1", "s&nha", "", "Recebimento"), "user=op+1&pass=s%26nha");
    EXPECT_EQ(antifraude::FormularioCVV("op", "s", "2001", "RECEBIMENTO"), "user=op&pass=s&dst=2001");
    EXPECT_EQ(antifraude::FormularioCVV("op", "s", "2001", "Originada"), "user=op&pass=s&src=2001");
}

// ---- Over TCP ----

class PagamentoManualTest : public pagamentostest::AgenciaPropriaTest {
protected:
    PagamentoManualTest() : AgenciaPropriaTest("TSMPagamento", "Agência manual") {}
    std::unique_ptr<velumar::test::RpcClient> Segundo() {
        auto c = velumar::test::ConectarCliente(*Servidor);
        Vincular(*c, Operador.Usuario_Id);
        return c;
    }
    void ContaCartao() {
        conta = dados->Inserir("VRK.SeccionamentoCartaoKacard", {{"Seccionamento_Id", V(agencia)}, {"Ativo", V(1)}});
    }
    int32_t Passagem(const std::string& modelo, double tarifa, const std::string& sit = "N") {
        return dados->Inserir("DaROD.MSGPA50",
                              {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V(modelo)}, {"Serie", V("1")},
                               {"Bilhete", V(dados->Codigo(std::to_string(++bilhetes)))}, {"CodOrig", V(agenciaCodigo)},
                               {"CodDes", V("0001")}, {"Tarifa", D(tarifa)}, {"TaxaEmb", D(0)}, {"Seguro", D(0)},
                               {"Pedagio", D(0)}, {"Balsa", D(0)}, {"TipoBilh", V("01")}, {"SitBilh", V(sit)},
                               {"Viagem", V("2026-12-20")}, {"HorPart", V("08:30:00")}, {"NomePass", V("ANA")},
                               {"NumDoc", V("MG1")}, {"OrgExp", V("SSP")}});
    }
    // A sale of the test's agency whose tickets (of these fares) are linked through `item`.
    int32_t Venda(const std::vector<double>& tarifas = {}, const char* item = "VRK.VendaItemBPe",
                  const std::string& modelo = "   VOUCHER", const char* tipo = "Venda") {
        const int32_t v = dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Seccionamento_Id", V(agencia)},
                                                       {"Tipo", V(tipo)}});
        for (double t : tarifas) dados->Inserir(item, {{"Venda_Id", V(v)}, {"MSGPA50_Id", V(Passagem(modelo, t))}});
        const std::string s = std::to_string(v);
        Limpeza.push_back("DELETE FROM VRK.VendaPagamentoItem WHERE VendaPagamento_Id IN (SELECT Id FROM "
                          "VRK.VendaPagamento WHERE Venda_Id = " + s + ")");
        for (const char* t : {"VendaPagamento", "VendaTransacaoCartao", "VendaPagamentoExcluida",
                              "VendaTransacaoAntiFraude", "VendaPagamentoLink"})
            Limpeza.push_back(std::string("DELETE FROM VRK.") + t + " WHERE Venda_Id = " + s);
        Limpeza.push_back("DELETE FROM VRK.LogSistema WHERE Texto LIKE '%Número da Venda......: " + s + "\r%'");
        Limpeza.push_back("DELETE FROM VRK.EnviarEmail WHERE Assunto LIKE '%Venda N° ( " + s + ")'");
        return v;
    }
    int32_t Pagamento(int32_t venda, const char* tipo, double valor) {
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO VRK.VendaPagamento (Venda_Id, Tipo, Valor) VALUES (:V, :T, :Valor)");
        q.ParamByName("V").SetAsInteger(venda);
        q.ParamByName("T").SetAsString(tipo);
        q.ParamByName("Valor").SetAsFloat(valor);
        q.ExecSQL();
        return int32_t(db->LastInsertId());
    }
    void Transacao(int32_t venda, const char* tipo, double valor, int32_t contaId = 0) {
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO VRK.VendaTransacaoCartao (Venda_Id, Tipo, Valor, SeccionamentoCartaoKacard_Id) VALUES "
                 "(:V, :T, :Valor, :C)");
        q.ParamByName("V").SetAsInteger(venda);
        q.ParamByName("T").SetAsString(tipo);
        q.ParamByName("Valor").SetAsFloat(valor);
        q.ParamByName("C").SetAsInteger(contaId ? contaId : conta);
        q.ExecSQL();
    }
    std::string Escritos(int32_t venda) {
        const std::string v = std::to_string(venda);
        return Linhas("SELECT (SELECT COUNT(*) FROM VRK.VendaPagamento WHERE Venda_Id = " + v +
                      "), (SELECT COUNT(*) FROM VRK.VendaTransacaoCartao WHERE Venda_Id = " + v +
                      "), (SELECT COUNT(*) FROM VRK.VendaPagamentoExcluida WHERE Venda_Id = " + v +
                      "), (SELECT COUNT(*) FROM VRK.LogSistema WHERE Texto LIKE '%Número da Venda......: " + v +
                      "\r%'), (SELECT COUNT(*) FROM VRK.EnviarEmail WHERE Assunto LIKE '%Venda N° ( " + v + ")')");
    }
    std::shared_ptr<const platform::DataPacket> Pacote(const json::value& v) { return velumar::test::PacoteDe(v); }

    int32_t conta = 0;
    int bilhetes = 0;
};

// Cash by hand: each call adds a cash row and, at a card-programme agency, a "Venda"
// transaction; the log row and the notice name the sale, the amount and the user (an
// unknown one as "Usuário não encontrado"). Another operator's id or another agency's sale
// is refused, and without the recipient parameter nothing at all is written.
TEST_F(PagamentoManualTest, CashByHand) {
    velumar::test::TravaBanco trava(kTravaEmailPagamento);
    ContaCartao();
    // A ticket of 1.250,00: a payment pays tickets.
    const int32_t venda = Venda({1250});
    const std::string v = std::to_string(venda);
    const int32_t desconhecido = 2000000000 - int32_t(::getpid() % 100000);
    Vincular(Pdv, desconhecido);
    EXPECT_EQ(Chamar("GerarPagamentoDinheiro", {venda, desconhecido, 1234.5}), json::value(true));
    EXPECT_EQ(Chamar("GerarPagamentoDinheiro_Empresa", {venda, desconhecido, 2201, 10}), json::value(true));
    EXPECT_EQ(Linhas("SELECT Tipo, Valor, IFNULL(PessoaEmpresa_Id, 0) FROM VRK.VendaPagamento WHERE Venda_Id = " + v +
                     " ORDER BY Id"),
              "Dinheiro|1234,5|0;Dinheiro|10|2201;");
    EXPECT_EQ(Linhas("SELECT Tipo, Valor, SeccionamentoCartaoKacard_Id = " + std::to_string(conta) +
                     ", Observacao, DataHoraRegistro IS NOT NULL FROM VRK.VendaTransacaoCartao WHERE Venda_Id = " + v +
                     " ORDER BY Id"),
              "Venda|1234,5|1|Inclusão manual detalhes da passagem|1;Venda|10|1|Inclusão manual detalhes da passagem|1;");
    EXPECT_EQ(Linhas("SELECT Sistema, Operacao, Usuario_Id, Texto FROM VRK.LogSistema WHERE Texto LIKE "
                     "'%Número da Venda......: " + v + "\r%' ORDER BY Id LIMIT 1"),
              "Velumar|Inclusão manual de forma de pagamento|" + std::to_string(desconhecido) +
                  "|Inclusão de pagamento: \r\nNúmero da Venda......: " + v +
                  "\r\nTipo de pagamento....: Dinheiro \r\nValor do pagamento...: 1.234,50;");
    EXPECT_EQ(Linhas("SELECT Remetente, Destinatario, Assunto, Mensagem FROM VRK.EnviarEmail WHERE Assunto LIKE "
                     "'%Venda N° ( " + v + ")' ORDER BY Id LIMIT 1"),
              "pagamentos@velumar.example|financeiro@velumar.example|Inclusão Pagto Venda N° ( " + v +
                  ")|Inclusão manual de forma de pagamento\r\n\r\nVenda N°.............: " + v +
                  "\r\nTipo de pagamento....: Dinheiro\r\nValor do pagamento...: 1.234,50\r\n"
                  "Usuário..............: " + std::to_string(desconhecido) +
                  " - Usuário não encontrado\r\n\r\n\r\nE-mail gerado automaticamente pelo \"Velumar\";");

    // Refusals: nothing more is written.
    const int32_t semConta = dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Seccionamento_Id", V(1)}});
    struct Caso {
        const char* nome;
        json::array args;
        std::string erro;
    } casos[] = {
        {"outro operador", {venda, 3002, 5}, "Erro ao gerar pahamento em dinheiro: Operação recusada: a sessão pertence a outro usuário."},
        {"outra agência", {semConta, desconhecido, 5}, "Erro ao gerar pahamento em dinheiro: " +
                                                            std::string(kMsgVendaOutroSeccionamento)},
        {"valor negativo", {venda, desconhecido, -1}, "Erro ao gerar pahamento em dinheiro: Valor do pagamento não "
                                                      "pode ser negativo."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Erro("GerarPagamentoDinheiro", c.args), c.erro);
        EXPECT_EQ(Escritos(venda), "2|2|0|2|2;");
    }
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.VendaPagamento WHERE Venda_Id = " + std::to_string(semConta)), "0;");

    Parametros.Remover("Pagamento_EnviarEmail_Destinatario");
    EXPECT_EQ(Erro("GerarPagamentoDinheiro", {venda, desconhecido, 7}),
              "Erro ao gerar pahamento em dinheiro: Parametro não configurado: Pagamento_EnviarEmail_Destinatario");
    EXPECT_EQ(Escritos(venda), "2|2|0|2|2;");
    Parametros.Restaurar();
}

// Removing a payment: a wrong value finds nothing and changes nothing; a card payment of a
// card-programme sale is copied with its reason, gives its value back to the programme
// and goes; two clients removing one payment at once remove it once.
TEST_F(PagamentoManualTest, RemovingAPayment) {
    velumar::test::TravaBanco trava(kTravaEmailPagamento);
    ContaCartao();
    const int32_t venda = Venda();
    const std::string v = std::to_string(venda);
    Pagamento(venda, "Dinheiro", 40);
    const int32_t cartao = Pagamento(venda, "Cartão de crédito", 60);
    Transacao(venda, "Venda", 40);
    auto pedido = [&](double valor) {
        TVendaPagamentoExcluida e;
        e.Venda_Id = venda;
        e.Usuario_Id = Operador.Usuario_Id;
        e.VendaPagamento_Id = cartao;
        e.Valor = platform::Currency::FromDouble(valor);
        e.Motivo = "Cartão recusado";
        return platform::rpc::TransferToJson(e);
    };
    EXPECT_EQ(Erro("ExcluirVendaPagamento", {pedido(61)}),
              "Erro ao excluir formas de pagamento: Não foi possível encontrar a forma de pagamento da venda " + v);
    EXPECT_EQ(Escritos(venda), "2|1|0|0|0;");

    auto segundo = Segundo();
    EXPECT_EQ(pagamentostest::AoMesmoTempo(Pdv, *segundo, [&](velumar::test::RpcClient& c) {
                  c.Call("TSMPagamento", "ExcluirVendaPagamento", {pedido(60)});
              }),
              1);
    segundo->Close();
    EXPECT_EQ(Linhas("SELECT Tipo, Valor FROM VRK.VendaPagamento WHERE Venda_Id = " + v), "Dinheiro|40;");
    EXPECT_EQ(Linhas("SELECT VendaPagamento_Id = " + std::to_string(cartao) +
                     ", Usuario_Id, Motivo, Valor FROM VRK.VendaPagamentoExcluida WHERE Venda_Id = " + v),
              "1|3002|Cartão recusado|60;");
    EXPECT_EQ(Linhas("SELECT Tipo, Valor, Observacao FROM VRK.VendaTransacaoCartao WHERE Venda_Id = " + v +
                     " ORDER BY Id"),
              "Venda|40|<null>;Devolução|60|Exclusão manual detalhes da passagem: Cartão recusado;");
    EXPECT_EQ(Linhas("SELECT Operacao, Texto FROM VRK.LogSistema WHERE Texto LIKE '%Número da Venda......: " + v +
                     "\r%'"),
              "Exclusão manual da forma de pagamento|Exclusão de pagamento: \r\nNúmero da Venda......: " + v +
                  "\r\nVenda Pagamento Id...: " + std::to_string(cartao) +
                  "\r\nTipo de pagamento....: Cartão de crédito\r\nValor do pagamento...: 60,00;");
    EXPECT_EQ(Linhas("SELECT Assunto, Mensagem LIKE '%\r\nMotivo da exclusão...: Cartão recusado\r\nUsuário..............: "
                     "3002 - %' FROM VRK.EnviarEmail WHERE Assunto LIKE '%Venda N° ( " + v + ")'"),
              "Exclusão Pagto venda N° ( " + v + ")|1;");
}

// The card-programme refund of a sale: cash 80 recorded as a programme sale of 80 with 30
// refunded gives 50, then 0; the earlier ticket's sale of a BP-e ticket gets its cash back
// once; a sale without programme rows gets nothing; two clients at once refund once.
TEST_F(PagamentoManualTest, CardProgrammeRefundOfASale) {
    ContaCartao();
    const int32_t venda = Venda();
    const std::string v = std::to_string(venda);
    Pagamento(venda, "Dinheiro", 80);
    Transacao(venda, "Venda", 80);
    Transacao(venda, "Devolução", 30);
    auto segundo = Segundo();
    EXPECT_EQ(pagamentostest::AoMesmoTempo(Pdv, *segundo, [&](velumar::test::RpcClient& c) {
                  c.Call("TSMPagamento", "DevolucaoVendaKaCard", {venda, 0});
              }),
              2);
    segundo->Close();
    EXPECT_EQ(Linhas("SELECT Valor, ALP_Id, DataHoraRegistro IS NOT NULL FROM VRK.VendaTransacaoCartao WHERE Venda_Id = " +
                     v + " AND Tipo = 'Devolução' ORDER BY Id"),
              "30|<null>|1;50|<null>|1;0|<null>|1;");

    // The BP-e sale of a ticket that replaced one of an earlier cash sale.
    const int32_t anterior = Venda({40});
    platform::Query q(db.get());
    q.SetSQL("SELECT MSGPA50_Id FROM VRK.VendaItemBPe WHERE Venda_Id = :V");
    q.ParamByName("V").SetAsInteger(anterior);
    q.Open();
    const int32_t velha = q.Fields(0).AsInteger();
    Pagamento(anterior, "Dinheiro", 40);
    Transacao(anterior, "Venda", 40);
    const int32_t nova = Venda({40}, "VRK.VendaItemBPe", "       BPE");
    q.Close();
    q.SetSQL("SELECT MSGPA50_Id FROM VRK.VendaItemBPe WHERE Venda_Id = :V");
    q.ParamByName("V").SetAsInteger(nova);
    q.Open();
    dados->Inserir("VRK.PassagemVinculo",
                   {{"Passagem_Id_Principal", V(velha)}, {"Passagem_Id_Vinculada", V(q.Fields(0).AsInteger())},
                    {"Tipo", V(3)}});
    Transacao(nova, "Venda", 40);
    for (int vez = 0; vez < 2; ++vez) EXPECT_EQ(Chamar("DevolucaoVendaKaCard", {nova, 0}), json::value(true));
    EXPECT_EQ(Linhas("SELECT Valor FROM VRK.VendaTransacaoCartao WHERE Venda_Id = " + std::to_string(anterior) +
                     " AND Tipo = 'Devolução'"),
              "40;");
    EXPECT_EQ(Linhas("SELECT Valor FROM VRK.VendaTransacaoCartao WHERE Venda_Id = " + std::to_string(nova) +
                     " AND Tipo = 'Devolução' ORDER BY Id"),
              "40;0;");

    const int32_t semCartao = Venda();
    Pagamento(semCartao, "Dinheiro", 10);
    EXPECT_EQ(Chamar("DevolucaoVendaKaCard", {semCartao, 10}), json::value(true));
    EXPECT_EQ(Escritos(semCartao), "1|0|0|0|0;");
}

// A link for a sale: the request's path, header and body, the packet from the reply
// (dates in UTC), an empty packet for a null link, the service's error lines, a token
// without its bar refused before any request, and the log line without the token.
TEST_F(PagamentoManualTest, PaymentLinks) {
    velumar::test::ParametrosRestaurados parametros("velumar_alp_parametros");
    FakeHttpServer fake;
    parametros.Definir("PagamentoPorLinkURL", fake.BaseUrl());
    parametros.Definir("TokenLinkPagamentoVelumarPDV", "X-Token-Link|segredo-do-link");
    parametros.Definir("TempoExpiracaoLinkPagamento", "30");
    parametros.Definir("ValorParcelaMinimaTEF", "50");
    parametros.Definir("QtdParcelaMaximaTEF", "12");
    const int32_t venda = Venda();
    const std::string caminho = "/vrk/pagamento/link/" + std::to_string(venda);
    fake.On("POST", caminho,
            FakeResponse::Json("{\"retorno\":{\"link_pagamento_curto\":\"https://l.ex/a\",\"link_pagamento\":"
                               "\"https://pag.ex/longo/a\",\"criado_em\":\"2026-12-15T10:00:00-03:00\",\"expira_em\":"
                               "\"2026-12-15T10:30:00-03:00\",\"codigo_estabelecimento\":\"EST-1\"}}"));
    auto p = Pacote(Chamar("GerarLinkDePagamentoSubstituicao",
                           {venda, 501, "(31) 98888-7777", "cliente@exemplo.com", 1234.5, 987, true}));
    const FakeRequest r = fake.LastRequest();
    EXPECT_EQ(r.Header("X-Token-Link"), "segredo-do-link");
    EXPECT_EQ(r.Body, "{\"geral\":{\"token_validade\":\"30m\",\"tipo_alp\":\"agência\",\"parcelamento\":[0, 1, 2, 3, 4, "
                      "5, 6, 7, 8, 9, 10, 11, 12]},\"pessoa\":{\"id\":501},\"cartao\":{\"valor\":1234.50,\"parcelas\":1},"
                      "\"substituicao\":{\"id_substituida\":987,\"tem_multa\":true}}");
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(velumar::test::Colunas(*p),
              (std::vector<std::string>{"ALP_Id", "Venda_Id", "LinkCurto", "Link", "ClienteId", "ClienteCelular",
                                        "ClienteEmail", "DataHoraCriacao", "DataHoraExpiracao", "CodigoEstabelecimento"}));
    EXPECT_TRUE(p->Value(0, "ALP_Id").IsNull());
    EXPECT_EQ(p->Value(0, "Venda_Id").AsLargeInt(), venda);
    EXPECT_EQ(p->Value(0, "LinkCurto").AsString(), "https://l.ex/a");
    EXPECT_EQ(p->Value(0, "ClienteId").AsLargeInt(), 501);
    EXPECT_EQ(p->Value(0, "ClienteCelular").AsString(), "(31) 98888-777");
    EXPECT_EQ(platform::FormatDateTime("yyyy-mm-dd hh:nn", p->Value(0, "DataHoraExpiracao").AsDateTime()),
              "2026-12-15 13:30");
    EXPECT_EQ(p->Value(0, "CodigoEstabelecimento").AsString(), "EST-1");

    fake.On("POST", caminho, FakeResponse::Json("{\"retorno\":null}"));
    EXPECT_EQ(Pacote(Chamar("GerarLinkDePagamento", {venda, 501, "", "", 30}))->RowCount(), 0u);
    EXPECT_NE(fake.LastRequest().Body.find("\"parcelamento\":[0, 1]}"), std::string::npos) << fake.LastRequest().Body;
    EXPECT_EQ(fake.LastRequest().Body.find("substituicao"), std::string::npos);

    fake.On("POST", caminho, FakeResponse::Json("{\"mensagem\":\"Valor inválido;Tente de novo\"}", 422));
    EXPECT_EQ(Erro("GerarLinkDePagamento", {venda, 501, "", "", 30}),
              "Falha ao gerar link de pagamento!\r\nValor inválido\r\nTente de novo");

    const size_t pedidos = fake.RequestCount();
    parametros.Definir("TokenLinkPagamentoVelumarPDV", "X-Token-Link");
    EXPECT_EQ(Erro("GerarLinkDePagamento", {venda, 501, "", "", 30}),
              "Falha ao carregar parametro!\rParametro TokenLinkPagamentoVelumarPDV não informado!");
    EXPECT_EQ(fake.RequestCount(), pedidos);

    const std::string log = velumar::test::LerArquivosDaPasta(Servidor->Logs().Folder() + "/LinkPagamento");
    EXPECT_NE(log.find(" às "), std::string::npos);
    EXPECT_NE(log.find("Requisição Link pagamento: Venda: " + std::to_string(venda) +
                       " | Pessoa_Id: 501 | Valor: 1.234,50"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("segredo-do-link"), std::string::npos);

    // The stored links, with the customer's first phone.
    auto l = Pacote(Chamar("CarregarLinkDePagamento", {56001}));
    ASSERT_EQ(l->RowCount(), 1u);
    EXPECT_EQ(l->Value(0, "Link").AsString(), "https://pag.exemplo/link/56001");
    EXPECT_EQ(l->Value(0, "ClienteId").AsLargeInt(), 56001);
    EXPECT_EQ(l->Value(0, "ClienteCelular").AsString(), "31988887777");
    EXPECT_EQ(l->Value(0, "ClienteEmail").AsString(), "tereza@exemplo.com");
}

// The anti-fraud analysis: credentials and domain from the INI (missing: nothing sent),
// the body (e-mail from the CPF, ECF tickets, first six and last four digits of a
// 15-digit card, a quote in a name escaped), the answers "aprovado", "APR" and an HTTP
// error, each leaving one row with the card masked; the log holds no card number.
TEST_F(PagamentoManualTest, AntiFraudAnalysis) {
    velumar::test::ParametrosRestaurados parametros("velumar_antifraude_parametros");
    velumar::test::IniRestaurado ini;
    FakeHttpServer fake;
    parametros.Definir("AntifraudeTelevendaURL", fake.Url("/analise"));
    // The credential follows the BP-e environment, a parameter many other tests read (the
    // documents they look up, the sales API's address): it is read here, never changed.
    const bool homologacao = Linhas("SELECT Valor FROM VRK.Parametro WHERE Nome = 'BPeTipoAmbiente'") == "2;";
    const std::string chave = homologacao ? "CredencialHomologacao" : "CredencialProducao";
    ini.Gravar("CredencialHomologacao", "", "AntiFraude");
    ini.Gravar("CredencialProducao", "", "AntiFraude");
    ini.Gravar("DominioEmail", "exemplo.com.br", "AntiFraude");
    const int32_t venda = Venda({100, 50.5}, "VRK.VendaItemECF", "   VOUCHER", "Televenda");
    TAnaliseAntiFraude a;
    a.Venda_Id = venda;
    a.NumeroCartao = "378282246310005";
    a.Nome = "Ana \"Aninha\" Silva";
    a.CPF = "123.456.789-09";
    a.Pais = "bRASIL";
    a.Valor = platform::Currency::FromDouble(150.5);
    a.Parcelas = 2;
    a.DataNascimento = platform::EncodeDate(1990, 5, 1);
    EXPECT_EQ(Erro("EnviarAnaliseAntiFraude", {platform::rpc::TransferToJson(a)}),
              "Erro ao analisar anti fraude: Configuração do anti fraude não informada: AntiFraude." + chave);
    EXPECT_EQ(fake.RequestCount(), 0u);
    ini.Gravar(chave, "c1234", "AntiFraude");

    struct Caso {
        const char* nome;
        FakeResponse resposta;
        bool aprovado;
        const char* status;
    } casos[] = {
        {"aprovado", FakeResponse::Json("{\"status\":\"aprovado\",\"recomendacao\":\"Aprovar\"}"), true, "APROVADO"},
        {"APR", FakeResponse::Json("{\"status\":\"APR\",\"recomendacao\":\"Manual\"}"), false, "APR"},
        {"erro HTTP", FakeResponse::Text("falhou", 500), false, ""},
    };
    for (Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        fake.On("POST", "/analise", c.resposta);
        auto r = Pdv.Call("TSMPagamento", "EnviarAnaliseAntiFraude", {platform::rpc::TransferToJson(a)});
        EXPECT_EQ(r.Result, json::value(c.aprovado));
        TAnaliseAntiFraude volta;
        platform::rpc::TransferFromJson(r.Out.at(0), volta);
        EXPECT_EQ(Linhas("SELECT eStatus, CartaoNumero, Id = " + std::to_string(volta.Transacao_Id) +
                         " FROM VRK.VendaTransacaoAntiFraude WHERE Venda_Id = " + std::to_string(venda) +
                         " ORDER BY Id DESC LIMIT 1"),
                  std::string(c.status) + "|378282*****0005|1;");
    }
    const FakeRequest pedido = fake.LastRequest();
    // Production credentials carry the company's prefix.
    EXPECT_EQ(pedido.Header("Authorization"), homologacao ? "BRVN vrk:c1234" : "BRVN vrk:vrk-c1234");
    EXPECT_FALSE(pedido.HasHeader("User-Agent"));
    const json::object corpo = json::parse(pedido.Body).as_object();
    EXPECT_NE(pedido.Body.find("{\"valor_total\":150.5,\"tipo_da_moeda\":\"BRL\",\"parcelas\":2,"), std::string::npos)
        << pedido.Body;
    EXPECT_EQ(corpo.at("cliente").at("email").as_string(), "12345678909@exemplo.com.br");
    EXPECT_EQ(corpo.at("cliente").at("nome").as_string(), "Ana \"Aninha\" Silva");
    EXPECT_EQ(corpo.at("cliente").at("data_de_nascimento").as_string(), "1990-05-01");
    EXPECT_EQ(corpo.at("endereco").at("pais").as_string(), "Brasil");
    EXPECT_EQ(corpo.at("pagamentos").at(0).at("primeiros_6").as_string(), "378282");
    EXPECT_EQ(corpo.at("pagamentos").at(0).at("ultimos_4").as_string(), "0005");
    ASSERT_EQ(corpo.at("viagens").as_array().size(), 2u);
    EXPECT_NE(pedido.Body.find("\"valor\":50.5,"), std::string::npos);
    EXPECT_EQ(corpo.at("viagens").at(0).at("data").as_string(), "2026-12-20T08:30:00Z");
    EXPECT_EQ(corpo.at("vendedor").at("id").as_string(), "VRKTLV" + std::to_string(venda));
    EXPECT_EQ(pedido.Body.find("378282246310005"), std::string::npos);
    EXPECT_EQ(Chamar("ConsultarAnaliseAntiFraude", {venda}), json::value(true));
    EXPECT_EQ(Chamar("ConsultarAnaliseAntiFraude", {Venda()}), json::value(false));
    const std::string log = velumar::test::LerArquivosDaPasta(Servidor->Logs().Folder() + "/log");
    EXPECT_NE(log.find("500 Internal Server Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("378282246310005"), std::string::npos);

    // A sale without tickets: no row, nothing sent.
    const size_t antes = fake.RequestCount();
    a.Venda_Id = Venda();
    EXPECT_EQ(Erro("EnviarAnaliseAntiFraude", {platform::rpc::TransferToJson(a)}),
              "Erro ao analisar anti fraude: Não foi encontrada passagens para análise de crédito");
    EXPECT_EQ(fake.RequestCount(), antes);
    EXPECT_EQ(Escritos(a.Venda_Id) + Linhas("SELECT COUNT(*) FROM VRK.VendaTransacaoAntiFraude WHERE Venda_Id = " +
                                            std::to_string(a.Venda_Id)),
              "0|0|0|0|0;0;");
}

// The card code by phone: only a listed address gets the form; the form holds the
// extension as "dst" or "src" only when given; the first non-empty tag is the code.
TEST_F(PagamentoManualTest, CardCodeByPhone) {
    velumar::test::ParametrosRestaurados parametros("velumar_telefonia_parametros");
    FakeHttpServer fake;
    parametros.Definir("TelefoniaCVVURLs", "http://192.0.2.1:81; " + fake.BaseUrl());
    fake.On("POST", "/crm/crmlistcallsclient",
            FakeResponse::Json("{\"arrayreturn\":[{\"tag\":\"\"},{\"tag\":\"737\"},{\"tag\":\"111\"}]}"));
    EXPECT_EQ(Chamar("BuscarCVVDigitado", {fake.Url("/crm"), "op", "s3nha", "", "Recebimento"}), json::value("737"));
    EXPECT_EQ(fake.LastRequest().Body, "user=op&pass=s3nha");
    EXPECT_EQ(Chamar("BuscarCVVDigitado", {fake.Url("/crm"), "op", "s3nha", "2001", "recebimento"}), json::value("737"));
    EXPECT_EQ(fake.LastRequest().Body, "user=op&pass=s3nha&dst=2001");

    const size_t pedidos = fake.RequestCount();
    FakeHttpServer outro;
    EXPECT_EQ(Erro("BuscarCVVDigitado", {outro.Url("/crm"), "op", "s3nha", "", ""}),
              "Endereço do serviço de telefonia não permitido.");
    EXPECT_EQ(outro.RequestCount(), 0u);
    EXPECT_EQ(fake.RequestCount(), pedidos);

    fake.On("POST", "/crm/crmlistcallsclient", FakeResponse::Text("fora", 503));
    EXPECT_EQ(Erro("BuscarCVVDigitado", {fake.Url("/crm"), "op", "s3nha", "", ""}).rfind(
                  "Erro ao consultar informação do CVV: 503", 0),
              0u);
}

// The queries on the demo phone sale 56001 (agency 5601, line 5600): the plan with the
// most instalments valid on the date; the card transactions of a confirmed sale only; a
// ticket that replaced one paid 120,00 and costs 100,00 carries 100,00 over.
TEST_F(PagamentoManualTest, PaymentFormAndInstalmentQueries) {
    struct Plano {
        double data;
        bool achou;
        int parcelas;
        double minimo;
    } planos[] = {
        {platform::EncodeDate(2026, 12, 1).Value, true, 10, 300},
        {platform::EncodeDate(2025, 12, 1).Value, true, 6, 100},  // before the ten-instalment plan's validity
    };
    for (const Plano& p : planos) {
        auto r = Pdv.Call("TSMPagamento", "ExisteConfiguracoresDeParcelamento", {56001, "5601", p.data, 0, 0});
        EXPECT_EQ(r.Result, json::value(p.achou));
        EXPECT_EQ(r.Out.at(0).to_number<double>(), p.minimo);
        EXPECT_EQ(r.Out.at(1).to_number<int>(), p.parcelas);
    }
    EXPECT_EQ(Chamar("ExisteConfiguracoresDeParcelamento", {56001, "0001", planos[0].data, 0, 0}), json::value(false));

    auto r = Pdv.Call("TSMPagamento", "CarregarPagamentoTransacaoCartao", {56001, false});
    EXPECT_EQ(r.Out.at(0), json::value(true));
    auto t = Pacote(r.Result);
    ASSERT_EQ(t->RowCount(), 1u);
    EXPECT_EQ(t->Value(0, "NSUComprovante").AsString(), "560001");
    EXPECT_EQ(t->Value(0, "TipoALP").AsString(), "Televenda");
    const int32_t aberta = Venda();
    Pagamento(aberta, "Cartão de crédito", 10);
    r = Pdv.Call("TSMPagamento", "CarregarPagamentoTransacaoCartao", {aberta, true});
    EXPECT_EQ(r.Out.at(0), json::value(false));
    EXPECT_EQ(Pacote(r.Result)->RowCount(), 0u);

    // The forms of a date and agency: PIX's demo discount of 1,00 (every agency) only for a
    // sale worth at least that much.
    auto temPix = [&](const json::value& v) {
        auto p = Pacote(v);
        for (size_t i = 0; i < p->RowCount(); ++i)
            if (p->Value(i, "Forma").AsString() == "PIX") return true;
        return false;
    };
    const double dia = planos[0].data;
    EXPECT_TRUE(temPix(Chamar("ConsFormaPagamento", {dia, agencia, "VRK", "Venda"})));
    EXPECT_TRUE(temPix(Chamar("ConsFormaPagamento_V2", {dia, agencia, "VRK", "Venda", 50})));
    EXPECT_FALSE(temPix(Chamar("ConsFormaPagamento_V2", {dia, agencia, "VRK", "Venda", 0.5})));

    auto f = Pacote(Chamar("FormaPagamentoCartaoCredito", {56001}));
    ASSERT_EQ(f->RowCount(), 3u);
    EXPECT_EQ(f->Value(2, "QtdParcela").AsLargeInt(), 3);
    EXPECT_EQ(f->Value(2, "TipoJuros").AsString(), "Composto");

    // Carried over: the smaller of what each ticket was paid.
    const int32_t velha = Passagem("   VOUCHER", 130);
    dados->Inserir("DaROD.DescontoItem", {{"Desconto_Id", V(1)}, {"Empresa", V("00001")}, {"Modelo", V("VOUCHER")},
                                          {"Serie", V("1")}, {"Bilhete", V(dados->Codigo(std::to_string(bilhetes)))},
                                          {"Tipo", V("Teste")}, {"ValorDesconto", D(10)}});
    const int32_t venda = Venda({100});
    platform::Query q(db.get());
    q.SetSQL("SELECT MSGPA50_Id FROM VRK.VendaItemBPe WHERE Venda_Id = :V");
    q.ParamByName("V").SetAsInteger(venda);
    q.Open();
    const int32_t nova = q.Fields(0).AsInteger();
    dados->Inserir("VRK.PassagemVinculo",
                   {{"Passagem_Id_Principal", V(velha)}, {"Passagem_Id_Vinculada", V(nova)}, {"Tipo", V(3)}});
    Pagamento(venda, "Dinheiro", 100);
    auto c = Pacote(Chamar("ConsultarVendaPagamento", {nova, venda}));
    ASSERT_EQ(c->RowCount(), 2u);
    EXPECT_EQ(c->Value(0, "FormaDePagamento").AsString(), "Dinheiro");
    EXPECT_EQ(c->Value(0, "Agencia").AsString(), agenciaCodigo + " - Agência manual");
    EXPECT_EQ(c->Value(1, "FormaDePagamento").AsString(),
              "00001 / VOUCHER / 1 / " + dados->Codigo(std::to_string(bilhetes - 1)));
    EXPECT_DOUBLE_EQ(c->Value(1, "ValorPago").AsFloat(), 100.0);
    EXPECT_EQ(Pacote(Chamar("ConsultarVendaPagamento", {0, aberta}))->RowCount(), 1u);
}

// A parcel's payment row: the same value twice writes one row, a higher one is refused
// with the stored value, two clients at once write one row.
TEST_F(PagamentoManualTest, ParcelPayment) {
    auto parcela = [&](const platform::Variant& agenciaEmitente) {
        const int32_t e = dados->Inserir("VRK.Encomenda", {{"DataRegistro", V("2026-12-16")}, {"HoraRegistro", V("10:00:00")},
                                                          {"Seccionamento_Id_AgenciaEmitente", agenciaEmitente},
                                                          {"Pessoa_Id_AgenteEmitente", V(2201)},
                                                          {"Pessoa_Id_Remetente", V(2201)}});
        Limpeza.Primeiro("DELETE FROM VRK.EncomendaPagamento WHERE Encomenda_Id = " + std::to_string(e));
        return e;
    };
    const int32_t encomenda = parcela(V(agencia)), disputada = parcela(V(agencia));
    for (int vez = 0; vez < 2; ++vez)
        EXPECT_EQ(Chamar("GravarEncomendaPagamento", {encomenda, "Dinheiro", 50}), json::value(true));
    EXPECT_EQ(Chamar("GravarEncomendaPagamento", {encomenda, "Dinheiro", 40}), json::value(true));
    EXPECT_EQ(Erro("GravarEncomendaPagamento", {encomenda, "Dinheiro", 60}),
              "Já existe pagamento para encomenda informada: " + std::to_string(encomenda) + " valor pago: 50,00");
    EXPECT_EQ(Linhas("SELECT Tipo, Valor FROM VRK.EncomendaPagamento WHERE Encomenda_Id = " + std::to_string(encomenda)),
              "Dinheiro|50;");

    auto segundo = Segundo();
    EXPECT_EQ(pagamentostest::AoMesmoTempo(Pdv, *segundo, [&](velumar::test::RpcClient& c) {
                  c.Call("TSMPagamento", "GravarEncomendaPagamento", {disputada, "Dinheiro", 30});
              }),
              2);
    segundo->Close();
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.EncomendaPagamento WHERE Encomenda_Id = " + std::to_string(disputada)),
              "1;");

    // A parcel is paid at the agency that sends it, and only a parcel that exists is paid:
    // a payment written ahead for an id not yet used would be carried by the parcel that
    // later takes it. Each refusal writes nothing; the own agency's parcel beside them is paid.
    const int32_t alheia = parcela(V(1)), semAgencia = parcela(V(0)),
                  propria = parcela(V(agencia));
    const int32_t livre = std::stoi(Linhas("SELECT IFNULL(MAX(Id), 0) + 100000 FROM VRK.Encomenda"));
    Limpeza.push_back("DELETE FROM VRK.EncomendaPagamento WHERE Encomenda_Id = " + std::to_string(livre));
    struct Caso {
        const char* ataque;
        int32_t encomenda;
        std::string erro;
    };
    const std::string outra = "Operação recusada: a encomenda pertence a outro seccionamento.";
    for (const Caso& c : std::vector<Caso>{
             {"parcela de outra agência", alheia, outra},
             {"parcela sem agência emitente (0)", semAgencia, outra},
             {"id de parcela ainda não usado", livre, "Encomenda " + std::to_string(livre) + " não encontrada."},
             {"id zero", 0, "Encomenda 0 não encontrada."}})
        EXPECT_EQ(Erro("GravarEncomendaPagamento", {c.encomenda, "Dinheiro", 9999}), c.erro) << c.ataque;
    EXPECT_EQ(Chamar("GravarEncomendaPagamento", {propria, "Dinheiro", 30}), json::value(true));
    EXPECT_EQ(Linhas("SELECT GROUP_CONCAT(Encomenda_Id = " + std::to_string(propria) + ") FROM VRK.EncomendaPagamento "
                     "WHERE Encomenda_Id IN (" + std::to_string(alheia) + ", " + std::to_string(semAgencia) + ", " +
                     std::to_string(propria) + ", " + std::to_string(livre) + ", 0)"),
              "1;");
}

}  // namespace
}  // namespace pagamentomanualtest
