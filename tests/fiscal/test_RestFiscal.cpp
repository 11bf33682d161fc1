// The fiscal modules as the web platform calls them over REST: the PAF-BPe register of
// sales identified by CPF on the demo month, and the Bloco X pending row and its receipt,
// each answering the web caller as the point of sale.
#include <string>

#include <gtest/gtest.h>

#include "PAFECFTeste.h"

namespace pafecftest {
namespace {

namespace json = boost::json;
using velumar::test::PacoteDe;

class RestPAFBPeTest : public velumar::test::ServidorModuloTest {
protected:
    RestPAFBPeTest() : ServidorModuloTest("TSMPAFBPe") {}
    void SetUp() override {
        PastaInstancia();
        ServidorModuloTest::SetUp();
        GarantirMundo(*db);
    }
};

// October 2026 at 7101 (db/seed/73_pafbpe.sql): the passenger of CPF 731.010.001-91
// bought two tickets of 56,50.
TEST_F(RestPAFBPeTest, SalesIdentifiedByCpfOverRest) {
    const auto r = Rest("VendasIdentificadasPorCNPJ_CPF/7101/73101000191/10/2026/07101");
    ASSERT_EQ(r.Status, 200) << r.Corpo;
    const auto web = PacoteDe(json::parse(r.Corpo));
    ASSERT_EQ(web->RowCount(), 1u);
    EXPECT_DOUBLE_EQ(web->Value(0, "ValorTotal").AsFloat(), 2 * 56.5);
    EXPECT_EQ(web->ToXml(),
              PacoteDe(Chamar("VendasIdentificadasPorCNPJ_CPF", {"7101", "73101000191", 10, 2026, "07101"}))->ToXml());
}

class RestBlocoXTest : public PAFECFTest {};

// A reduction's pending Bloco X row is listed to the web caller and takes one receipt.
TEST_F(RestBlocoXTest, PendingRowAndItsReceiptOverRest) {
    const std::string crz = NovoBilhete().substr(3);
    db->ExecSQL("INSERT INTO VRK.ECFItemReducaoZ (ECFItem_Id, DataEmissao, CRZ) VALUES (" + std::to_string(kECF2) +
                ", '2026-12-12', '" + crz + "')");
    const std::string reducao = std::to_string(db->LastInsertId());
    Limpeza.push_back("DELETE FROM VRK.ECFItemReducaoZ WHERE Id = " + reducao);
    db->ExecSQL("INSERT INTO VRK.BlocoX (ECFItem_Id, ECFItemReducaoZ_Id, DataEmissao) VALUES (" +
                std::to_string(kECF2) + ", " + reducao + ", '2026-12-12')");
    const int64_t id = int64_t(db->LastInsertId());
    Limpeza.Primeiro("DELETE FROM VRK.BlocoX WHERE Id = " + std::to_string(id));

    auto pendente = [&] {
        const auto r = Rest(std::string("BlocoX/") + kSerial2 + "/1");
        EXPECT_EQ(r.Status, 200) << r.Corpo;
        if (r.Status != 200) return false;
        const auto p = PacoteDe(json::parse(r.Corpo));
        for (size_t i = 0; i < p->RowCount(); ++i)
            if (p->Value(i, "BlocoX_Id").AsLargeInt() == id) return true;
        return false;
    };
    EXPECT_TRUE(pendente());
    const auto recibo = Rest("BlocoXEnviado/" + std::to_string(id) + "/RECIBO-WEB");
    ASSERT_EQ(recibo.Status, 200) << recibo.Corpo;
    EXPECT_EQ(json::parse(recibo.Corpo), json::value(true));
    EXPECT_EQ(Linha("SELECT Enviado, ReciboFisco FROM VRK.BlocoX WHERE Id = " + std::to_string(id)), "1|RECIBO-WEB");
    EXPECT_FALSE(pendente());
    // A second receipt is refused there too; the first one stays.
    EXPECT_EQ(json::parse(Rest("BlocoXEnviado/" + std::to_string(id) + "/OUTRO").Corpo), json::value(false));
    EXPECT_EQ(Linha("SELECT ReciboFisco FROM VRK.BlocoX WHERE Id = " + std::to_string(id)), "RECIBO-WEB");
}

}  // namespace
}  // namespace pafecftest
