// Payments over TCP: the installments offered, the payment-link request as the fake
// service receives it (path, token header, body) and its answers (a link, no link, an
// error logged and raised), a short link stored once even by two clients at once, the
// receipts by copy, the payment forms of plans and of the company's web sale, the
// anti-fraud records and the customer credits.
#include <string>
#include <thread>

#include "AlpTeste.h"
#include "alp/uRespostaLinkPagamento.h"
#include "payments/uLinkPagamento.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "support/FakeHttpServer.h"

namespace alptest {
namespace {

using velumar::test::FakeHttpServer;
using velumar::test::FakeResponse;

TEST(AlpParcelamento, InstallmentsOffered) {
    struct Caso {
        double total;
        int minima, maxima;
        const char* lista;
    } casos[] = {
        {40, 50, 6, "[1]"}, {150, 50, 2, "[1, 2]"}, {150, 50, 6, "[1, 2, 3]"}, {149.99, 50, 6, "[1, 2]"},
        {150, 0, 6, "[1]"}, {150, -5, 6, "[1]"},   {0, 50, 6, "[1]"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(linkpagamento::Parcelamento(platform::Currency::FromDouble(c.total), c.minima, c.maxima, 1), c.lista)
            << c.total;
}

// The service's replies as the module reads them: a link, no link, and replies it cannot
// read, which are refused with one clear text instead of a parser's own error.
TEST(AlpRespostaLink, RepliesReadOrRefused) {
    const auto r = alp::LerRespostaLinkPagamento(
        "{\"retorno\": {\"link_pagamento_curto\": 12, \"link_pagamento\": \"https://p.ex/a\", \"criado_em\": null, "
        "\"expira_em\": \"31/12/2026 23:59:00\", \"codigo_estabelecimento\": \"" +
        std::string(60, 'E') + "\"}}");
    EXPECT_TRUE(r.TemLink);
    EXPECT_EQ(r.LinkCurto, "12");
    EXPECT_EQ(r.Link, "https://p.ex/a");
    EXPECT_TRUE(r.DataHoraCriacao.IsNull());
    EXPECT_EQ(platform::FormatDateTime("dd/mm/yyyy hh:nn", r.DataHoraExpiracao.AsDateTime()), "31/12/2026 23:59");
    EXPECT_EQ(r.CodigoEstabelecimento, std::string(50, 'E'));

    for (const char* semLink : {"{}", "{\"retorno\": null}", "{\"retorno\": \"\"}"})
        EXPECT_FALSE(alp::LerRespostaLinkPagamento(semLink).TemLink) << semLink;

    struct Caso {
        const char* resposta;
        const char* erro;
    } casos[] = {
        {"", "Resposta inválida do serviço de link de pagamento."},
        {"<html>erro</html>", "Resposta inválida do serviço de link de pagamento."},
        {"[1, 2]", "Resposta inválida do serviço de link de pagamento."},
        {"{\"retorno\": [\"a\"]}", "Resposta inválida do serviço de link de pagamento."},
        {"{\"retorno\": \"link\"}", "Resposta inválida do serviço de link de pagamento."},
        {"{\"retorno\": {\"expira_em\": \"amanhã\"}}",
         "Resposta inválida do serviço de link de pagamento.\rexpira_em: 'amanhã' não é uma data e hora válida."},
    };
    for (const auto& c : casos) {
        try {
            alp::LerRespostaLinkPagamento(c.resposta);
            ADD_FAILURE() << "aceita: " << c.resposta;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.erro) << c.resposta;
        }
    }
}

class AlpPagamentoTest : public AlpTest {
protected:
    void SetUp() override {
        AlpTest::SetUp();
        if (HasFatalFailure()) return;
        Parametros2.Definir("PagamentoPorLinkURL", fake.BaseUrl());
        Parametros2.Definir("TokenLinkPagamentoVelumarPDV", "X-Token-Link|segredo-do-link");
        Parametros2.Definir("TempoExpiracaoLinkPagamento", "45");
        Parametros2.Definir("ValorParcelaMinimaTEF", "50");
        Parametros2.Definir("QtdParcelaMaximaTEF", "2");
    }
    json::array Pedido(int32_t alp) { return {alp, 64001, "Televenda", "(35) 99123-0000", "cliente@exemplo.com", 150.5}; }

    FakeHttpServer fake;
};

TEST_F(AlpPagamentoTest, LinkRequestAndItsAnswers) {
    const int32_t alp = Alp("Televenda");
    const std::string caminho = "/vrk/pagamento/link/" + std::to_string(alp);
    fake.On("POST", caminho,
            FakeResponse::Json("{\"retorno\": {\"link_pagamento_curto\": \"https://l.ex/abc\", \"link_pagamento\": "
                               "\"https://pagamento.ex/longo/abc\", \"criado_em\": \"14/12/2026 10:00:00\", "
                               "\"expira_em\": \"14/12/2026 10:45:00\", \"codigo_estabelecimento\": \"EST-1\"}}"));
    auto p = velumar::test::PacoteDe(Chamar("GerarLinkDePagamento", Pedido(alp)));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "ALP_Id").AsLargeInt(), alp);
    EXPECT_EQ(p->Value(0, "LinkCurto").AsString(), "https://l.ex/abc");
    EXPECT_EQ(p->Value(0, "Link").AsString(), "https://pagamento.ex/longo/abc");
    EXPECT_EQ(p->Value(0, "ClienteCelular").AsString(), "35991230000");
    EXPECT_EQ(p->Value(0, "CodigoEstabelecimento").AsString(), "EST-1");
    EXPECT_EQ(platform::FormatDateTime("dd/mm/yyyy hh:nn", p->Value(0, "DataHoraExpiracao").AsDateTime()),
              "14/12/2026 10:45");
    const auto pedido = fake.LastRequest();
    EXPECT_EQ(pedido.Path, caminho);
    EXPECT_EQ(pedido.Header("X-Token-Link"), "segredo-do-link");
    EXPECT_EQ(pedido.Header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(pedido.Body,
              "{\"geral\":{\"token_validade\":\"45m\",\"tipo_alp\":\"Televenda\",\"parcelamento\":[1, 2]},"
              "\"pessoa\":{\"id\":64001},\"cartao\":{\"valor\":150.50,\"parcelas\":1}}");

    // Stored twice, by two clients at once: one row.
    velumar::test::RpcClient outro;
    Conectar(outro, Operador);
    json::value pacote = Chamar("GerarLinkDePagamento", Pedido(alp));
    std::string e1, e2;
    std::thread t1([&] { e1 = Erro(Pdv, "GravarAlpPagamentoLink", {pacote}); });
    std::thread t2([&] { e2 = Erro(outro, "GravarAlpPagamentoLink", {pacote}); });
    t1.join();
    t2.join();
    EXPECT_EQ(e1 + e2, "");
    Chamar("GravarAlpPagamentoLink", {pacote});
    EXPECT_EQ(Contar("VRK.AlpPagamentoLink WHERE Alp_Id = " + std::to_string(alp)), 1);
    outro.Close();
    // The link expired long ago: only asked for with the expired ones.
    EXPECT_EQ(velumar::test::PacoteDe(Chamar("CarregarAlpPagamentoLink", {alp, false}))->RowCount(), 0u);
    auto links = velumar::test::PacoteDe(Chamar("CarregarAlpPagamentoLink", {alp, true}));
    ASSERT_EQ(links->RowCount(), 1u);
    EXPECT_EQ(links->Value(0, "ClienteCelular").AsString(), "35991230000");

    // No link in the answer: an empty packet.
    fake.On("POST", caminho, FakeResponse::Json("{\"retorno\": null}"));
    EXPECT_EQ(velumar::test::PacoteDe(Chamar("GerarLinkDePagamento", Pedido(alp)))->RowCount(), 0u);

    // A success status whose body is no JSON: the module's own text, nothing stored.
    fake.On("POST", caminho, FakeResponse::Json("<html>manutenção</html>"));
    EXPECT_EQ(Erro("GerarLinkDePagamento", Pedido(alp)), "Resposta inválida do serviço de link de pagamento.");

    // An error status: logged and raised, the token nowhere in the log.
    fake.On("POST", caminho, FakeResponse::Json("{\"erro\": \"recusado\"}", 500));
    EXPECT_EQ(Erro("GerarLinkDePagamento", Pedido(alp)),
              "Erro ao gerar o link de pagamento.\r\n{\"erro\": \"recusado\"}");
    const std::string log = velumar::test::LerArquivo(PastaInstanciaAlp() + "log/LinkPagamento.txt");
    EXPECT_NE(log.find("Erro ao gerar o link de pagamento."), std::string::npos);
    EXPECT_NE(log.find("recusado"), std::string::npos);
    EXPECT_EQ(log.find("segredo-do-link"), std::string::npos);

    // A token parameter without its value.
    Parametros2.Definir("TokenLinkPagamentoVelumarPDV", "X-Token-Link");
    EXPECT_EQ(Erro("GerarLinkDePagamento", Pedido(alp)),
              "Falha ao carregar parametro!\rParametro TokenLinkPagamentoVelumarPDV não informado!");
}

TEST_F(AlpPagamentoTest, ReceiptsFormsAndRecords) {
    // Seed: ALP 64002 paid by a cash plan and a card plan with its terminal receipts,
    // 64005 on the company's web sale, 64003 a phone sale with its receipt.
    EXPECT_EQ(Chamar("ReimprimirComprovanteTEF", {64002, "Cliente"}).as_string(), "VIA CLIENTE ALP 64002\r\n\r\n");
    EXPECT_EQ(Chamar("ReimprimirComprovanteTEF", {64002, "Estabelecimento"}).as_string(),
              "VIA ESTABELECIMENTO ALP 64002\r\n\r\n");
    EXPECT_EQ(Chamar("ReimprimirComprovanteTEF", {64002, "cliente"}).as_string(), "");
    EXPECT_EQ(Chamar("ReimprimirComprovanteTEF", {64005, "Cliente"}).as_string(), "CUPOM WEB CLIENTE 64005\r\n\r\n");

    auto formas = [&](int32_t alp) {
        auto p = velumar::test::PacoteDe(Chamar("ALPFormasDePagamento", {alp}));
        std::string s;
        for (size_t r = 0; r < p->RowCount(); ++r)
            s += p->Value(r, "Valor").AsString() + "/" + p->Value(r, "PlanoPagto_Id").AsString() + ";";
        return s;
    };
    EXPECT_EQ(formas(64002), "110/10;30/14;");
    EXPECT_EQ(formas(64005), "105/14;");

    EXPECT_EQ(Erro("VerificarRecebimentoTEF", {64003}), "");
    EXPECT_EQ(Erro("VerificarRecebimentoTEF", {64002}), "");
    EXPECT_EQ(Erro("VerificarRecebimentoTEF", {64001}), "Problemas no retorno do sistema TEF.");
    EXPECT_TRUE(Chamar("ConsultarAnaliseAntiFraude", {64003}).as_bool());
    EXPECT_FALSE(Chamar("ConsultarAnaliseAntiFraude", {64001}).as_bool());
    EXPECT_EQ(velumar::test::PacoteDe(Chamar("ConsultarCreditoCliente", {64001}))->RowCount(), 1u);
    EXPECT_EQ(velumar::test::PacoteDe(Chamar("CarregarPagamentoTEF_Televenda", {64002}))->RowCount(), 1u);

    // A phone sale's card transaction: stored with the card masked, its status updated.
    const int32_t alp = Alp("Televenda");
    const int64_t t = Chamar("InserirAlpTransacao", {alp, "NVO", "Nova", "4111111111111111"}).as_int64();
    EXPECT_FALSE(Chamar("ConsultarAnaliseAntiFraude", {alp}).as_bool());
    Chamar("AtualizarStatusTransacao", {alp, t, "PAV", "Aprovada"});
    EXPECT_TRUE(Chamar("ConsultarAnaliseAntiFraude", {alp}).as_bool());
    EXPECT_EQ(Valor("SELECT CONCAT(ClearSaleStatus, '|', CartaoNumero) FROM VRK.AlpTransacao WHERE Id = " +
                    std::to_string(t)),
              "PAV|4111 11** **** ****");
    // Another agency's ALP is not written from this terminal.
    EXPECT_EQ(Erro("InserirAlpTransacao", {64003, "NVO", "x", "4111111111111111"}),
              "Operação recusada: a ALP pertence a outro seccionamento.");
}

}  // namespace
}  // namespace alptest
