// The own pricing rules over TCP (how a rule's prices are normalised so that the priced
// fare is the base and the class prices surcharges, the calculation memory written to the
// error log when asked), the combined percentage of two discounts, and the promotional
// action look-up of the reference data.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EventoTeste.h"
#include "PrecificacaoTeste.h"
#include "base/KaUtils.h"
#include "base/uTipo_Tarifa.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Session.h"
#include "platform/rpc/Transfer.h"
#include "pricing/uSMPrecificacao.h"
#include "host/uDadosReferencia.h"

namespace {

using platform::Currency;

using eventotest::C;

// Fixture for the rules priced over TCP. SetUp puts two more rules in the database and takes hold
// of the pricing parameters, Regra sends one query, and TearDown hands the parameters back, so a
// test may change one through Parametro without undoing it itself.
class RegrasTest : public eventotest::EventoTest {
protected:
    // The base SetUp has to come first because db is used right after it. INSERT IGNORE lets the
    // rows outlive a test and be offered again harmlessly, but a price edited here does not reach
    // a database that already holds that id.
    void SetUp() override {
        EventoTest::SetUp();
        precificacaotest::GarantirMundo(*db);
        // Rules of stretches of their own: priced by Preco (P003-P001) and by the no-space
        // price alone (P004-P001).
        db->ExecSQL(
            "INSERT IGNORE INTO VRK.PrecificacaoRegra (Id, Origem_Id, Destino_Id, Preco, PrecoApOtimo, PrecoApNenhum,"
            " PrecoEspacoPanoramico, PrecoEspacoNenhum, MemoriaCalculo) VALUES"
            " (52101, 52003, 52001, 50.00, 5.00, 3.00, 4.00, 2.00, NULL),"
            " (52102, 52004, 52001, 0, 6.00, 0, 25.00, 20.00, 'por espaço')");
        // The guard must exist before Parametro is called, since Parametro goes through it. The
        // log switch is then forced to 0, so a test starts with the log off whatever the table
        // held.
        parametros = std::make_unique<velumar::test::ParametrosRestaurados>("velumar_precificacao_parametros");
        Parametro("HabilitaLogErrorFormatacao", "0");
    }
    // The guard is destroyed before the base teardown, while what the base fixture set up is still
    // there.
    void TearDown() override {
        parametros.reset();
        EventoTest::TearDown();
    }
    void Parametro(const std::string& nome, const std::string& valor) { parametros->Definir(nome, valor); }
    // Boarding and alighting are set to the same agencies as origin and destination. The base fare
    // of 100 differs from the prices the tests expect, so an echoed input would show up as a
    // failure.
    TConsPrecificacaoV2 Regra(const std::string& origem, const std::string& destino) {
        TConsPrecificacaoV2 c;
        c.Origem_Codigo = c.Embarque_Codigo = origem;
        c.Destino_Codigo = c.Desembarque_Codigo = destino;
        c.DataVenda = platform::EncodeDateTime(2030, 7, 1, 10, 0, 0);
        c.DataViagem = c.ViagemData = platform::EncodeDateTime(2030, 7, 10, 8, 30, 0);
        c.TarifaBase = C(100);
        const auto r = Pdv.Call("TSMPrecificacao", "BuscarRegraPrecificacao", {platform::rpc::TransferToJson(c)});
        // A function that returns a value cannot use ASSERT, so the size is checked again before
        // Out[0] is read. On a failure the object comes back as it was sent.
        EXPECT_EQ(r.Out.size(), 1u);
        if (r.Out.size() == 1) platform::rpc::TransferFromJson(r.Out[0], c);
        return c;
    }
    std::unique_ptr<velumar::test::ParametrosRestaurados> parametros;
};

// Rule 52102 shows the subtraction: Preco and PrecoApNenhum are 0, so the no-space price 20
// becomes the base, panoramic is 25 - 20 = 5, no-space is 20 - 20 = 0, and PrecoApOtimo stays 6.
// Rule 52101 has Preco 50, so nothing is subtracted.
TEST_F(RegrasTest, RulePricesBecomeABaseAndSurcharges) {
    struct Caso {
        const char* nome;
        const char* origem;
        const char* destino;
        int id;
        double base, otimo, nenhumAp, panoramico, nenhumEspaco;
    };
    const std::vector<Caso> casos = {
        // Preco is the base; the class prices come as stored.
        {"Preco", "P003", "P001", 52101, 50, 5, 3, 4, 2},
        // No Preco: PrecoApNenhum is the base, the occupancy prices less it.
        {"PrecoApNenhum", "P001", "P002", 52001, 30, 15.25, 0, 8, 10},
        // Neither: the no-space price is the base, the space prices less it.
        {"PrecoEspacoNenhum", "P004", "P001", 52102, 20, 6, 0, 5, 0},
        // No rule: every answer 0.
        {"no rule", "P002", "P001", 0, 0, 0, 0, 0, 0},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        const TConsPrecificacaoV2 c = Regra(k.origem, k.destino);
        EXPECT_EQ(c.Precificacao_Id, k.id);
        EXPECT_EQ(c.TarifaPrecificada, C(k.base));
        EXPECT_EQ(c.PrecoApOtimo, C(k.otimo));
        EXPECT_EQ(c.PrecoApNenhum, C(k.nenhumAp));
        EXPECT_EQ(c.PrecoEspacoPanoramico, C(k.panoramico));
        EXPECT_EQ(c.PrecoEspacoNenhum, C(k.nenhumEspaco));
    }
    // The discount flag and the memory text are not in the table, so they are read from one more
    // query of the same stretch.
    const TConsPrecificacaoV2 c = Regra("P001", "P002");
    EXPECT_TRUE(c.TemDescontoPoltrona);
    EXPECT_EQ(c.MemoriaDeCalculo, "regra P");
}

TEST_F(RegrasTest, CalculationMemoryGoesToTheErrorLogOnlyWhenAsked) {
    const std::string arquivo = ExeFolder() + "error_precificacao.log";
    // The log is appended to, so lines left by an earlier run would break the count of two below.
    std::filesystem::remove(arquivo);
    Regra("P004", "P001");
    EXPECT_FALSE(std::filesystem::exists(arquivo));
    // The running server has to pick up the new value: the same query that left no file a moment
    // ago must now write a line each time.
    Parametro("HabilitaLogErrorFormatacao", "1");
    Regra("P004", "P001");
    Regra("P004", "P001");
    std::ifstream in(arquivo);
    std::vector<std::string> linhas;
    for (std::string l; std::getline(in, l);) linhas.push_back(l);
    // ASSERT stops the test before the lines are indexed. The date fills the first 10 bytes, and
    // the separator after it is read as five bytes because the accented letter takes two in UTF-8.
    ASSERT_EQ(linhas.size(), 2u);  // appended, never rewritten
    // "dd/mm/yyyy às hh:nn:ss = <text>"
    EXPECT_EQ(linhas[0].substr(10, 5), " às ");
    // The text after the equals sign is the MemoriaCalculo stored with rule 52102.
    EXPECT_NE(linhas[1].find(" = por espaço"), std::string::npos);
}

// The answer is the call's Result, not a changed object. A rule counts in its own direction only:
// P001 to P002 has one, the way back has none.
TEST_F(RegrasTest, ExistenceOfAnOwnRule) {
    struct Caso {
        const char* origem;
        const char* destino;
        bool existe;
    };
    for (const Caso& k : std::vector<Caso>{{"P001", "P002", true}, {"P002", "P001", false}, {"P009", "P002", false}}) {
        SCOPED_TRACE(std::string(k.origem) + "-" + k.destino);
        TConsPrecificacaoV2 c;
        c.Origem_Codigo = c.Embarque_Codigo = k.origem;
        c.Destino_Codigo = c.Desembarque_Codigo = k.destino;
        // The sale date goes in VendaData here, while Regra fills DataVenda.
        c.VendaData = platform::EncodeDate(2030, 7, 1);
        c.ViagemData = platform::EncodeDate(2030, 7, 10);
        const auto r = Pdv.Call("TSMPrecificacao", "VerificaSeExistePrecificacao", {platform::rpc::TransferToJson(c)});
        EXPECT_EQ(r.Result.as_bool(), k.existe);
    }
}

// The second discount applies to what the first one leaves, so the result is a + b - a * b / 100:
// 10 and 20 give 30 - 2 = 28. A first discount of 100 leaves nothing for the second, hence 100.
TEST(PercentualAcumulado, TwoSuccessiveDiscountsTruncatedToCents) {
    struct Caso {
        double a, b, r;
    };
    const std::vector<Caso> casos = {
        {10, 20, 28.00},
        {33.333, 10, 39.99},  // 39.9997 cut, not rounded up
        {0, 12.345, 12.34},
        {100, 37, 100},
        {20, 0, 20},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        EXPECT_EQ(TPrecificacaoRegras::CalcularPercentualAcumulado(C(c.a), C(c.b)), C(c.r));
    }
}

// Runs in process, so the test supplies the session and call scope itself. The scope is given
// plain pointers to both, which therefore have to outlive it.
TEST_F(RegrasTest, PromotionalActionPacketHasTheConfirmedRuleOnly) {
    auto sessao = std::make_shared<platform::rpc::Session>("RegrasPromocao", platform::rpc::TransportKind::InProcess,
                                                           nullptr);
    platform::rpc::RequestContext ctx;
    platform::rpc::CallScope escopo{sessao.get(), &ctx};
    // Takes the packet through its Variant form and unpacks it, as a receiver would.
    const auto pacote = [&](int id) {
        platform::Variant v = dadosreferencia::VendaBilheteAcaoPromocional(*Servidor->ConexaoMysqlGravacao(), id);
        return platform::DataPacket::FromVariant(v);
    };
    const auto confirmada = pacote(52001);
    ASSERT_EQ(confirmada->RowCount(), 1u);
    // An index of 0 or more means the column is in the packet; its value is not checked.
    EXPECT_GE(confirmada->FieldIndex("PermitirAplicarDesconto"), 0);
    EXPECT_EQ(pacote(52002)->RowCount(), 0u);
    // The second form opens the caller's query on the caller's connection. The same object serves
    // both ids, so it is closed before it is opened again.
    platform::Query q;
    dadosreferencia::AbrirVendaBilheteAcaoPromocional(q, db.get(), 52001);
    ASSERT_FALSE(q.IsEmpty());
    EXPECT_EQ(q.FieldByName("DescontoTipo").AsInteger(), 1);
    EXPECT_EQ(q.FieldByName("DescontoValor").AsCurrency(), C(15));
    EXPECT_EQ(q.FieldByName("IncluirTaxaEmbarque").AsInteger(), 1);
    EXPECT_EQ(q.FieldByName("BilheteMensagem").AsString(), "Promoção P");
    q.Close();
    dadosreferencia::AbrirVendaBilheteAcaoPromocional(q, db.get(), 52002);  // not confirmed
    EXPECT_TRUE(q.IsEmpty());
}

}  // namespace
