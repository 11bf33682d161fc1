// The fiscal point-of-sale module over TCP against the private database: coupon counters
// (integers, bad counters, the printer's ticket number), non-fiscal documents,
// confirmations, the printed check, the Redução Z stored once (also from two terminals at
// once) with its pending Bloco X row, the cancellations with their history entries, and
// the register data that reach the tax authority.
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PAFECFTeste.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

namespace pafecftest {
namespace {

namespace json = boost::json;
using platform::EncodeDate;
using platform::EncodeTime;
using velumar::test::PacoteDe;

// Turns an id into text so it can be joined straight into an SQL string or an expected row.
std::string I(int32_t v) { return std::to_string(v); }
// Sends a date as its bare day count, the form the calls in these tests take; the time is the
// fraction, so 0.75 is 18:00.
json::value D(platform::TDateTime d) { return json::value(d.Value); }

// A complete coupon report in which the caller varies COO and CCF. The remaining values are fixed
// because the expected rows spell them out: GRG "0003" and GNF "0004" must come back as 3 and 4,
// while CRZ "0071" must keep its zeros. Changing a value here means changing those rows too.
TKaDadosECF Cupom(const std::string& coo, const std::string& ccf) {
    TKaDadosECF e;
    e.NumeroFabricacaoECF = kSerial1;
    e.COO = coo;
    e.CCF = ccf;
    e.GRG = "0003";
    e.GNF = "0004";
    e.CRZ = "0071";
    e.CRO = "2";
    e.CBP = "9";
    e.DataEmissao = EncodeDate(2026, 11, 3);
    e.HoraEmissao = EncodeTime(10, 20, 30);
    e.TotalizadorParcial = 55.25;
    e.PDV = 1;
    return e;
}

// The ticket as the terminal sends it along with the coupon. The point of sale matters beyond
// identification: a value with no printer, such as 9, makes the coupon report fail, and tests
// running side by side use different ones so that they do not move the same printer's ticket
// number.
TMSGPA50 PassagemDoCaixa(int32_t id, const std::string& bilhete, int32_t pdv = 1) {
    TMSGPA50 p;
    p.Id = id;
    p.Empresa = "71";
    p.Agencia = "F711";
    p.Bilhete = bilhete;
    p.PDV = pdv;
    return p;
}

// Runs each report against a fresh ticket and coupon row. A refused report must leave the row as
// NovoCupom made it, with every counter null and printer 71101, so a bad CCF may not leave a COO
// already written behind it.
TEST_F(PAFECFTest, CouponCountersAreStoredAsIntegersOrNothingIsWritten) {
    struct Caso {
        const char* nome;
        std::string coo, ccf;
        int32_t pdv;
        const char* erro;      // "" when the report is stored
        const char* colunas;   // COO|CCF|GRG|GNF|CRZ|DataImpressao|HoraImpressao|Totalizador|ECFItem_Id
    };
    // Only the first case succeeds: "000045" becomes 45 and "0012" becomes 12. The others fail on
    // the COO, on the CCF and on the printer look-up, and the message quotes the offending value,
    // even an empty one.
    const std::vector<Caso> casos = {
        {"zeros on the left", "000045", "0012", 1, "", "45|12|3|4|0071|2026-11-03|10:20:30|55.25|71101"},
        {"empty COO", "", "0012", 1, "'' não é um valor inteiro válido", "<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|71101"},
        {"CCF not a number", "45", "12a", 1, "'12a' não é um valor inteiro válido",
         "<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|71101"},
        {"point of sale without printer", "45", "12", 9, "Impressora não cadastrada ou indisponível ECF no caixa 9",
         "<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|71101"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const Passagem p = NovaPassagem();
        const int32_t venda = NovaVenda(kF711, "2026-11-03");
        NovoCupom(venda, p.Id);
        // Read again in each round, because the successful case has already moved this printer's
        // number by the time the failing ones run.
        const std::string antes = Valor("SELECT NumeroBilhete FROM VRK.ECFItem WHERE Id = 71101");
        // Erro gives back the message of the refused call, or an empty string when the call goes
        // through, so one comparison serves both kinds of case.
        const std::string erro = Erro("InserirDadosVendaItemECF", {platform::rpc::TransferToJson(Cupom(c.coo, c.ccf)),
                                                                   platform::rpc::TransferToJson(
                                                                       PassagemDoCaixa(p.Id, p.Bilhete, c.pdv))});
        EXPECT_EQ(erro, c.erro);
        EXPECT_EQ(Linha("SELECT COO, CCF, GRG, GNF, CRZ, DataImpressao, HoraImpressao, Totalizador, ECFItem_Id FROM "
                        "VRK.VendaItemECF WHERE MSGPA50_Id = " + I(p.Id)),
                  c.colunas);
        // The printer's last ticket number advances only with a stored report. The number is kept
        // without leading zeros, which is why the expected text goes through stoi and back; after
        // a refusal it must equal the value read before the call.
        EXPECT_EQ(Valor("SELECT NumeroBilhete FROM VRK.ECFItem WHERE Id = 71101"),
                  *c.erro ? antes : std::to_string(std::stoi(p.Bilhete)));
    }
}

// Checks that the ticket is the key of the coupon row, so a repeated report updates it instead of
// adding another, and that the ticket's agency is compared with the operator's before anything is
// written.
TEST_F(PAFECFTest, CouponReportedTwiceOverwritesItsRowAndAnotherAgencysTicketIsRefused) {
    // Point of sale 2's printer: the other coupon test moves point of sale 1's number.
    const Passagem p = NovaPassagem();
    const int32_t venda = NovaVenda(kF711, "2026-11-03");
    NovoCupom(venda, p.Id);
    // Same ticket, two COOs: after the second round there must still be one row, holding 11.
    for (const char* coo : {"10", "11"}) {
        TKaDadosECF e = Cupom(coo, "5");
        // Replaces the printer set by Cupom with the one of point of sale 2. The coupon row starts
        // out on 71101, so finding 71103 afterwards shows that the report also moves the row to
        // the printer that issued it.
        e.NumeroFabricacaoECF = "FX710003";
        Chamar("InserirDadosVendaItemECF",
               {platform::rpc::TransferToJson(e), platform::rpc::TransferToJson(PassagemDoCaixa(p.Id, p.Bilhete, 2))});
    }
    EXPECT_EQ(Linha("SELECT COUNT(*), MAX(COO), MAX(ECFItem_Id) FROM VRK.VendaItemECF WHERE MSGPA50_Id = " + I(p.Id)),
              "1|11|71103");
    EXPECT_EQ(Valor("SELECT NumeroBilhete FROM VRK.ECFItem WHERE Id = 71103"), std::to_string(std::stoi(p.Bilhete)));

    // A ticket sold at another agency is not this operator's to complete.
    const Passagem outra = NovaPassagem();
    const int32_t vendaOutra = NovaVenda(kF712, "2026-11-03");
    NovoCupom(vendaOutra, outra.Id);
    // Moves the ticket itself to F712; having the sale there is not what the test relies on alone.
    // The report below is well formed and uses a working printer, so the agency is what stands in
    // its way.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET CodAgExt = 'F712', Agencia = 'F712' WHERE Id = " + I(outra.Id));
    EXPECT_EQ(Erro("InserirDadosVendaItemECF", {platform::rpc::TransferToJson(Cupom("12", "6")),
                                                platform::rpc::TransferToJson(PassagemDoCaixa(outra.Id, outra.Bilhete, 2))}),
              "Operação recusada: a venda pertence a outro seccionamento.");
    EXPECT_EQ(Valor("SELECT COO FROM VRK.VendaItemECF WHERE MSGPA50_Id = " + I(outra.Id)), "<null>");
}

// Stores two non-fiscal documents, one bare and one tied to a coupon, then one whose printer does
// not exist.
TEST_F(PAFECFTest, NonFiscalDocumentsKeepMissingCountersNullAndLinkTheirCoupon) {
    const Passagem p = NovaPassagem();
    const int32_t venda = NovaVenda(kF711, "2026-11-03");
    // The coupon the voucher refers to: printer kECF1 with COO 7101, stored as a number.
    const int32_t cupom = NovoCupom(venda, p.Id, kECF1, "7101");
    // A document type made from the fresh ticket number, so the queries and the clean-up below
    // touch this test's rows and not the vouchers of other runs.
    const std::string tipo = "CN" + p.Bilhete.substr(4);
    Limpeza.push_back("DELETE FROM VRK.ECFItem_RG WHERE TipoDoc = '" + tipo + "'");
    // An empty colunas means the expected row contains the coupon's generated id and has to be put
    // together inside the loop.
    struct Caso {
        const char* nome;
        std::string serial, coo;
        bool vinculo;
        const char* colunas;  // ECFItem_Id|COO|CRZ|CDC|GRG|GNF|VendaItemECF_Id|Valor
    };
    const std::vector<Caso> casos = {
        {"report without counters", kSerial1, "", false, "71101|<null>|<null>|<null>|<null>|<null>|<null>|12.5"},
        {"voucher linked to its coupon", kSerial1, "000077", true, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TECFItem_RG rg;
        rg.NumeroFabricacaoECF = c.serial;
        rg.COO = c.coo;
        rg.TipoDocumento = tipo;
        rg.Valor = 12.5;
        rg.Agencia = "F711";
        rg.DataRegistro = EncodeDate(2026, 11, 3);
        rg.HoraRegistro = EncodeTime(9, 0, 0);
        // COOVinculo and CCFVinculo are filled in both cases, so this flag alone decides whether
        // the link is made. Without it VendaItemECF_Id must stay null even though a matching
        // coupon exists.
        rg.TemVinculo = c.vinculo;
        // Sent with leading zeros while the coupon holds 7101: the link has to be found by numeric
        // value, not by comparing text.
        rg.COOVinculo = "007101";
        rg.CCFVinculo = "7101";
        EXPECT_TRUE(Chamar("InserirDadosECFItem_RG", {platform::rpc::TransferToJson(rg)}).as_bool());
        // The document's own COO keeps its zeros as "000077", unlike a coupon's COO, and an empty
        // one is stored as null rather than as an empty string or zero.
        const std::string esperado = *c.colunas ? c.colunas : "71101|000077|<null>|<null>|<null>|<null>|" + I(cupom) + "|12.5";
        // Both cases share the document type, so the newest row is the one just stored.
        EXPECT_EQ(Linha("SELECT ECFItem_Id, COO, CRZ, CDC, GRG, GNF, VendaItemECF_Id, Valor FROM VRK.ECFItem_RG "
                        "WHERE TipoDoc = '" + tipo + "' ORDER BY Id DESC LIMIT 1"),
                  esperado);
    }
    // A document of no printer would be nobody's: refused, nothing stored.
    TECFItem_RG semImpressora;
    semImpressora.NumeroFabricacaoECF = "NAOEXISTE";
    semImpressora.TipoDocumento = tipo;
    semImpressora.Agencia = "F711";
    EXPECT_EQ(Erro("InserirDadosECFItem_RG", {platform::rpc::TransferToJson(semImpressora)}),
              "Impressora fiscal não encontrada.");
    // Looks for a row with printer 0, which is what an insert that ignored the failed look-up
    // would leave.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.ECFItem_RG WHERE TipoDoc = '" + tipo + "' AND ECFItem_Id = 0"), "0");
}

// The row is identified by printer, COO and the third argument. Repeating all three updates the
// flag and answers the existing id; a different third argument makes a new row.
TEST_F(PAFECFTest, ConfirmationKeepsOneRowAndAnswersItsIdBothTimes) {
    // Taken from a fresh ticket number so that no earlier run has confirmed the same COO on this
    // printer.
    const std::string coo = NovoBilhete().substr(4);
    Limpeza.push_back("DELETE FROM VRK.ECFItem_Confirmado WHERE ECFItem_Id = 71101 AND COO = '" + coo + "'");
    const int64_t primeiro = Chamar("InserirECFConfirmado", {kSerial1, coo, "0001", true}).as_int64();
    // Something else inserts on the same session in between: the answer must still be the row's.
    const int64_t segundo = Chamar("InserirECFConfirmado", {kSerial1, coo, "0002", true}).as_int64();
    // Repeats the first key with the flag turned off. The answer must be the first row's id, not
    // that of the row inserted last on this session.
    const int64_t terceiro = Chamar("InserirECFConfirmado", {kSerial1, coo, "0001", false}).as_int64();
    EXPECT_GT(primeiro, 0);
    EXPECT_NE(segundo, primeiro);
    EXPECT_EQ(terceiro, primeiro);
    // Two rows and a sum of 1: the first confirmation went from 1 to 0 and the second is still 1.
    // A third row, or an update of the wrong one, would change these figures.
    EXPECT_EQ(Linha("SELECT COUNT(*), SUM(Confirmado) FROM VRK.ECFItem_Confirmado WHERE ECFItem_Id = 71101 AND COO = '" +
                    coo + "'"),
              "2|1");
    EXPECT_EQ(Valor("SELECT Confirmado FROM VRK.ECFItem_Confirmado WHERE Id = " + std::to_string(primeiro)), "0");
}

// A ticket counts as printed once its coupon has both a print date and a print time. The call
// reports the coupon's id through its first output even when the answer is no.
TEST_F(PAFECFTest, PrintedCheckPadsTheKeyAndNeedsDateAndTime) {
    const Passagem p = NovaPassagem();
    const int32_t venda = NovaVenda(kF711, "2026-11-03");
    // Creates the coupon with no COO and with a print date but no time, the half-filled state the
    // first check must reject.
    const int32_t cupom = NovoCupom(venda, p.Id, kECF1, "NULL", "'2026-11-03'");
    const std::string numero = std::to_string(std::stoi(p.Bilhete));
    auto r = Pdv.Call(Classe, "VerificarPassagemEmitidaECF", {"71", "71", "ECFF7111", numero});
    EXPECT_FALSE(r.Result.as_bool());  // date without time
    EXPECT_EQ(r.Out.at(0).as_int64(), cupom);
    // Date and time travel as two values. From 1.75 only the fraction is used: 0.75 of a day is
    // 18:00, and the whole day in front of it must not shift the date of 4 November.
    Chamar("AtualizarVendaItemECF", {cupom, D(EncodeDate(2026, 11, 4)), D(platform::TDateTime(1.75))});
    EXPECT_EQ(Linha("SELECT DataImpressao, HoraImpressao FROM VRK.VendaItemECF WHERE Id = " + I(cupom)),
              "2026-11-04|18:00:00");
    // The company goes in as "00071" here and as "71" above; both must reach the same ticket.
    EXPECT_TRUE(Pdv.Call(Classe, "VerificarPassagemEmitidaECF", {"00071", "71", "ECFF7111", numero}).Result.as_bool());
    // An unknown ticket raises an error instead of answering false, so the caller can tell it from
    // one that is not printed yet.
    EXPECT_EQ(Erro("VerificarPassagemEmitidaECF", {"72", "71", "ECFF7111", numero}), "Passagem não encontrada!");
}

// The point of sale is accepted as an argument but must not narrow the result; agency and serial
// do. The same data is then read through REST.
TEST_F(PAFECFTest, PrinterLookUpsFilterBySerialOnlyAndAnswerOverRest) {
    struct Caso {
        const char* nome;
        int32_t pdv;
        const char* serial;
        size_t linhas;
    };
    // F711 has two printers. An empty serial lists both, a serial of F712's printer finds none
    // because the agency still applies, and the serial containing quotes must be compared as plain
    // text, giving 0 rows rather than 2.
    const std::vector<Caso> casos = {
        {"every printer of the agency, whatever the point of sale", 1, "", 2},
        {"a point of sale without printer does not filter either", 9, "", 2},
        {"its serial", 1, kSerial1, 1},
        {"another agency's serial", 1, kSerial2, 0},
        {"a serial that would change the statement", 1, "' OR '1'='1", 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auto p = PacoteDe(Chamar("BuscarDadosECFPorSeccionamento", {"F711", c.pdv, c.serial}));
        EXPECT_EQ(p->RowCount(), c.linhas);
    }
    auto dados = PacoteDe(Chamar("DadosECF", {"F711"}));
    // Stops the test here if the count is wrong, since the text built below assumes both printers
    // are there.
    ASSERT_EQ(dados->RowCount(), 2u);
    std::string seriais;
    for (size_t i = 0; i < dados->RowCount(); ++i)
        seriais += dados->Value(i, "NumeroECF").AsString() + "/" + dados->Value(i, "ModeloECF").AsString() + " ";
    // Looks for each serial and model pair separately, so the order of the rows is left open.
    EXPECT_EQ(seriais.find("FX710001/MX-71") != std::string::npos && seriais.find("FX710003/MX-71") != std::string::npos,
              true)
        << seriais;
    // The REST route takes the argument from the path and must list the same printers as the RPC
    // call.
    const auto rest = Rest("DadosECF/F711");
    EXPECT_EQ(rest.Status, 200);
    EXPECT_NE(rest.Corpo.find("FX710001"), std::string::npos) << rest.Corpo;
}

// A day's closing report of F712's printer, for 11 December but emitted at 01:30 on the 12th, so a
// mix-up of movement and emission dates shows. The default amounts carry decimals on purpose:
// 1234.99 and 10.5 are expected in the table as 1234 and 10.
TKaDadosECF ReducaoZ(const std::string& crz, double bruta = 1234.99, double totalizador = 10.5) {
    TKaDadosECF z;
    z.NumeroFabricacaoECF = kSerial2;
    z.PDV = 1;
    z.CRZ = crz;
    z.COO = "900";
    z.CRO = "3";
    z.DataEmissao = EncodeDate(2026, 12, 12);
    z.HoraEmissao = EncodeTime(1, 30, 0);
    z.DataMovimento = EncodeDate(2026, 12, 11);
    z.VendaBrutaDiaria = bruta;
    z.TotalizadorParcial = totalizador;
    z.ValorAcumulado = 99.5;
    return z;
}

// The day's report is filed by the printer's own agency: these tests report for F712's
// printer FX710002 as an operator of F712.
class PAFECFReducaoZTest : public PAFECFTest {
protected:
    // GoogleTest constructs the fixture before it calls SetUp, so the changed operator is already
    // in place for any set-up work done there.
    PAFECFReducaoZTest() {
        Operador.Seccionamento_Id = kF712;
        Operador.Seccionamento_Codigo = "F712";
    }
    // Gives a CRZ not used before on printer 71102 and registers the deletion of what the report
    // will store. Call it before reporting, so the rows are cleared even if the test stops
    // halfway.
    std::string NovoCRZ() {
        const std::string crz = NovoBilhete().substr(3);
        // These rows are found through ECFItemReducaoZ, so this statement has to run while the
        // report still exists; once the report is gone the subquery is empty and the Bloco X rows
        // would stay behind. Keep the two registrations as they are, one with push_back and one
        // with Primeiro.
        Limpeza.push_back("DELETE FROM VRK.BlocoX WHERE ECFItemReducaoZ_Id IN (SELECT Id FROM VRK.ECFItemReducaoZ "
                          "WHERE ECFItem_Id = 71102 AND CRZ = '" + crz + "')");
        Limpeza.Primeiro("DELETE FROM VRK.ECFItemReducaoZ WHERE ECFItem_Id = 71102 AND CRZ = '" + crz + "'");
        return crz;
    }
};

// Reports the same CRZ three times, through both insert methods. Each call succeeds, but only the
// first stores anything, and the waiting text tells the terminal which call that was.
TEST_F(PAFECFReducaoZTest, StoredOnceWithItsPendingBlocoXRow) {
    const std::string crz = NovoCRZ();
    auto primeiro = Pdv.Call(Classe, "InserirReducaoZ_New", {platform::rpc::TransferToJson(ReducaoZ(crz))});
    EXPECT_TRUE(primeiro.Result.as_bool());
    EXPECT_EQ(primeiro.Out.at(0).as_string(), "Arquivo com Informações da Redução Z do PAF-ECF aguardando envio...");
    // Different amounts under the same CRZ: had the repeat overwritten the row, the query below
    // would find 5 instead of 1234 and 10.
    auto segundo = Pdv.Call(Classe, "InserirReducaoZ_New", {platform::rpc::TransferToJson(ReducaoZ(crz, 5, 5))});
    EXPECT_TRUE(segundo.Result.as_bool());
    // Success with an empty text means the report was already there, so a terminal may repeat a
    // call without causing a second file to be announced.
    EXPECT_EQ(segundo.Out.at(0).as_string(), "");
    EXPECT_TRUE(Chamar("InserirReducaoZ", {platform::rpc::TransferToJson(ReducaoZ(crz))}).as_bool());

    // With a count of 1 the MAX values are simply that row's columns. The decimals are cut, not
    // rounded: 1234.99 gives 1234.
    EXPECT_EQ(Linha("SELECT COUNT(*), MAX(VendaBrutaDiaria), MAX(TotalizadorParcial), MAX(DataMovimento), "
                    "MAX(HoraEmissao), MAX(RegistroP2) FROM VRK.ECFItemReducaoZ WHERE ECFItem_Id = 71102 AND CRZ = '" +
                    crz + "'"),
              "1|1234|10|2026-12-11|01:30:00|1");
    // InserirReducaoZ_New made this row, with versions 02.05 and 3.0. InserirReducaoZ writes 02.06
    // and 3.1, as the settings test expects, so these values also show that the third call left
    // the row alone.
    EXPECT_EQ(Linha("SELECT COUNT(*), MAX(B.Enviado), MAX(B.VersaoER), MAX(B.PAFECF_Versao), MAX(B.DataEmissao), "
                    "MAX(B.CertificadoCaminho), MAX(B.Estabelecimento_Nome) FROM VRK.BlocoX AS B JOIN "
                    "VRK.ECFItemReducaoZ AS Z ON Z.Id = B.ECFItemReducaoZ_Id WHERE Z.ECFItem_Id = 71102 AND Z.CRZ = '" +
                    crz + "'"),
              "1|0|02.05|3.0|2026-12-12|C:\\ostrevan.pfx|OSTREVAN TRANSPORTES DE PASSAGEIROS E CARGAS EIRELI");

    // The P2 flag matches the day alone, and the last report of the printer answers.
    EXPECT_TRUE(Chamar("AtualizarReducaoZ", {platform::rpc::TransferToJson(ReducaoZ(crz, 1234))}).as_bool());
    const double ultima = Chamar("DataHoraUltimaReducaoZ", {kSerial2}).to_number<double>();
    // Compared with midnight of the emission day and not for equality: 01:30 would add 0.0625 to
    // the number, and a later report of the same printer is acceptable too.
    EXPECT_GE(ultima, EncodeDate(2026, 12, 12).Value);
    // A serial with no report answers 0 instead of raising an error.
    EXPECT_EQ(Chamar("DataHoraUltimaReducaoZ", {"SEMREDUCAOZ"}).to_number<double>(), 0);
    // The serial is optional: left empty, the agency is enough to find the report. Given, it must
    // belong to that agency, so F711's serial finds nothing under F712.
    auto semSerial = PacoteDe(Chamar("DadosUltimaReducaoZ", {"F712", "", 1}));
    auto comSerial = PacoteDe(Chamar("DadosUltimaReducaoZ", {"F712", kSerial2, 1}));
    auto outro = PacoteDe(Chamar("DadosUltimaReducaoZ", {"F712", kSerial1, 1}));
    EXPECT_EQ(semSerial->RowCount(), 1u);
    EXPECT_EQ(comSerial->Value(0, "NumeroECF").AsString(), kSerial2);
    EXPECT_EQ(outro->RowCount(), 0u);
}

// The establishment's numbers are the deployment's settings; the certificate's path falls
// back to its historical default when unset.
TEST_F(PAFECFReducaoZTest, BlocoXRowTakesTheDeploymentsSettings) {
    velumar::test::ParametrosRestaurados parametros("velumar_pafecf_blocox");
    parametros.Definir("BlocoXEstabelecimentoIE", "7777777777");
    // One setting fills two columns: the expected row repeats this number as the establishment's
    // and as the developer's.
    parametros.Definir("BlocoXEstabelecimentoCNPJ", "77777777000177");
    parametros.Definir("BlocoXNumeroCredenciamento", "7770000000007");
    // Removed rather than set to empty, because the default path is expected when the setting does
    // not exist.
    parametros.Remover("BlocoXCertificadoCaminho");
    const std::string crz = NovoCRZ();
    EXPECT_TRUE(Chamar("InserirReducaoZ", {platform::rpc::TransferToJson(ReducaoZ(crz))}).as_bool());
    EXPECT_EQ(Linha("SELECT B.VersaoER, B.PAFECF_Versao, B.Estabelecimento_IE, B.Estabelecimento_CNPJ, "
                    "B.PAFECF_CNPJDesenvolvedor, B.PAFECF_NumeroCredenciamento, B.PAFECF_NomeComercial, "
                    "B.CertificadoCaminho, B.ECFItem_Id FROM VRK.BlocoX AS B JOIN VRK.ECFItemReducaoZ AS Z ON Z.Id = "
                    "B.ECFItemReducaoZ_Id WHERE Z.ECFItem_Id = 71102 AND Z.CRZ = '" + crz + "'"),
              "02.06|3.1|7777777777|77777777000177|77777777000177|7770000000007|VRK|C:\\ostrevan.pfx|71102");
}

// Follows one row from pending to sent, back to pending and to sent again. The two list methods
// and the two receipt methods are mixed, because the state lives in the row and must look the same
// through either pair.
TEST_F(PAFECFReducaoZTest, PendingRowTakesOneReceiptAndLeavesThePendingLists) {
    const std::string crz = NovoCRZ();
    Chamar("InserirReducaoZ_New", {platform::rpc::TransferToJson(ReducaoZ(crz))});
    // The insert call does not return the id of the Bloco X row, so it is looked up through the
    // report that owns it.
    const int32_t id = std::stoi(Valor("SELECT B.Id FROM VRK.BlocoX AS B JOIN VRK.ECFItemReducaoZ AS Z ON Z.Id = "
                                       "B.ECFItemReducaoZ_Id WHERE Z.ECFItem_Id = 71102 AND Z.CRZ = '" + crz + "'"));
    // Tells whether this test's row is in the chosen list. BlocoX is asked by serial and point of
    // sale, BlocoXLocal by row id with an empty serial. The id is searched for instead of counting
    // rows, since the same printer may have other reports waiting.
    auto pendente = [&](const char* metodo) {
        auto p = std::string(metodo) == "BlocoX" ? PacoteDe(Chamar("BlocoX", {kSerial2, 1}))
                                                 : PacoteDe(Chamar("BlocoXLocal", {"", 0, id}));
        for (size_t i = 0; i < p->RowCount(); ++i)
            if (p->Value(i, "BlocoX_Id").AsInteger() == id) return true;
        return false;
    };
    EXPECT_TRUE(pendente("BlocoX"));
    EXPECT_TRUE(pendente("BlocoXLocal"));
    EXPECT_TRUE(Chamar("BlocoXEnviadoLocal", {id, "RECIBO-1"}).as_bool());
    // A second receipt for a sent row is refused: the first one stays.
    EXPECT_FALSE(Chamar("BlocoXEnviado", {id, "RECIBO-2"}).as_bool());
    // The receipt, the sent flag and the sending time are set together, and all three must still
    // be those of the first receipt.
    EXPECT_EQ(Linha("SELECT Enviado, ReciboFisco, DataHoraEnvioFisco IS NOT NULL FROM VRK.BlocoX WHERE Id = " + I(id)),
              "1|RECIBO-1|1");
    EXPECT_FALSE(pendente("BlocoX"));
    EXPECT_FALSE(pendente("BlocoXLocal"));
    // A receipt that says it was not generated leaves the row to be sent again.
    db->ExecSQL("UPDATE VRK.BlocoX SET ReciboFisco = 'Não gerado: falha' WHERE Id = " + I(id));
    // Enviado was not reset by the update above, so the receipt's text by itself is enough to
    // bring the row back to the list.
    EXPECT_TRUE(pendente("BlocoXLocal"));
    EXPECT_TRUE(Chamar("BlocoXEnviado", {id, "RECIBO-3"}).as_bool());
    // Answers the standard waiting text even though this test's row has just taken its receipt.
    EXPECT_EQ(Chamar("GerarEEnviarAoFiscoReducaoZ_BlocoX", {kSerial2, 1}).as_string(),
              "Arquivo com Informações da Redução Z do PAF-ECF aguardando envio...");
}

// Sends an error body of 70000 characters and finds the resulting log file by a mark placed in the
// URL.
TEST_F(PAFECFTest, TransmissionErrorIsLoggedInTheInstanceFolderCutAt64KiB) {
    // The mark is unique to this run and sits in the URL, ahead of the long body, so cutting the
    // body cannot remove it.
    const std::string marca = "erro-" + NovoBilhete();
    auto r = Pdv.Call(Classe, "KaBlocoXTransmitError",
                      {500, 7, "https://fake/" + marca, std::string(70000, 'x'), "acao", true, false});
    // The two flags sent last come back as outputs with their values unchanged.
    EXPECT_EQ(r.Out.at(0).as_bool(), true);
    EXPECT_EQ(r.Out.at(1).as_bool(), false);
    std::string achado;
    // Only the beginning of the file name is known, so every log with that prefix is read until
    // all have been tried and the one holding the mark is kept.
    for (const auto& e : std::filesystem::directory_iterator(PastaInstancia())) {
        const std::string nome = e.path().filename().string();
        if (nome.rfind("LogErroDeTransmissao_", 0) != 0) continue;
        const std::string texto = velumar::test::LerArquivo(e.path().string());
        if (texto.find(marca) != std::string::npos) achado = texto;
    }
    // Of the 70000 characters 65536 remain, that is 64 times 1024. The cut applies to the body
    // alone, as the action after it must still be there. Comparing the whole text also requires
    // the file to hold this one entry.
    EXPECT_EQ(achado, "Http erro: 500 Erro interno: 7\r\nhttps://fake/" + marca + " - " + std::string(65536, 'x') +
                          " - acao\r\n");
}

TEST_F(PAFECFTest, BlocoXItemsAreTheDaysTicketsWithTheirBoardingState) {
    // The demo printer DM71000001: one coupon a day, boarded in SC on even days.
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local ? "local" : "session");
        const char* metodo = local ? "BlocoXItensLocal" : "BlocoXItens";
        auto impar = PacoteDe(Chamar(metodo, {71001, D(EncodeDate(2026, 11, 3))}));
        // The reads below need row 0, so a wrong count ends the test instead of going on.
        ASSERT_EQ(impar->RowCount(), 1u);
        EXPECT_EQ(impar->Value(0, "Sigla").AsString(), "RS");
        EXPECT_EQ(impar->Value(0, "Tarifa").AsFloat(), 50);
        EXPECT_EQ(impar->Value(0, "TotalIsento").AsFloat(), 6.5);
        // The total is the fare of 50 plus the exempt 6.5.
        EXPECT_EQ(impar->Value(0, "Total").AsFloat(), 56.5);
        auto par = PacoteDe(Chamar(metodo, {71001, D(EncodeDate(2026, 11, 4))}));
        ASSERT_EQ(par->RowCount(), 1u);
        EXPECT_EQ(par->Value(0, "Sigla").AsString(), "SC");
    }
}

// Two connections send the same CRZ at the same time. Both must be told it succeeded, yet one
// report and one pending row may exist, so the check for an existing report and the insert must
// hold together under concurrency.
TEST_F(PAFECFReducaoZTest, TwoTerminalsReportingTheSameDayStoreItOnce) {
    const std::string crz = NovoCRZ();
    // A second client of its own, because the two calls have to be in progress together and the
    // fixture's client is busy with the first.
    velumar::test::RpcClient outro;
    Conectar(outro);
    auto enviar = [&](velumar::test::RpcClient& c) {
        return c.Call(Classe, "InserirReducaoZ_New", {platform::rpc::TransferToJson(ReducaoZ(crz))});
    };
    // The async policy is needed: with the default one the library may put the call off until get,
    // and the two reports would then run one after the other.
    auto a = std::async(std::launch::async, [&] { return enviar(Pdv); });
    auto b = std::async(std::launch::async, [&] { return enviar(outro); });
    const auto ra = a.get(), rb = b.get();
    outro.Close();
    EXPECT_TRUE(ra.Result.as_bool());
    EXPECT_TRUE(rb.Result.as_bool());
    // Exactly one of the two texts must be empty. Either terminal may win, so the test does not
    // say which.
    EXPECT_NE(ra.Out.at(0).as_string().empty(), rb.Out.at(0).as_string().empty()) << "one waiting text, not two";
    // The left join keeps a report that has no Bloco X row, which would show as 1|0, while
    // DISTINCT keeps a doubled pending row from counting the report twice, which would show as
    // 1|2.
    EXPECT_EQ(Linha("SELECT COUNT(DISTINCT Z.Id), COUNT(B.Id) FROM VRK.ECFItemReducaoZ AS Z LEFT JOIN VRK.BlocoX AS B "
                    "ON B.ECFItemReducaoZ_Id = Z.Id WHERE Z.ECFItem_Id = 71102 AND Z.CRZ = '" + crz + "'"),
              "1|1");
}

// The report look-ups on the demo data: printer DM71000001 of agency 7101 (RS) with its
// Redução Z of 30/11/2026 (emitted 01/12) and a credit voucher "CN" of 02/11/2026.
TEST_F(PAFECFTest, ReportLookUpsFindTheDemoReducaoZByAgencyStateAndSerial) {
    // The period ends on the report's movement day, one day before its emission. The case ending
    // on the 29th finds nothing, so the look-ups must filter by movement date; by emission date
    // the full period would be empty as well.
    const json::value inicio = D(EncodeDate(2026, 11, 1)), fim = D(EncodeDate(2026, 11, 30));
    // A linhas above zero is a minimum, while zero means exactly none.
    struct Caso {
        const char* metodo;
        json::array args;
        size_t linhas;
    };
    const std::vector<Caso> casos = {
        {"DadosECFReducaoZ", {"7101", inicio, fim}, 1},
        {"DadosECFReducaoZ", {"7101", inicio, D(EncodeDate(2026, 11, 29))}, 0},
        {"DetalheReducaoZ", {"RS", inicio, fim, ""}, 1},
        {"DetalheReducaoZ", {"RS", inicio, fim, "DM71000001"}, 1},
        {"DetalheReducaoZ", {"SC", inicio, fim, ""}, 0},
        {"RelacaoReducaoZ", {"RS", inicio, fim, "OUTRO"}, 0},
        {"RelacaoReducaoZ", {"RS", inicio, fim, ""}, 1},
        {"RelatorioReducaoZ", {71001, inicio, fim}, 1},
        {"RegistroR03_ReducaoZ", {inicio, fim, "7101", ""}, 1},
        {"ECFItemDescricao", {}, 3},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + " " + json::serialize(c.args));
        auto r = PacoteDe(Chamar(c.metodo, c.args));
        // A minimum leaves room for rows beyond the demo ones; the line below tightens it for the
        // cases that must find nothing.
        EXPECT_GE(r->RowCount(), c.linhas);
        if (c.linhas == 0) EXPECT_EQ(r->RowCount(), 0u);
    }
    // The answer tells whether the period had a report to mark: yes for 7101, no for 7102.
    EXPECT_TRUE(Chamar("GerarRegistroP2", {inicio, fim, "7101"}).as_bool());
    EXPECT_FALSE(Chamar("GerarRegistroP2", {inicio, fim, "7102"}).as_bool());
}

// The session that accompanies a cancellation. Agency, SAT code and usual name are printed in the
// ticket's history, and the user and agency ids go into the cancellation record, so the expected
// texts depend on these values.
TSessao SessaoOperador() {
    TSessao s;
    s.Usuario_Id = 3002;
    s.Usuario_Login = "admin";
    s.Seccionamento_Id = kF711;
    s.Seccionamento_Codigo = "F711";
    s.Seccionamento_Nome = "Fiscal RS";
    s.Funcionario_CodigoSAT = "SAT71";
    s.Funcionario_NomeUsual = "Operador F";
    s.Terminal_Id = 1;
    return s;
}

// The history text without the server's date and time.
std::string SemDataHora(std::string h) {
    // The label is 15 characters long and the stamp after it 19, so the replacement starts at 15
    // and covers the stamp alone. The search goes on from the next position, which handles a
    // history with several entries.
    for (size_t at = h.find("Data e hora..: "); at != std::string::npos; at = h.find("Data e hora..: ", at + 1))
        h.replace(at + 15, 19, "<dt>");
    return h;
}

// The two refused attempts come first and share the data of the good one, so they show that
// nothing was changed before the last call does the whole work.
TEST_F(PAFECFTest, CancellationByCouponDataCancelsTicketAndItsMainOneInOneGo) {
    const Passagem ecf = NovaPassagem();
    const Passagem principal = NovaPassagem();
    const int32_t venda = NovaVenda(kF711, "2026-11-03");
    const int32_t cupom = NovoCupom(venda, ecf.Id, kECF1, "7301");
    // A link of kind 5 is followed here, whereas CancelarBilheteECFCOO leaves such a main ticket
    // alone.
    db->ExecSQL("INSERT INTO VRK.PassagemVinculo (Passagem_Id_Vinculada, Passagem_Id_Principal, Tipo) VALUES (" +
                I(ecf.Id) + ", " + I(principal.Id) + ", 5)");
    Limpeza.push_back("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada = " + I(ecf.Id));

    TKaDadosECF d = Cupom("007301", "1");
    d.COOCancelado = "007302";
    d.CCFCancelado = "0088";
    d.ValorCancelado = 56.5;
    // No coupon of that COO: nothing is cancelled, the caller hears it.
    TKaDadosECF nenhum = d;
    // No coupon carries 7399; the rest of the report is valid, so the look-up is the reason for
    // the refusal.
    nenhum.COO = "7399";
    EXPECT_EQ(Erro("InserirCancelamento", {platform::rpc::TransferToJson(nenhum),
                                           platform::rpc::TransferToJson(SessaoOperador()), "motivo"}),
              "Erro ao cancelar cupom fiscal: Cupom fiscal não encontrado.");
    // A cancellation recorded for ticket 0 would mean the missing coupon was noticed too late.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.PassagemCancelamento WHERE MSGPA50_Id = 0"), "0");
    // Another operator's session is refused.
    TSessao alheia = SessaoOperador();
    // The session inside the request now names another agency than the connected operator's. Only
    // the presence of an error is checked, not its wording.
    alheia.Seccionamento_Id = kF712;
    EXPECT_NE(Erro("InserirCancelamento", {platform::rpc::TransferToJson(d), platform::rpc::TransferToJson(alheia),
                                           "motivo"}),
              "");
    EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + I(ecf.Id)), "N");

