// The payments module as the web platform calls it over REST: the payment forms of the
// demo card sale answer the web caller as they answer the point of sale.
#include <string>

#include <gtest/gtest.h>

#include "sales/VendasTeste.h"

namespace vendastest {
namespace {

class RestPagamentoTest : public VendasTest {};

// Sale 86004 (db/seed 86_fechamento.sql) was paid by a credit card in three instalments
// and by PIX.
TEST_F(RestPagamentoTest, PaymentFormsOfASaleOverRest) {
    const auto r = velumar::test::HttpGet(Servidor->PortaHTTPEscuta(),
                                          "/datasnap/rest/TSMPagamento/RetornarFormasDePagamento/86004",
                                          velumar::test::BasicAuth(Web.Usuario, Web.Senha));
    ASSERT_EQ(r.Status, 200) << r.Corpo;
    const auto web = PacoteDe(json::parse(r.Corpo));
    ASSERT_EQ(web->RowCount(), 2u);
    EXPECT_EQ(web->Value(0, "TipoPagamento").AsString(), "Cartão crédito 3x ");
    EXPECT_EQ(web->Value(0, "Operacao").AsString(), "Crédito");
    EXPECT_EQ(web->Value(1, "TipoPagamento").AsString(), "PIX");
    const auto pdv = PacoteDe(Pdv.Call("TSMPagamento", "RetornarFormasDePagamento", {86004}).Result);
    EXPECT_EQ(pdv->ToXml(), web->ToXml());
}

}  // namespace
}  // namespace vendastest
