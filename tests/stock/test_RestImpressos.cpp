// The forms module as the web platform calls it over REST: the fiscal printers of a point
// of sale answer the web caller as they answer the point of sale.
#include "stock/EstoqueTeste.h"

namespace estoquetest {
namespace {

class RestImpressosTest : public EstoqueTest {
protected:
    RestImpressosTest() : EstoqueTest("TSMImpressos") {}
};

// Point of sale 2 of agency 0001 holds the printers of companies 00001 and 00002 (db/seed).
TEST_F(RestImpressosTest, PrintersOfAPointOfSaleOverRest) {
    const auto r = Rest("ImpressorasECF/0001/2");
    ASSERT_EQ(r.Status, 200) << r.Corpo;
    const auto web = PacoteDe(json::parse(r.Corpo));
    EXPECT_EQ(Texto(web, {"Empresa_Codigo", "Modelo", "Serie", "Sequencial", "NumeroBilhete"}),
              "00001|ECF000101|61|1|500;00002|ECF000102|62|2|700;");
    EXPECT_EQ(web->ToXml(), PacoteDe(Chamar("ImpressorasECF", {"0001", 2}))->ToXml());
}

}  // namespace
}  // namespace estoquetest