    EXPECT_TRUE(Chamar("InserirCancelamento", {platform::rpc::TransferToJson(d),
                                               platform::rpc::TransferToJson(SessaoOperador()), "motivo F"})
                    .as_bool());
    // The coupon takes the cancelling counters as numbers, 7302 and 88, while the history further
    // down repeats them as sent, 007302 and 0088.
    EXPECT_EQ(Linha("SELECT COOCancelado, CCFCancelado, ValorCancelado FROM VRK.VendaItemECF WHERE Id = " + I(cupom)),
              "7302|88|56.5");
    EXPECT_EQ(Linha("SELECT A.SitBilh, B.SitBilh FROM DaROD.MSGPA50 A, DaROD.MSGPA50 B WHERE A.Id = " + I(ecf.Id) +
                    " AND B.Id = " + I(principal.Id)),
              "C|C");
    EXPECT_EQ(Linha("SELECT Usuario_Id, Agencia_Id, Obs FROM VRK.PassagemCancelamento WHERE MSGPA50_Id = " + I(ecf.Id)),
              "3002|71101|motivo F");
    const std::string h1 =
        "Operação.....: CANCELAMENTO CUPOM FISCAL\r\nData e hora..: <dt> ( Servidor ) \r\nSeccionamento: F711 - "
        "Fiscal RS\r\nUsuário......: SAT71 - Operador F\r\nCOO cancelado: 007302\r\nCCF cancelado: 0088";
    // Both tickets get the same text, with nothing to mark which of them was the linked one; the
    // other cancellation methods do make that difference.
    EXPECT_EQ(SemDataHora(Historico(ecf)), h1);
    EXPECT_EQ(SemDataHora(Historico(principal)), h1);
}

