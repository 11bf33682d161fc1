// The ticket-discount recorder in process against the private database: one item per
// kind, replaced or removed by later recordings, the header shared by the ticket's items
// and removed with the last one, amounts of a closed cash day kept, and coupon uses
// recorded only for a new item of a coupon and ticket that exist.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DescontoTeste.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "pricing/KaDescontoPassagem.h"
#include "support/TestDb.h"

namespace {

using platform::Currency;

class KaDescontoPassagemTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = velumar::test::OpenTestDb();
        bilhete = descontotest::NovoBilhete();
    }
    std::unique_ptr<TKaDescontoPassagem> Recorder() {
        auto r = std::make_unique<TKaDescontoPassagem>();
        r->Connection = db.get();
        r->Empresa = "DE001";
        r->Modelo = " MODD ";
        r->Serie = "SD ";
        r->Bilhete = bilhete.substr(bilhete.find_first_not_of('0'));  // padded back to ten digits
        r->Agencia = "D005";
        r->UsuarioSAT = "OP1";
        r->Nome = "Passageiro";
        r->Telefone = "1199";
        r->DataHoraGravacao = platform::EncodeDateTime(2030, 6, 15, 10, 20, 30);
        return r;
    }
    // The ticket's items as "Tipo=valor@header", in id order.
    std::vector<std::string> Itens() {
        platform::Query q;
        q.SetConnection(db.get());
        q.SetSQL(
            "SELECT Tipo, ValorDesconto, Desconto_Id FROM DaRod.DescontoItem WHERE Empresa = 'DE001' "
            "AND Modelo = 'MODD' AND Serie = 'SD' AND Bilhete = :Bilhete ORDER BY Id");
        q.ParamByName("Bilhete").SetAsString(bilhete);
        q.Open();
        std::vector<std::string> r;
        for (; !q.Eof(); q.Next())
            r.push_back(q.Fields(0).AsString() + "=" + q.Fields(1).AsString() + "@" + q.Fields(2).AsString());
        return r;
    }
    int Contar(const std::string& sql) {
        platform::Query q;
        q.SetConnection(db.get());
        q.SetSQL(sql);
        q.Open();
        return q.Fields(0).AsInteger();
    }
    std::string Cabecalho() {
        const auto itens = Itens();
        return itens.empty() ? std::string() : itens.front().substr(itens.front().find('@') + 1);
    }
    std::string Erro(const std::function<void()>& f) {
        try {
            f();
        } catch (const platform::Exception& e) {
            return e.Message();
        }
        return {};
    }

    std::unique_ptr<platform::Connection> db;
    std::string bilhete;
};

TEST_F(KaDescontoPassagemTest, KindsShareOneHeaderAndTheLastRemovalTakesItAway) {
    auto r = Recorder();
    r->Gravar("Recurso", Currency::FromDouble(5), "");
    const std::string h = Cabecalho();
    ASSERT_FALSE(h.empty());
    // The header carries who recorded it, when, and the manual-receipt flag.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM DaRod.Desconto WHERE Id = " + h +
                     " AND Agencia = 'D005' AND UsuarioSAT = 'OP1' AND DataGravacao = '2030-06-15'"
                     " AND HoraGravacao = '10:20:30' AND ReciboManual = 0"),
              1);

    struct Passo {
        const char* tipo;
        double valor;
        std::vector<std::string> itens;  // "@h" stands for the first header
    };
    const std::vector<Passo> passos = {
        {"Efetivo", 10, {"Recurso=5@h", "Efetivo=10@h"}},
        {"Efetivo", 10, {"Recurso=5@h", "Efetivo=10@h"}},
        {"Efetivo", 12, {"Recurso=5@h", "Efetivo=12@h"}},
        {"Efetivo", 0, {"Recurso=5@h"}},
        {"Limite", -1, {"Recurso=5@h"}},  // nothing to remove
    };
    for (const Passo& p : passos) {
        SCOPED_TRACE(std::string(p.tipo) + " " + std::to_string(p.valor));
        r->Gravar(p.tipo, Currency::FromDouble(p.valor), "");
        std::vector<std::string> esperado;
        for (std::string s : p.itens) esperado.push_back(s.replace(s.find("@h"), 2, "@" + h));
        EXPECT_EQ(Itens(), esperado);
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM DaRod.Desconto WHERE Id = " + h), 1);
    }
    r->Gravar("Recurso", Currency(), "");
    EXPECT_TRUE(Itens().empty());
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM DaRod.Desconto WHERE Id = " + h), 0);
}

TEST_F(KaDescontoPassagemTest, HeaderWithoutAgencyKeepsAgencyAndOperatorNull) {
    auto r = Recorder();
    r->ReciboManual = true;
    r->GravarSemAgencia("Efetivo", Currency::FromDouble(3));
    const std::string h = Cabecalho();
    ASSERT_FALSE(h.empty());
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM DaRod.Desconto WHERE Id = " + h +
                     " AND Agencia IS NULL AND UsuarioSAT IS NULL AND Nome = 'Passageiro' AND ReciboManual = 1"),
              1);
}

TEST_F(KaDescontoPassagemTest, AmountOfAClosedCashDayIsKept) {
    auto r = Recorder();
    r->Gravar("Efetivo", Currency::FromDouble(10), "");
    db->ExecSQL("UPDATE DaRod.DescontoItem SET DataCaixa = '2030-06-15' WHERE Bilhete = '" + bilhete + "'");
    const std::string h = Cabecalho();
    EXPECT_EQ(Erro([&] { r->Gravar("Efetivo", Currency::FromDouble(12), ""); }), "Error Message");
    EXPECT_EQ(Itens(), std::vector<std::string>{"Efetivo=10@" + h});
    EXPECT_EQ(Erro([&] { r->Gravar("Efetivo", Currency::FromDouble(10), ""); }), "");
}

TEST_F(KaDescontoPassagemTest, CouponUseIsRecordedOnceForAnExistingCouponAndTicket) {
    const std::string cupom = velumar::test::UniqueName("K");
    db->ExecSQL("INSERT INTO VRK.CupomDesconto (Cupom, Confirmado) VALUES ('" + cupom + "', 1)");
    // A ticket priced above the discounts recorded on it.
    db->ExecSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, Tarifa) VALUES ('DE001', '      MODD',"
                " '   SD', '" + bilhete + "', 100)");
    const std::string usos = "SELECT COUNT(*) FROM VRK.CupomDescontoItem i JOIN VRK.CupomDesconto c"
                             " ON c.Id = i.CupomDesconto_Id WHERE c.Cupom = '" + cupom + "'";
    auto r = Recorder();
    // A code or a ticket that matches nothing is refused, and nothing is left behind.
    EXPECT_EQ(Erro([&] { r->Gravar("Recurso", Currency::FromDouble(5), cupom + "X"); }), "Error Message");
    EXPECT_TRUE(Itens().empty());
    auto outro = Recorder();
    outro->Bilhete = "9";
    EXPECT_EQ(Erro([&] { outro->Gravar("Recurso", Currency::FromDouble(5), cupom); }), "Error Message");
    EXPECT_EQ(Contar(usos), 0);

    r->Gravar("Recurso", Currency::FromDouble(5), cupom);
    EXPECT_EQ(Contar(usos), 1);
    // The same kind again (same or another amount) is no new item: no second use.
    r->Gravar("Recurso", Currency::FromDouble(5), cupom);
    r->Gravar("Recurso", Currency::FromDouble(6), cupom);
    EXPECT_EQ(Contar(usos), 1);
}

}  // namespace
