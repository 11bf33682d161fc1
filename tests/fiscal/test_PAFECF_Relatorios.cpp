// The fiscal menu's reports of the printer point of sale over TCP: the columns each one
// answers, payment forms per plan without cancelled coupons, the printer filter bound as
// a value, identified sales counting a coupon once, and the manifest's company taken from
// the point of sale's printer.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PAFECFTeste.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

namespace pafecftest::relatorios {
namespace {

namespace json = boost::json;
using platform::EncodeDate;
using velumar::test::PacoteDe;

// The ids are spliced into SQL text, so they need plain decimal digits; the 64-bit parameter takes
// both int32_t ids and the result of LastInsertId.
std::string I(int64_t v) { return std::to_string(v); }
// A date travels in the call's JSON arguments as the bare number held in TDateTime's Value, not as
// formatted text.
json::value D(platform::TDateTime d) { return json::value(d.Value); }

// These ids must stay equal to the literal ids of the PlanoPagto rows that SetUp inserts.
inline constexpr int32_t kDinheiro = 71101, kCredito = 71102, kDebito = 71103;

class PAFECFRelatoriosTest : public PAFECFTest {
protected:
    void SetUp() override {
        PAFECFTest::SetUp();
        // IGNORE lets every test repeat the insert: rows already there are kept as they are, and
        // no cleanup is queued for them.
        db->ExecSQL("INSERT IGNORE INTO VRK.PlanoPagto (Id, Descricao) VALUES (71101, 'Dinheiro'), "
                    "(71102, 'Cartao Credito F'), (71103, 'Cartao Debito F')");
    }
    // A confirmed sale of F711 on `data` (2022) with one coupon of a new ticket printed that
    // day on FX710001, paid by each plan given; the ticket's id.
    int32_t Cupom(const std::string& data, std::vector<int32_t> planos, const std::string& extra = "") {
        // The ticket and the sale have to exist first, because the coupon is what ties their two
        // ids together.
        const Passagem p = NovaPassagem();
        const int32_t venda = NovaVenda(kF711, data, true, 0);
        // The remainder keeps at most five digits of the ticket id: 1234567 gives 34567, and
        // 1200042 gives just 42. The date is passed with its SQL quotes here, while NovaVenda gets
        // it bare.
        NovoCupom(venda, p.Id, kECF1, I(p.Id % 100000), "'" + data + "'");
        for (int32_t plano : planos) {
            // Each plan settles the full 56.5, so a coupon with two plans has 113 in settlements.
            // The identified-sales test relies on this to notice a coupon counted once per plan.
            db->ExecSQL("INSERT INTO VRK.PlanoAcerto (PlanoPagto_Id, Valor, ValorPago) VALUES (" + I(plano) +
                        ", 56.5, 56.5)");
            // Read before the VendaPlanoAcerto insert below, which is a further insert on the same
            // connection and could change the last id.
            const std::string acerto = I(db->LastInsertId());
            Limpeza.push_back("DELETE FROM VRK.PlanoAcerto WHERE Id = " + acerto);
            db->ExecSQL("INSERT INTO VRK.VendaPlanoAcerto (Venda_Id, PlanoAcerto_Id) VALUES (" + I(venda) + ", " +
                        acerto + ")");
        }
        // `extra` continues the SET list, so it must be empty or start with a comma: ", Tarifa =
        // 0" gives SET Venda = '2022-05-05', Tarifa = 0. Text values inside it need their own
        // quotes.
        db->ExecSQL("UPDATE DaROD.MSGPA50 SET Venda = '" + data + "'" + extra + " WHERE Id = " + I(p.Id));
        return p.Id;
    }
    json::array Periodo(int mes, const std::string& ecf = "", int32_t pdv = 1) {
        // Day 28 exists in every month, so coupons meant for a report must be dated from the 1st
        // to the 28th. Each test keeps to a month of its own, January to May, so that its coupons
        // stay out of the other tests' reports; a new test needs a free month.
        return {"F711", pdv, D(EncodeDate(2022, mes, 1)), D(EncodeDate(2022, mes, 28)), ecf};
    }
};

// A cancelled coupon leaves the day's payments; each card plan is a row of its own; the
// printer's serial is compared as a value.
TEST_F(PAFECFRelatoriosTest, PaymentFormsArePerPlanWithoutCancelledCouponsForTheNamedPrinter) {
    Cupom("2022-01-05", {kDinheiro});
    Cupom("2022-01-05", {kCredito});
    Cupom("2022-01-05", {kDebito});
    const int32_t cancelada = Cupom("2022-01-05", {kDinheiro});
    // The cancelled coupon shares day and plan with the first one. If it were counted, there would
    // be a second "Dinheiro" row or a sum of 113, and either fails below.
    db->ExecSQL("UPDATE VRK.VendaItemECF SET CCFCancelado = 9 WHERE MSGPA50_Id = " + I(cancelada));

    struct Caso {
        const char* ecf;
        // A multiset, because the two card plans both answer "Cartao" and must count as two rows,
        // while the row order is left open.
        std::multiset<std::string> formas;
    };
    // The last text would match every row if it were pasted into the SQL between quotes. Bound as
    // a value it is merely a serial that no printer has, so no rows come back.
    for (const Caso& c : std::vector<Caso>{{"", {"Cartao", "Cartao", "Dinheiro"}},
                                           {kSerial1, {"Cartao", "Cartao", "Dinheiro"}},
                                           {"FX710003", {}},
                                           {"x' OR '1'='1", {}}}) {
        SCOPED_TRACE(c.ecf);
        auto r = PacoteDe(Chamar("RetornarFormasDePagamento", Periodo(1, c.ecf)));
        std::multiset<std::string> formas;
        for (size_t i = 0; i < r->RowCount(); ++i) {
            formas.insert(r->Value(i, "Descricao").AsString());
            // Also shows that the card rows are not added up: credit and debit merged would give
            // 113.
            EXPECT_DOUBLE_EQ(r->Value(i, "Valor").AsFloat(), 56.5);
        }
        EXPECT_EQ(formas, c.formas);
    }
}

TEST_F(PAFECFRelatoriosTest, IdentifiedSalesCountEachCouponOnceAndOnlyCpfDocuments) {
    const std::string cpfA = NovoBilhete() + "1", cpfB = NovoBilhete() + "2";
    Cupom("2022-02-03", {kDinheiro, kCredito}, ", OrgExp = 'CPF', NumDoc = '" + cpfA + "'");  // two plans
    Cupom("2022-02-09", {kDinheiro}, ", OrgExp = 'CPF', NumDoc = '" + cpfB + "'");
    // It reuses cpfA on purpose: a report that ignored OrgExp would answer 113 for that document
    // instead of 56.5.
    Cupom("2022-02-10", {kDinheiro}, ", OrgExp = 'RG', NumDoc = '" + cpfA + "'");  // not a CPF

    auto porDocumento = [&](const std::string& documento) {
        auto r = PacoteDe(Chamar("VendasIdentificadasPorCNPJ_CPF", {"F711", documento, 2, 2022}));
        std::map<std::string, double> m;
        for (size_t i = 0; i < r->RowCount(); ++i)
            m[r->Value(i, "Documento").AsString()] = r->Value(i, "ValorTotal").AsFloat();
        return m;
    };
    EXPECT_EQ(porDocumento(""), (std::map<std::string, double>{{cpfA, 56.5}, {cpfB, 56.5}}));
    EXPECT_EQ(porDocumento(cpfB), (std::map<std::string, double>{{cpfB, 56.5}}));
    // Month 0 does not exist, so the call has to answer an error, not an empty list.
    EXPECT_NE(Erro("VendasIdentificadasPorCNPJ_CPF", {"F711", "", 0, 2022}), "");
}

// The point of sale's printer names the company; without a printer only company "00000".
TEST_F(PAFECFRelatoriosTest, ManifestTakesTheCompanyOfThePointOfSalesPrinter) {
    // Both tickets share agency and day, and differ in company: the first keeps the one
    // NovaPassagem gave it, the second is moved to "00000". The line code tells which of them a
    // manifest row came from.
    Cupom("2022-03-03", {kDinheiro}, ", CodLin = 'F7101'");
    Cupom("2022-03-03", {kDinheiro}, ", CodLin = 'F7109', Codigo = '00000'");
    auto linhas = [&](int32_t pdv) {
        auto r = PacoteDe(Chamar("ManifestoFiscalDeViagem", Periodo(3, "", pdv)));
        std::vector<std::string> v;
        for (size_t i = 0; i < r->RowCount(); ++i) v.push_back(r->Value(i, "CodLin").AsString());
        return v;
    };
    EXPECT_EQ(linhas(1), std::vector<std::string>{"F7101"});
    EXPECT_EQ(linhas(9), std::vector<std::string>{"F7109"});
}

// The stored procedure's rows: free or paid tickets, the named printer (bound), the point
// of sale's printers only.
TEST_F(PAFECFRelatoriosTest, BoardingCouponsSplitFreeAndPaidTicketsOfThePointOfSale) {
    const int32_t paga = Cupom("2022-05-05", {kDinheiro});
    // Only the fare is zeroed; the sale is still settled with 56.5. The split therefore has to
    // follow the ticket's fare, not its payment.
    const int32_t gratuita = Cupom("2022-05-05", {kDinheiro}, ", Tarifa = 0");
    auto ids = [&](bool gratuito, const char* ecf, int32_t pdv) {
        // The arguments are listed by hand because this call takes the free-ticket flag and one
        // more text between the period and the printer, which Periodo does not supply.
        auto r = PacoteDe(Chamar("CupomDeEmbarque", {"F711", pdv, D(EncodeDate(2022, 5, 1)),
                                                     D(EncodeDate(2022, 5, 31)), gratuito, "", ecf}));
        std::vector<int64_t> v;
        for (size_t i = 0; i < r->RowCount(); ++i) v.push_back(r->Value(i, "Passagem_Id").AsInteger());
        return v;
    };
    EXPECT_EQ(ids(false, "", 1), std::vector<int64_t>{paga});
    EXPECT_EQ(ids(true, "", 1), std::vector<int64_t>{gratuita});
    EXPECT_EQ(ids(false, kSerial1, 1), std::vector<int64_t>{paga});
    EXPECT_TRUE(ids(false, "x' OR '1'='1", 1).empty());
    EXPECT_TRUE(ids(false, "", 2).empty());  // FX710001 is point of sale 1
}

// The point of sale prints these reports from their columns by name.
TEST_F(PAFECFRelatoriosTest, EveryReportAnswersItsColumnsInOrder) {
    // The manifest looks these codes up: the checks at the end expect the line's description,
    // "Ida" for Sentido '1' and the boarding state RS.
    Cupom("2022-04-04", {kDinheiro}, ", CodEmb = 'F711', Desemb = 'F712', CodLin = 'F7101', Sentido = '1'");
    // Cupom adds no row to this table, so the management report gets its single April row here.
    db->ExecSQL("INSERT INTO VRK.ECFItem_RG (ECFItem_Id, DataRegistro, COO, Agencia) VALUES (71101, '2022-04-04', "
                "'771', 'F711')");
    Limpeza.push_back("DELETE FROM VRK.ECFItem_RG WHERE ECFItem_Id = 71101 AND DataRegistro = '2022-04-04'");
    // A manual sale confirmed.
    db->ExecSQL("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, DataRegistro) VALUES (1, 'Confirmação', " +
                I(kF711) + ", '2022-04-04')");
    const std::string venda = I(db->LastInsertId());
    Limpeza.push_back("DELETE FROM VRK.Venda WHERE Id = " + venda);
    Limpeza.push_back("DELETE FROM VRK.VendaItem WHERE Venda_Id = " + venda);
    Limpeza.push_back("DELETE FROM VRK.VendaPlanoAcerto WHERE Venda_Id = " + venda);
    // This sale has an item but no coupon, unlike those made by Cupom.
    db->ExecSQL("INSERT INTO VRK.VendaItem (Venda_Id) VALUES (" + venda + ")");
    db->ExecSQL("INSERT INTO VRK.PlanoAcerto (PlanoPagto_Id, Valor, ValorPago) VALUES (71101, 20, 20)");
    const std::string acerto = I(db->LastInsertId());
    Limpeza.push_back("DELETE FROM VRK.PlanoAcerto WHERE Id = " + acerto);
    db->ExecSQL("INSERT INTO VRK.VendaPlanoAcerto (Venda_Id, PlanoAcerto_Id) VALUES (" + venda + ", " + acerto + ")");

    struct Caso {
        const char* metodo;
        json::array args;
        std::string colunas;
    };
    const json::array p = Periodo(4);
    // The same period for a call that takes no point of sale; the remaining arguments move up one
    // place.
    const json::array semPdv = {"F711", D(EncodeDate(2022, 4, 1)), D(EncodeDate(2022, 4, 28)), ""};
    const std::vector<Caso> casos = {
        {"ManifestoFiscalDeViagem", p,
         "Id,Codigo,Empresa,Modelo,Serie,Descricao,Embarque,Desembarque,Bilhete,CodAgExt,Operador,Venda,DataCaixa,"
         "Saida,HorInic,Viagem,HorPart,CodLin,Sentido,Categ,Poltrona,CodOrig,CodDes,CodEmb,Desemb,Tarifa,"
         "Desembarque_UF,UFDesemb_Id,UFEmb_Id,Embarque_UF,Seguro,TaxaEmb,Viagem_Tipo,TipoBilh,SitBilh,NomePass,"
         "NumDoc,OrgExp,Fone"},
        {"ManifestoFiscalDeViagemPorViagem", p, "Linha_Codigo,Linha_Descricao,Data_Partida,Hora_Partida,Tipo_Viagem"},
        {"BilhetesDePassagemDoManifesto", p,
         "NumeroECF,MFAdicional,ModeloECF,NumeroOrdemUsuarioECF,CCF,COO,Codigo_Origem,Codigo_Desembarque,"
         "Codigo_Destino,Poltrona,Categ,ValorTotal"},
        {"TipoDeServico", p, "Categoria,Quantidade"},
        {"MovimentoDiarioTransportePassageiro", p,
         "DataMovimento,TipoDocumento,Serie,Bilhete_Inicial,Bilhete_Final,NumeroECF,CRZ,Aliquota,ValorContabil"},
        {"RelatorioGerenciais", p, ""},  // every column of the record, then the printer's
        {"RetornarFormasDePagamento", p, "Data,Descricao,Valor,ValorPago"},
        {"CupomEmbarquePorECF", semPdv,
         "NumeroECF,MFAdicional,TipoECF,MarcaECF,ModeloECF,NumeroOrdemUsuarioECF,CCF,COO,GRG,GNF,Descricao,Valor"},
        {"RetornarU2_VendaManual_Confirmacao",
         {"F711", D(EncodeDate(2022, 4, 1)), D(EncodeDate(2022, 4, 28))},
         "Data,Descricao,Valor"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        auto r = PacoteDe(Chamar(c.metodo, c.args));
        // An empty column list skips the comparison; the columns of that report are checked after
        // the loop.
        if (!c.colunas.empty()) EXPECT_EQ(NomesDasColunas(*r), c.colunas);
        // The set-up above yields exactly one row per report, so another April coupon or record
        // may break several cases at once.
        EXPECT_EQ(r->RowCount(), 1u);
    }
    auto rg = PacoteDe(Chamar("RelatorioGerenciais", p));
    const std::string nomes = NomesDasColunas(*rg);
    // The leading comma makes the match start at a column boundary, so a longer name ending in
    // "Serial" would not pass.
    const std::string doECF = ",Serial,MFAdicional,TipoECF,MarcaECF,ModeloECF,NumeroOrdemUsuarioECF";
    EXPECT_NE(nomes.find("COO,CDC,TipoDoc"), std::string::npos);
    // Must stop the test here: with a shorter text the unsigned subtraction below would wrap round
    // and substr would throw.
    ASSERT_GT(nomes.size(), doECF.size());
    EXPECT_EQ(nomes.substr(nomes.size() - doECF.size()), doECF);
    auto linha = PacoteDe(Chamar("ManifestoFiscalDeViagem", p));
    EXPECT_EQ(linha->Value(0, "Descricao").AsString(), "Fiscal RS x Fiscal SC");
    EXPECT_EQ(linha->Value(0, "Sentido").AsString(), "Ida");
    EXPECT_EQ(linha->Value(0, "Embarque_UF").AsString(), "RS");
}

}  // namespace
}  // namespace pafecftest::relatorios