// Gives two coupons the same COO and checks which one is touched, which links are followed and
// what happens when the ticket is already cancelled.
TEST_F(PAFECFTest, CancellationByCOOActsOnTheNewestCouponAndFollowsOnlyLinks10And3) {
    struct Caso {
        const char* nome;
        int tipo;
        bool jaCancelada;
        bool resultado;
        const char* situacoes;  // ECF ticket | main ticket
    };
    const std::vector<Caso> casos = {
        {"link of kind 10", 10, false, true, "C|C"},
        {"link of kind 3", 3, false, true, "C|C"},
        {"link of kind 5 not followed", 5, false, true, "C|N"},
        {"ticket already cancelled", 10, true, false, "C|N"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Its coupon is created first under the same COO, so it is the older one and must come
        // through unchanged.
        const Passagem antiga = NovaPassagem();
        const Passagem ecf = NovaPassagem("F711", "F712", 50, c.jaCancelada ? "C" : "N");
        const Passagem principal = NovaPassagem();
        const int32_t venda = NovaVenda(kF711, "2026-11-03");
        // The first and the last case both use 7410. This works because each round creates its own
        // coupons, and the newest of them is the one acted on.
        const std::string coo = I(7400 + c.tipo);
        const int32_t velho = NovoCupom(venda, antiga.Id, kECF1, coo);
        const int32_t novo = NovoCupom(venda, ecf.Id, kECF1, coo);
        db->ExecSQL("INSERT INTO VRK.PassagemVinculo (Passagem_Id_Vinculada, Passagem_Id_Principal, Tipo) VALUES (" +
                    I(ecf.Id) + ", " + I(principal.Id) + ", " + I(c.tipo) + ")");
        Limpeza.push_back("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada = " + I(ecf.Id));

        // The COO is sent with two zeros in front and must still match the number stored.
        auto r = Pdv.Call(Classe, "CancelarBilheteECFCOO",
                          {"00" + coo, "555", "66", kSerial1, 1, platform::rpc::TransferToJson(SessaoOperador())});
        EXPECT_EQ(r.Result.as_bool(), c.resultado);
        // Checked in every case, including the one that answers false: the cancelling counters are
        // written to the coupon even when its ticket was cancelled before.
        EXPECT_EQ(Linha("SELECT COOCancelado, CCFCancelado FROM VRK.VendaItemECF WHERE Id = " + I(novo)), "555|66");
        EXPECT_EQ(Linha("SELECT COOCancelado FROM VRK.VendaItemECF WHERE Id = " + I(velho)), "<null>");
        // With the ticket already cancelled the main one stays N, so the link is followed only
        // after a cancellation that really took place.
        EXPECT_EQ(Linha("SELECT CONCAT(A.SitBilh, '|', B.SitBilh) FROM DaROD.MSGPA50 A, DaROD.MSGPA50 B WHERE A.Id = " +
                        I(ecf.Id) + " AND B.Id = " + I(principal.Id)),
                  c.situacoes);
        // The history texts belong to a cancellation that was carried out, so a false answer ends
        // the round here.
        if (!c.resultado) continue;
        const std::string cabecalho = "Data e hora..: <dt> ( Servidor ) \r\nSeccionamento: F711 - Fiscal RS\r\n"
                                      "Usuário......: SAT71 - Operador F\r\nCOO Cancelado: 555\r\nCCF Cancelado: 66\r\n";
        EXPECT_EQ(SemDataHora(Historico(ecf)), "Operação.....: Cancelamento de passagem ECF\r\n" + cabecalho);
        // For kind 5 the main ticket was not cancelled, so no linked entry is expected. For the
        // others the text ends with the id of the ECF ticket that led to it.
        if (c.tipo != 5)
            EXPECT_EQ(SemDataHora(Historico(principal)), "Operação.....: Cancelamento de passagem vinculada ECF\r\n" +
                                                             cabecalho + "Passagem Id  : " + I(ecf.Id) + "\r\n");
    }
    // With no printer of that serial there is nothing to act on, and the call raises an error;
    // false is kept for a ticket already cancelled.
    EXPECT_EQ(Erro("CancelarBilheteECFCOO", {"1", "2", "3", "NAOEXISTE", 1, platform::rpc::TransferToJson(SessaoOperador())}),
              "Dados ECF e passagem não encontrada!");
}

// This call takes just the ticket id, so the history it writes has no agency, user or coupon
// lines. The cancelled ticket itself gets no entry.
TEST_F(PAFECFTest, CancellationByTicketIdWritesTheMainTicketsHistoryOnly) {
    const Passagem ecf = NovaPassagem("F711", "F712", 50, "N", "NULL");
    const Passagem principal = NovaPassagem();
    const int32_t venda = NovaVenda(kF711, "2026-11-03");
    NovoCupom(venda, ecf.Id);
    // Kind 2 is followed by this method, although the cancellation by COO follows only 10 and 3.
    db->ExecSQL("INSERT INTO VRK.PassagemVinculo (Passagem_Id_Vinculada, Passagem_Id_Principal, Tipo) VALUES (" +
                I(ecf.Id) + ", " + I(principal.Id) + ", 2)");
    Limpeza.push_back("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada = " + I(ecf.Id));
    auto r = Pdv.Call(Classe, "CancelarBilheteECF", {ecf.Id});
    EXPECT_TRUE(r.Result.as_bool());
    EXPECT_EQ(r.Out.at(0).as_string(), "00071");  // the company code where Empresa is NULL
    // The series comes back padded on the left to ten characters.
    EXPECT_EQ(r.Out.at(1).as_string(), "  ECFF7111");
    EXPECT_EQ(r.Out.at(3).as_string(), ecf.Bilhete);
    EXPECT_EQ(Historico(ecf), "<null>");
    EXPECT_EQ(SemDataHora(Historico(principal)),
              "Operação.....: Cancelamento de passagem vinculada ECF\r\nData e hora..: <dt> ( Servidor ) \r\n"
              "Passagem Id  : " + I(ecf.Id) + "\r\n");
    // The repeat finds the ticket already cancelled: it answers false and clears all four outputs,
    // so a caller cannot take old key values for a new cancellation.
    auto denovo = Pdv.Call(Classe, "CancelarBilheteECF", {ecf.Id});
    EXPECT_FALSE(denovo.Result.as_bool());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(denovo.Out.at(i).as_string(), "");
}

class PAFECFRegistrosTest : public PAFECFTest {
protected:
    // A confirmed sale of F711 on `dia` of 02/2024 with one coupon of the ticket given.
    // Each test of this fixture keeps to its own month: they run beside each other.
    int32_t Venda(const Passagem& p, int dia, int planos = 1, const std::string& nf = "NULL", bool confirmada = true,
                  int mes = 2) {
        const int32_t agencia = kF711;
        // Builds a quoted SQL literal, such as '2024-02-05' for day 5. The zero before the month
        // is fixed, so mes must stay between 1 and 9.
        const std::string data = "'2024-0" + I(mes) + "-" + std::string(dia < 10 ? "0" : "") + I(dia) + "'";
        // NovaVenda takes the date without quotes, so the ten characters between them are cut out,
        // while NovoCupom receives the literal as it is.
        const int32_t v = NovaVenda(agencia, data.substr(1, 10), confirmada, planos);
        // The COO comes from the day, 7501 for day 1, so sales on different days have different
        // COOs; the registers that group by COO count on that.
        NovoCupom(v, p.Id, kECF1, I(7500 + dia), data, nf);
        return v;
    }
    // February 2024 has 29 days, and one of the sales falls on the 29th, so the last day of the
    // period must be included.
    json::array Periodo() {
        return {"F711", D(EncodeDate(2024, 2, 1)), D(EncodeDate(2024, 2, 29))};
    }
};

// Five sales, each there to be counted or left out for a single reason: two plans, boarding in SC,
// a fiscal note, no confirmation, a cancellation. Adding a sale in this month changes nearly every
// figure below.
TEST_F(PAFECFRegistrosTest, FiguresForTheTaxAuthorityCountEachCouponOnceAndFollowTheirFilters) {
    // These rows are F711's only sales of 02/2024: the figures below are all of them.
    Venda(NovaPassagem("F711", "F712"), 1, 2);                       // two plan rows
    Venda(NovaPassagem("F712", "F711", 30), 29, 1);                  // boarded in SC
    Venda(NovaPassagem("F711", "F713", 40), 10, 1, "7171");          // with a fiscal note
    Venda(NovaPassagem("F711", "F712", 20), 11, 1, "NULL", false);   // not confirmed
    // Created as a confirmed sale and then cancelled by the insert below, so the cancellation is
    // the only thing that can exclude it.
    const int32_t cancelada = Venda(NovaPassagem("F711", "F712", 10), 12);
    db->ExecSQL("INSERT INTO VRK.VendaCancelamento (Venda_Id) VALUES (" + I(cancelada) + ")");

    auto d60 = PacoteDe(Chamar("Convenio60D", Periodo()));
    double tarifa = 0, contagem = 0;
    // Adds up the rows, since the figures may be split over several. In this answer Tarifa is a
    // number of coupons and TotalTarifa is the money.
    for (size_t i = 0; i < d60->RowCount(); ++i) {
        tarifa += d60->Value(i, "TotalTarifa").AsFloat();
        contagem += d60->Value(i, "Tarifa").AsFloat();
    }
    EXPECT_EQ(contagem, 3);        // the two-plan sale once, the note's coupon, the SC boarding
    // The two plan rows must not multiply the first sale: counted per plan, the fares would give
    // 170 instead of 120 and the coupons 4 instead of 3.
    EXPECT_EQ(tarifa, 50 + 30 + 40);

    auto r60 = PacoteDe(Chamar("Convenio60R", {"F711", 2, 2024}));
    ASSERT_EQ(r60->RowCount(), 1u);
    // The same 120 as the daily figures above, now gathered in one row for the month.
    EXPECT_EQ(r60->Value(0, "TotalTarifa").AsFloat(), 120);
    // A month outside the calendar is refused with an error rather than answered with an empty
    // result.
    EXPECT_NE(Erro("Convenio60R", {"F711", 13, 2024}), "");

    auto r61 = PacoteDe(Chamar("Registro61_SINTEGRA", Periodo()));
    ASSERT_EQ(r61->RowCount(), 1u);
    EXPECT_EQ(r61->Value(0, "NotaFiscal").AsInteger(), 7171);
    // Only the sale with a fiscal note belongs here: its fare of 40 plus 5 and 1.5, together 46.5.
    EXPECT_EQ(r61->Value(0, "Total").AsFloat(), 40 + 5 + 1.5);
    auto c350 = PacoteDe(Chamar("RegistroC350_SPED", Periodo()));
    EXPECT_EQ(c350->RowCount(), 1u);
    auto c460 = PacoteDe(Chamar("RegistroC460_SPED", Periodo()));
    // What remains is day 1 and day 29, with COOs 7501 and 7529; the unconfirmed and the cancelled
    // sale are out as well.
    EXPECT_EQ(c460->RowCount(), 2u);  // one per COO, the note's coupon left out

    // The state's figures count the two-plan sale once as well.
    auto d390 = PacoteDe(Chamar("RegistroD390_SPED", {"RS", D(EncodeDate(2024, 2, 1)), D(EncodeDate(2024, 2, 1))}));
    ASSERT_EQ(d390->RowCount(), 1u);
    // The period is cut down to 1 February, where the two-plan sale is the one made by this test:
    // 56.5, and not the 113 that one row per plan would give.
    EXPECT_EQ(d390->Value(0, "Total").AsFloat(), 50 + 5 + 1.5);

    // D301 takes unconfirmed and cancelled sales too.
    db->ExecSQL("UPDATE VRK.VendaItemECF SET CCFCancelado = 9 WHERE Venda_Id = " + I(cancelada));
    EXPECT_EQ(PacoteDe(Chamar("RegistroD301_SPED", Periodo()))->RowCount(), 1u);

    // Boarded in another state than the agency's: one row per such state.
    auto idaVolta = PacoteDe(Chamar("ImprimirIdaeVoltaPorSeccionamento", Periodo()));
    // Of the sales above, the one of the 29th boards in SC while the agency is in RS; the others
    // board in the agency's own state.
    ASSERT_EQ(idaVolta->RowCount(), 1u);
    EXPECT_EQ(idaVolta->Value(0, "Sigla").AsString(), "SC");
}

// The point of sale writes its register lines from these columns by name: each register
// answers on the demo month (db/seed/71_ecf.sql) with its columns in order.
TEST_F(PAFECFRegistrosTest, EveryRegisterAnswersTheDemoMonthWithItsColumns) {
    // The value columns many registers share, in their fixed order. Registers with more columns
    // put theirs before or after this block.
    const std::string p = "Tarifa,CodigoTarifa,TaxaEmb,CodigoTaxaEmb,Seguro,CodigoSeguro,Pedagio,CodigoPedagio,"
                          "TotalTarifa,TotalTaxaEmb,TotalSeguro,TotalPedagio,Aliquota,ICMSTarifa,ICMSTaxaEmb,ICMSSeguro,"
                          "ICMSPedagio";
    // The place is an agency code for some registers and a state for others; both go in as the
    // first argument.
    struct Caso {
        const char* metodo;
        const char* lugar;
        std::string colunas;
    };
    const std::vector<Caso> casos = {
        {"Convenio60A", "7101", "DataEmissao,NumeroECF,Aliquota,TotalizadorParcial"},
        {"Convenio60D", "7101", "DataEmissao,NumeroECF," + p},
        {"Convenio60I", "7101", "DataEmissao,NumeroECF,COO," + p},
        {"Convenio60M", "7101",
         "DataEmissao,NumeroECF,Ordem,CodigoFiscal,COOInicio,COOFinal,CRZ,CRO,VendaBrutaDiaria,TotalizadorParcial"},
        {"Convenio75", "7101", p},
        {"Registro61_SINTEGRA", "7101",
         "DataEmissao,Serie,SubSerie,NumDOC,NumeroIni,NumeroFim,NotaFiscal,NumeroECF," + p + ",Total,TotalICMS"},
        {"RegistroC350_SPED", "7101", "DataEmissao,Serie,SubSerie,NumDOC,NotaFiscal,NumeroECF," + p + ",Total"},
        {"RegistroC460_SPED", "7101", "DataEmissao,Serie,SubSerie,NumDOC,NomePass,COO,NumeroECF," + p + ",Total"},
        {"RegistroC490_SPED", "7101", "DataEmissao,Serie,SubSerie,NumDOC,NotaFiscal,NumeroECF," + p + ",Total"},
        {"RegistroD300_SPED", "7101", "DataEmissao,NumeroECF,Aliquota,CCF_Ini,CCF_Fim,Serie,SubSerie,ValorTotal,ICMS"},
        {"RegistroD301_SPED", "7101", "CCFCancelado"},
        {"RegistroD310_SPED", "7101", "DataEmissao,NumeroECF,TotalPassagem,Aliquota,ValorTotal,ICMS"},
        {"Registro0200_SPED", "RS", "Aliquota,TemTarifa,TemTaxaEmbarque,TemSeguro,TemPedagio"},
        {"RegistroD365_SPED", "RS", "DataEmissao,NumeroECF,TotalPassagem,Aliquota,ValorTotal,UFOrigem,IBGE,ICMS"},
        {"RegistroD370_SPED", "RS", "DataEmissao,NumeroECF,TotalPassagem,Aliquota,ValorTotal,UFOrigem,IBGE,ICMS"},
        {"RegistroD390_SPED", "RS", "DataEmissao,NumeroECF,Aliquota,Total"},
        {"RegistroE110_SPED", "RS", "DataEmissao,NumeroECF,ValorTotal,Aliquota,ICMS"},
        {"ImprimirIdaeVoltaPorSeccionamento", "7101", "Aliquota,Sigla"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        auto r = PacoteDe(Chamar(c.metodo, {c.lugar, D(EncodeDate(2026, 11, 1)), D(EncodeDate(2026, 11, 30))}));
        std::string nomes;
        // Joins the names in the order of the answer, so a column that moved fails just like one
        // that is missing or renamed.
        for (const std::string& n : velumar::test::Colunas(*r)) nomes += (nomes.empty() ? "" : ",") + n;
        EXPECT_EQ(nomes, c.colunas);
        // This one lists cancelled coupons, so it is checked for its column and may be empty for
        // the demo month.
        if (std::string(c.metodo) != "RegistroD301_SPED") EXPECT_GT(r->RowCount(), 0u);
    }
    // The month of the seed: 30 coupons, the unconfirmed and the cancelled sale left out,
    // the two-plan sale once; a third of them with a fiscal note.
    auto mes = PacoteDe(Chamar("Convenio60R", {"7101", 11, 2026}));
    ASSERT_EQ(mes->RowCount(), 1u);
    // 30 coupons less the unconfirmed and the cancelled one leave 28.
    EXPECT_EQ(mes->Value(0, "Tarifa").AsInteger(), 28);
    // Start and end are the same day, so a single report must come back.
    auto rz = PacoteDe(Chamar("Convenio60M", {"7101", D(EncodeDate(2026, 11, 30)), D(EncodeDate(2026, 11, 30))}));
    ASSERT_EQ(rz->RowCount(), 1u);
    EXPECT_EQ(rz->Value(0, "VendaBrutaDiaria").AsInteger(), 56);  // the day's Redução Z
    auto ufs = PacoteDe(Chamar("ICMS_UFsAtendidas"));
    EXPECT_GE(ufs->RowCount(), 2u);
}

TEST_F(PAFECFRegistrosTest, AtoCotepeCategoryFollowsTheStatesOfBoardingAndAlighting) {
    // Placed in March, since the February figures of the other test must not see these sales. The
    // two differ in where the passenger alights, which is what decides the category.
    Venda(NovaPassagem("F711", "F712"), 5, 1, "NULL", true, 3);  // RS to SC
    Venda(NovaPassagem("F711", "F713"), 6, 1, "NULL", true, 3);  // within RS
    auto d290 = PacoteDe(Chamar("RegistroD290_AtoCotepe",
                                {D(EncodeDate(2024, 3, 5)), D(EncodeDate(2024, 3, 6)), "F711"}));
    ASSERT_EQ(d290->RowCount(), 2u);
    // Rows are read by position, so the answer must be in date order: the 5th crosses from RS to
    // SC, the 6th stays within RS.
    EXPECT_EQ(d290->Value(0, "Categoria").AsString(), "Interestadual");
    EXPECT_EQ(d290->Value(1, "Categoria").AsString(), "Intermunicipal");
    // 50 plus 5, 1.5 and 2 make 58.5, where the registers of February leave the last amount out
    // and stop at 56.5.
    EXPECT_EQ(d290->Value(0, "ValorTotal").AsFloat(), 50 + 5 + 1.5 + 2);  // the ferry amount too
}

}  // namespace
}  // namespace pafecftest
