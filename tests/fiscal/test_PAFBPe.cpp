// The PAF-BPe module over TCP against the private database: which BP-e sales each
// register takes (validity, company zero-filled or as given, selling agency or the
// ticket's own, model, ticket state), the columns the point of sale writes its register
// lines from, the payment of a sale with several, the free-ticket and line filters of the
// boarding coupons and the sales identified by CPF.
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "PAFECFTeste.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

namespace pafecftest::bpe {
namespace {

namespace json = boost::json;
using platform::EncodeDate;
using velumar::test::PacoteDe;

std::string I(int64_t v) { return std::to_string(v); }
// Dates go into the call arguments as the number held by TDateTime, not as text, so no date format
// is involved.
json::value D(platform::TDateTime d) { return json::value(d.Value); }

// A BP-e sale as the tests vary it; the defaults make a valid, paid, authorised ticket of
// company 00071 sold at F711, boarded there to F712 (another state).
struct Bpe {
    std::string data = "2023-03-05";
    std::string codigo = "00071", empresa = "00071", modelo = "BPE", situacao = "N", tipoBilh = "01";
    std::string orgExp = "CPF", numDoc = "", cpf = "";
    // The line, like the contingency and the system below, is spliced into the SQL as it stands:
    // it has to be NULL or carry its own quotes, as in "'F7101'". The other texts are quoted by
    // Nova and must come without quotes.
    std::string origem = "F711", destino = "F712", agExt = "F711", linha = "NULL";
    // The parts add up to 50 + 5 + 1.5 = 56.5, the amount of the default payment. Changing the
    // fare does not change the payment, and several tests use that to tell which of the two a
    // register adds up.
    double tarifa = 50, taxa = 5, seguro = 1.5, pedagio = 0;
    bool confirmada = true, cancelada = false, chave = true;
    std::string contingencia = "NULL", sistema = "NULL";
    // The agency of the sale, apart from agExt, which is the one written on the ticket. A test
    // that moves a sale to another agency has to change both.
    int32_t agencia = kF711;
    std::vector<std::pair<std::string, double>> pagamentos = {{"Dinheiro", 56.5}};
    double desconto = 0;
};

// The tests write straight to the tables, call the module and compare. Each one keeps to a month
// of its own in 2023, because a register takes everything the agency sold in the period; a new
// test that reused a month would change the row counts of the other if rows were left there.
class PAFBPeTest : public velumar::test::ServidorModuloTest {
protected:
    PAFBPeTest() : ServidorModuloTest("TSMPAFBPe") {}
    void SetUp() override {
        PastaInstancia();
        ServidorModuloTest::SetUp();
        GarantirMundo(*db);
        // Two lines of company 00071 from F711 to F712 and a vehicle category of its own.
        db->ExecSQL("INSERT IGNORE INTO VRK.Linha (Id, Codigo, Pessoa_Id, SeccionamentoOrigem_Id, "
                    "SeccionamentoDestino_Id) VALUES (71101, 'F7101', 71101, 71101, 71102), "
                    "(71102, 'F7102', 71101, 71101, 71102)");
        // Category 77 is the one Nova writes on each ticket, and its '05' is what F3 and F4 are
        // expected to show. INSERT IGNORE lets SetUp run before every test: these rows are not
        // queued for deletion, and a second insert of the same ids is skipped.
        db->ExecSQL("INSERT IGNORE INTO VRK.TipoVeiculo (Id, CategoriaSAT, Descricao_Empresa, CategoriaPAF) VALUES "
                    "(71101, '77', 'Categoria F', '05')");
    }

    // What a test needs to find its ticket again: the id of the ticket row, the id of the sale and
    // the ticket number. Registers show one or another of these, seldom all.
    struct Feita {
        int32_t passagem = 0, venda = 0;
        std::string bilhete;
    };
    // Builds one complete sale: ticket, complement, the person if there is a CPF, sale, its items,
    // payments and cancellation. Each insert has its DELETE queued in Limpeza, so a test need not
    // clean up what it creates here.
    Feita Nova(const Bpe& b) {
        Feita f;
        f.bilhete = NovoBilhete();
        db->ExecSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, SitBilh, TipoBilh, CodEmb, "
                    "Desemb, CodOrig, CodDes, CodAgExt, CodLin, Tarifa, TaxaEmb, Seguro, Pedagio, NomePass, NumDoc, "
                    "OrgExp, Venda, Hora, Categ, Poltrona) VALUES ('" +
                    b.codigo + "', '" + b.empresa + "', '" + b.modelo + "', '001', '" + f.bilhete + "', '" +
                    b.situacao + "', '" + b.tipoBilh + "', '" + b.origem + "', '" + b.destino + "', '" + b.origem +
                    "', '" + b.destino + "', '" + b.agExt + "', " + b.linha + ", " + I(0) + " + " +
                    std::to_string(b.tarifa) + ", " + std::to_string(b.taxa) + ", " + std::to_string(b.seguro) +
                    ", " + std::to_string(b.pedagio) + ", 'Passageiro B', '" + b.numDoc + "', '" + b.orgExp +
                    "', '" + b.data + "', '10:00:00', '77', '12')");
        // The id has to be read before the next insert, which would replace it. The same holds for
        // the sale's id further down.
        f.passagem = int32_t(db->LastInsertId());
        const std::string p = I(f.passagem);
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id = " + p);
        // The person's id is derived from the ticket's, so ticket 5 gets person 730000005. Two
        // tickets with the same CPF thus belong to two different persons, and a register that
        // groups them can only do so by the CPF itself.
        const std::string pessoa = b.cpf.empty() ? "NULL" : I(730000000 + f.passagem);
        db->ExecSQL("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, Pessoa_Id, DescontoPercentagem, TarifaReal) "
                    "VALUES (" + p + ", " + pessoa + ", " + std::to_string(b.desconto) + ", " +
                    std::to_string(b.tarifa) + ")");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + p);
        if (!b.cpf.empty()) {
            db->ExecSQL("INSERT INTO VRK.PessoaFisica (Pessoa_Id, CPF) VALUES (" + pessoa + ", '" + b.cpf + "')");
            Limpeza.push_back("DELETE FROM VRK.PessoaFisica WHERE Pessoa_Id = " + pessoa);
        }
        db->ExecSQL("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, DataRegistro, Sistema) VALUES (" +
                    std::string(b.confirmada ? "1" : "0") + ", 'Venda', " + I(b.agencia) + ", '" + b.data + "', " +
                    b.sistema + ")");
        f.venda = int32_t(db->LastInsertId());
        const std::string v = I(f.venda);
        // The deletes of the child tables are queued whether or not rows will be written there; a
        // DELETE that matches nothing does no harm, and none is forgotten when a case adds
        // payments or a cancellation.
        Limpeza.push_back("DELETE FROM VRK.Venda WHERE Id = " + v);
        Limpeza.push_back("DELETE FROM VRK.VendaItemBPe WHERE Venda_Id = " + v);
        Limpeza.push_back("DELETE FROM VRK.VendaItem WHERE Venda_Id = " + v);
        Limpeza.push_back("DELETE FROM VRK.VendaPagamento WHERE Venda_Id = " + v);
        Limpeza.push_back("DELETE FROM VRK.VendaCancelamento WHERE Venda_Id = " + v);
        db->ExecSQL("INSERT INTO VRK.VendaItem (Venda_Id, MSGPA50_Id) VALUES (" + v + ", " + p + ")");
        db->ExecSQL("INSERT INTO VRK.VendaItemBPe (Venda_Id, MSGPA50_Id, ChaveAcesso, DataHoraAutorizacao, "
                    "DataHoraContingencia) VALUES (" + v + ", " + p + ", " +
                    (b.chave ? "'4323" + f.bilhete + "'" : std::string("NULL")) + ", '" + b.data + " 10:01:00', " +
                    b.contingencia + ")");
        // One row per payment, in the order of the list; A2 relies on that order when it takes the
        // first. An empty list leaves the sale without a payment.
        for (const auto& [tipo, valor] : b.pagamentos)
            db->ExecSQL("INSERT INTO VRK.VendaPagamento (Venda_Id, Tipo, Valor) VALUES (" + v + ", '" + tipo +
                        "', " + std::to_string(valor) + ")");
        // A cancellation is a row of its own; the sale stays marked as confirmed, so the two
        // conditions can be tested independently.
        if (b.cancelada) db->ExecSQL("INSERT INTO VRK.VendaCancelamento (Venda_Id) VALUES (" + v + ")");
        return f;
    }
    // A register of F711 over one month of 2023.
    std::shared_ptr<const platform::DataPacket> Registro(const char* metodo, int mes, const std::string& empresa = "71",
                                                         const std::string& agencia = "F711") {
        // The period runs from the first to the last day of the month, for example 1 to 28
        // February 2023. The default company is the short "71", while the tickets carry "00071",
        // so each register called this way also depends on the zero-filling.
        return PacoteDe(Chamar(metodo, {agencia, empresa, D(EncodeDate(2023, mes, 1)),
                                        D(EncodeDate(2023, mes, platform::DaysInMonth(2023, mes))), 0}));
    }
    // The table name is spliced into the SQL, so it must be one of the tests' own constants. The
    // tables used here share the two columns Passagem_Id and Numero.
    void Documento(const char* tabela, int32_t passagem, int numero) {
        db->ExecSQL(std::string("INSERT INTO VRK.") + tabela + " (Passagem_Id, Numero) VALUES (" + I(passagem) +
                    ", " + I(numero) + ")");
        Limpeza.push_back(std::string("DELETE FROM VRK.") + tabela + " WHERE Passagem_Id = " + I(passagem));
    }
};

// The point of sale writes its register lines from these columns by name, in this order.
TEST_F(PAFBPeTest, EveryMethodAnswersItsColumnsInOrder) {
    Bpe a;  // an authorised ticket issued in contingency, with its fiscal document numbers
    a.data = "2023-01-10";
    a.contingencia = "'2023-01-10 09:00:00'";
    a.sistema = "'WEB'";
    a.linha = "'F7101'";
    // A newly drawn ticket number plus a digit serves as the CPF, so that the lookup by CPF at the
    // end finds this one sale and no other.
    a.cpf = NovoBilhete() + "1";
    const auto fa = Nova(a);
    Bpe b;  // a free voucher ticket of a listed type
    b.data = "2023-01-11";
    b.modelo = "VOUCHER";
    b.situacao = "E";
    b.tarifa = 0;
    b.tipoBilh = "06";
    b.sistema = "'WEB'";
    const auto fb = Nova(b);
    // Several registers start from these documents, so both tickets get them. Between them the two
    // tickets must give every register below at least one row, since an empty answer would leave
    // the column check without data.
    for (const auto& f : {fa, fb}) {
        Documento("DAVPassagem", f.passagem, 71);
        Documento("CREPassagem", f.passagem, 72);
    }
    Documento("CCEPassagem", fa.passagem, 73);

    // The long column lists are cut where the registers differ: L2 is M2 with
    // DocumentoFiscalResponsavel put between the two parts. J1 and J2 share the block held in j
    // but name their last column differently, CPFPassageiro and CPF.
    const std::string l = "CNPJ_Empresa,IE_Empresa,IM_Empresa,DataEmissao,HoraEmissao,Modalidade,CategoriaTransporte,"
                          "CodigoLinha,CodigoOrigem,CodigoDestino,TipoServico,DataViagem,HoraViagem,TipoViagem,Poltrona,"
                          "Viagem_Id,Plataforma,CodigoDescontoPAF_BPe,";
    const std::string lFim = "ValorTarifa,DescontoPercentual,Aliquota,Pedagio,TaxaEmbarque,Seguro,ValorTotal,"
                             "NomePassageiro,DocumentoPassageiro,TipoDeDocumento,CPFPassageiro,Fone,SAC,RazaoSocial";
    const std::string j = "SubTotal,Desconto,IndicadorTipoDesconto,Acrescimo,IndicadorTipoAcrescimo,Total,TipoEmissao,"
                          "ChaveAcesso,Numero_BPe,Serie_BPe,";
    struct Caso {
        const char* metodo;
        std::string colunas;
    };
    const std::vector<Caso> casos = {
        {"PAFBPe_A2", "Data,Descricao,Valor,ValorPago"},
        {"PAFBPe_D2", "NumeroDAV,DataEmissaoVoucher,DataEmissaoBPe,Valor,ClienteNome,ClienteCPF,ClienteDocumento,"
                      "ClienteTipoDocumento,SerieAberturaDAF,DataFechamentoDAF,SerieFechamentoDAF"},
        {"PAFBPe_D3", "NumeroDAV,DataEmissaoVoucher,DataEmissaoBPe,ChaveAcesso,Tarifa,TaxaEmb,Seguro,Pedagio,"
                      "ValorTotal,Aliquota,ClienteNome,ClienteDocumento,ClienteCPF,ClienteTipoDocumento,"
                      "SerieAberturaDAF,DataFechamentoDAF,SerieFechamentoDAF"},
        {"PAFBPe_F2", "PoderConcedente_CNPJ,CNPJ_Empresa,LocalCodigo,LinhaCodigo,LinhaDescricao,HoraPartida,"
                      "DataPartida,HoraSaida,DataSaida,TipoViagem"},
        {"PAFBPe_F3", "IdDAF,OrigemCodigo,DestinoCodigo,LocalCodigo,ValorTotal,LinhaCodigo,Categoria,Poltrona,nDIV,nCCE"},
        {"PAFBPe_F4", "CategoriaTotal,Categoria"},
        {"PAFBPe_J1", "DataEmissaoContingencia," + j + "CPFPassageiro"},
        {"PAFBPe_J2", "DataEmissaoContingencia,Tarifa,Seguro,Pedagio,TaxaEmb," + j + "CPF"},
        {"PAFBPe_L2", l + "DocumentoFiscalResponsavel," + lFim},
        {"PAFBPe_M2", l + lFim},
        {"PAFBPe_T2", "Data,TipoDocumento,Serie,NumeroInicial,NumeroFinal,IdDAF,CFOP,Aliquota,ValorContabil,"
                      "ValorIsentas,OutrosTributos"},
        {"W4", "OrigemRE,StatusRE,CRE,DAV,NumeroPreVenda,ValorTotalRE"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        auto r = Registro(c.metodo, 1);
        // The names are compared as one joined text, so a column that is missing, renamed or
        // merely moved fails the test.
        EXPECT_EQ(NomesDasColunas(*r), c.colunas);
        EXPECT_GT(r->RowCount(), 0u);
    }
    // The company is passed as "00071" here because this method does not fill it. The false asks
    // for the paid tickets, which leaves the voucher with fare zero out and gives a single row.
    auto cupom = PacoteDe(Chamar("CupomDeEmbarque", {"F711", 0, D(EncodeDate(2023, 1, 1)),
                                                     D(EncodeDate(2023, 1, 31)), false, "", "00071"}));
    EXPECT_EQ(NomesDasColunas(*cupom),
              "PoderConcedente,Empresa_CNPJ,Empresa_RazaoSocial,ChaveAcesso,Protocolo,DataHoraAutorizacao,"
              "DataHoraContingencia,CCE,DAV,DAF,Modalidade,Linha_Prefixo,Categoria,Linha_Codigo,Linha_Descricao,"
              "Codigo_Embarque,Embarque,Desembarque,Codigo_Destino,Codigo_Desembarque,UF_Origem,TipoServico,"
              "DataViagem,HoraViagem,DataSaida,HoraSaida,Serie,Numero,Passagem_Id,TipoViagem,Poltrona,Viagem_Id,"
              "Plataforma,TemDescontoPromocional,BilheteIdoso50,TipoBilhete,ValorDescontoPromocional,"
              "DescontoPercentual,Tarifa,Pedagio,TaxaEmbarque,Seguro,ValorTotal,ValorPago,NomePassageiro,NumeroCPF,"
              "NumeroRG,Fone,PlanoPagamento");
    ASSERT_EQ(cupom->RowCount(), 1u);
    // The lines are inserted without a description, so the expected text is put together from the
    // names of the origin and destination sections, joined by an equals sign.
    EXPECT_EQ(cupom->Value(0, "Linha_Descricao").AsString(), "Fiscal RS=Fiscal SC");
    EXPECT_EQ(cupom->Value(0, "Embarque").AsString(), "F711-Fiscal RS");
    auto cpf = PacoteDe(Chamar("VendasIdentificadasPorCNPJ_CPF", {"F711", a.cpf, 1, 2023, "00071"}));
    EXPECT_EQ(NomesDasColunas(*cpf), "Documento,DataInicial,DataFinal,ValorTotal");
    EXPECT_EQ(cpf->RowCount(), 1u);
}

// The demo month (db/seed/73_pafbpe.sql) fills every register of agency 7101: one row a
// day in A2 (authorised days 1 to 6 and 9 to 12), both listed free types in L2.
TEST_F(PAFBPeTest, DemoMonthFillsEveryRegister) {
    // These counts are tied to the seed script and have to change with it. The month lies in 2026,
    // so the 2023 tickets of the other tests cannot alter them.
    const std::vector<std::pair<const char*, size_t>> casos = {
        {"PAFBPe_A2", 10}, {"PAFBPe_D2", 2}, {"PAFBPe_D3", 7}, {"PAFBPe_F2", 1}, {"PAFBPe_F3", 1}, {"PAFBPe_F4", 1},
        {"PAFBPe_J1", 1}, {"PAFBPe_J2", 1}, {"PAFBPe_L2", 2}, {"PAFBPe_M2", 2}, {"PAFBPe_T2", 7}, {"W4", 1},
    };
    for (const auto& [metodo, linhas] : casos) {
        SCOPED_TRACE(metodo);
        auto r = PacoteDe(Chamar(metodo, {"7101", "7101", D(EncodeDate(2026, 10, 1)), D(EncodeDate(2026, 10, 31)), 0}));
        EXPECT_EQ(r->RowCount(), linhas);
    }
    auto cupons = PacoteDe(Chamar("CupomDeEmbarque", {"7101", 0, D(EncodeDate(2026, 10, 1)),
                                                      D(EncodeDate(2026, 10, 31)), false, "", "07101"}));
    EXPECT_EQ(cupons->RowCount(), 8u);  // the paid tickets: days 1 to 6, 11 and 12
    auto cpf = PacoteDe(Chamar("VendasIdentificadasPorCNPJ_CPF", {"7101", "73101000191", 10, 2026, "07101"}));
    ASSERT_EQ(cpf->RowCount(), 1u);
    // Two tickets of 56.5 each, added into one row for the document: 113.
    EXPECT_DOUBLE_EQ(cpf->Value(0, "ValorTotal").AsFloat(), 2 * 56.5);
}

// The registers zero-fill the company code the caller sends; the boarding coupons compare
// it as given. C1 is the ticket's issuing company, C2 its operating one.
TEST_F(PAFBPeTest, CompanyCodeIsZeroFilledInRegistersAndTakenAsGivenInBoardingCoupons) {
    // The three tickets are in contingency because J1 lists only those, and J1 is the register
    // here that shows the ticket number.
    Bpe b;
    b.data = "2023-02-07";
    b.contingencia = "'2023-02-07 08:00:00'";
    const auto cheio = Nova(b);
    b.codigo = b.empresa = "71";
    const auto curto = Nova(b);
    b.codigo = "00071";
    b.empresa = "00072";  // issued by 00071, operated by 00072
    const auto outra = Nova(b);

    struct Caso {
        const char* metodo;
        const char* empresa;
        std::vector<std::string> bilhetes;  // J1's Numero_BPe
    };
    // "71" and "0071" both become "00071" and match the operating company, so only the first
    // ticket appears. The ticket operated by 00072 answers to "72", although another company
    // issued it.
    for (const Caso& c : std::vector<Caso>{{"PAFBPe_J1", "71", {cheio.bilhete}},
                                           {"PAFBPe_J1", "0071", {cheio.bilhete}},
                                           {"PAFBPe_J1", "72", {outra.bilhete}}}) {
        SCOPED_TRACE(std::string(c.metodo) + " " + c.empresa);
        auto r = Registro(c.metodo, 2, c.empresa);
        std::vector<std::string> bilhetes;
        for (size_t i = 0; i < r->RowCount(); ++i) bilhetes.push_back(r->Value(i, "Numero_BPe").AsString());
        EXPECT_EQ(bilhetes, c.bilhetes);
    }
    // C1: the two tickets issued by 00071, not the one stored as "71".
    auto a2 = Registro("PAFBPe_A2", 2, "71");
    // Both tickets were sold on the same day and paid in cash, so A2 adds them into one row of 2 *
    // 56.5 = 113. A third ticket let in by mistake would show in the sum, not in the number of
    // rows.
    ASSERT_EQ(a2->RowCount(), 1u);
    EXPECT_DOUBLE_EQ(a2->Value(0, "Valor").AsFloat(), 2 * 56.5);

    auto cupom = [&](const char* empresa) {
        auto r = PacoteDe(Chamar("CupomDeEmbarque", {"F711", 0, D(EncodeDate(2023, 2, 1)), D(EncodeDate(2023, 2, 28)),
                                                     false, "", empresa}));
        std::vector<int64_t> ids;
        for (size_t i = 0; i < r->RowCount(); ++i) ids.push_back(r->Value(i, "Passagem_Id").AsInteger());
        return ids;
    };
    EXPECT_EQ(cupom("71"), std::vector<int64_t>{curto.passagem});
    // The boarding coupons go by the issuing company, so the ticket operated by 00072 is included.
    // The ids are compared as a list, which makes the order of the rows part of the expectation.
    EXPECT_EQ(cupom("00071"), (std::vector<int64_t>{cheio.passagem, outra.passagem}));
}

// F3 reports every issued ticket, the others only valid sales.
TEST_F(PAFBPeTest, UnconfirmedAndCancelledSalesReachOnlyF3) {
    Bpe b;
    // The three sales share the day but have a line each. F3 gives one row per line, so a sale
    // dropped by the register would show as a missing row instead of disappearing into a sum.
    b.data = "2023-03-02";
    b.linha = "'F7101'";
    const auto valida = Nova(b);
    b.confirmada = false;
    b.linha = "'F7102'";
    const auto pendente = Nova(b);
    b.confirmada = true;
    b.cancelada = true;
    b.linha = "'F7103'";
    const auto cancelada = Nova(b);
    for (const auto& f : {valida, pendente, cancelada}) {
        Documento("DAVPassagem", f.passagem, 31);
        Documento("CCEPassagem", f.passagem, 32);
    }
    auto f3 = Registro("PAFBPe_F3", 3);
    EXPECT_EQ(f3->RowCount(), 3u);  // one row per line
    EXPECT_EQ(f3->Value(0, "Categoria").AsString(), "05");
    EXPECT_EQ(f3->Value(0, "IdDAF").AsString(), "9999");

    auto f4 = Registro("PAFBPe_F4", 3);
    ASSERT_EQ(f4->RowCount(), 1u);
    // Just the valid sale is counted; the pending and the cancelled one have the same vehicle
    // category and would raise this to 3.
    EXPECT_EQ(f4->Value(0, "CategoriaTotal").AsInteger(), 1);
    EXPECT_EQ(f4->Value(0, "Categoria").AsString(), "05");
    auto t2 = Registro("PAFBPe_T2", 3);
    ASSERT_EQ(t2->RowCount(), 1u);
    // First and last number are the same because the range covers one ticket. Had either of the
    // other two been taken, one end of the range would be its number.
    EXPECT_EQ(t2->Value(0, "NumeroInicial").AsString(), valida.bilhete);
    EXPECT_EQ(t2->Value(0, "NumeroFinal").AsString(), valida.bilhete);
    EXPECT_DOUBLE_EQ(t2->Value(0, "ValorContabil").AsFloat(), 50);
    // The exempt part is what is charged besides the fare: boarding tax 5 plus insurance 1.5, with
    // no toll. The accounting value above is the fare alone.
    EXPECT_DOUBLE_EQ(t2->Value(0, "ValorIsentas").AsFloat(), 6.5);
    EXPECT_DOUBLE_EQ(t2->Value(0, "Aliquota").AsFloat(), 12);  // RS, the boarding agency's state
    EXPECT_EQ(Registro("PAFBPe_F2", 3)->RowCount(), 1u);
}

TEST_F(PAFBPeTest, W4TakesEveryAgencyOfTheCompanyButNotThisSystemsSales) {
    struct Caso {
        int32_t agencia;
        const char* agExt;
        const char* sistema;
        const char* situacao;
        const char* status;  // "" when left out
    };
    // The ticket state decides the status: E gives A, D gives D and N gives R. The last case
    // equals the third except for the system that sold it, so its absence can only come from
    // there.
    const std::vector<Caso> casos = {
        {kF711, "F711", "'WEB'", "E", "A"},
        {kF712, "F712", "'APP'", "D", "D"},  // another agency of the company
        {kF711, "F711", "'WEB'", "N", "R"},
        {kF711, "F711", "'VRK'", "N", ""},
    };
    std::map<int64_t, std::string> esperado;
    for (const Caso& c : casos) {
        Bpe b;
        b.data = "2023-04-04";
        b.agencia = c.agencia;
        b.agExt = c.agExt;
        b.sistema = c.sistema;
        b.situacao = c.situacao;
        const auto f = Nova(b);
        Documento("DAVPassagem", f.passagem, 41);
        Documento("CREPassagem", f.passagem, 42);
        // Keyed by the sale's id, which is what W4 returns as NumeroPreVenda. An empty status
        // means that the sale must not appear at all.
        if (*c.status) esperado[f.venda] = c.status;
    }
    // The call names agency F711 and still has to bring the sale of F712: in W4 the agency does
    // not narrow the result to its own sales.
    auto w4 = Registro("W4", 4, "71", "F711");
    std::map<int64_t, std::string> visto;
    for (size_t i = 0; i < w4->RowCount(); ++i)
        visto[w4->Value(i, "NumeroPreVenda").AsInteger()] = w4->Value(i, "StatusRE").AsString();
    EXPECT_EQ(visto, esperado);
}

TEST_F(PAFBPeTest, BoardingCouponsSplitFreeAndPaidTicketsFilterTheLineAndNameTheCategory) {
    Bpe b;
    b.data = "2023-05-03";
    b.linha = "'F7101'";
    const auto paga = Nova(b);  // RS to SC
    // The default payment of 56.5 stays on this sale, so it is the fare of zero that makes the
    // ticket free, not the lack of a payment.
    b.tarifa = 0;
    b.destino = "F713";
    const auto gratuita = Nova(b);  // within RS
    // The destination stays F713 from the ticket before, so this one is also within the state. Its
    // two payments add up to its total: 20 + 26.5 = 40 + 5 + 1.5.
    b.tarifa = 40;
    b.linha = "'F7102'";
    b.pagamentos = {{"Cartao", 20}, {"Dinheiro", 26.5}};
    const auto duasFormas = Nova(b);

    // An empty line means no filter by line. The flag chooses between free and paid tickets; there
    // is no call that returns both.
    auto cupom = [&](bool gratuito, const char* linha) {
        return PacoteDe(Chamar("CupomDeEmbarque", {"F711", 0, D(EncodeDate(2023, 5, 1)), D(EncodeDate(2023, 5, 31)),
                                                   gratuito, linha, "00071"}));
    };
    auto livres = cupom(true, "");
    ASSERT_EQ(livres->RowCount(), 1u);
    EXPECT_EQ(livres->Value(0, "Passagem_Id").AsInteger(), gratuita.passagem);
    EXPECT_EQ(livres->Value(0, "Categoria").AsString(), "Intermunicipal");

    auto pagas = cupom(false, "");
    ASSERT_EQ(pagas->RowCount(), 3u);  // one row per payment
    std::map<int64_t, int> linhas;
    for (size_t i = 0; i < pagas->RowCount(); ++i) {
        // The category follows the states of the two ends: F711 to F712 goes from RS to SC and is
        // interstate, F711 to F713 stays in RS. Rows are counted per ticket, as the one paid in
        // two ways comes twice.
        const int64_t id = pagas->Value(i, "Passagem_Id").AsInteger();
        ++linhas[id];
        EXPECT_EQ(pagas->Value(i, "Categoria").AsString(), id == paga.passagem ? "Interestadual" : "Intermunicipal");
        EXPECT_EQ(pagas->Value(i, "UF_Origem").AsString(), "RS");
    }
    EXPECT_EQ(linhas, (std::map<int64_t, int>{{paga.passagem, 1}, {duasFormas.passagem, 2}}));

    auto daLinha = cupom(false, "F7102");
    ASSERT_EQ(daLinha->RowCount(), 2u);
    std::set<std::string> planos;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(daLinha->Value(i, "Passagem_Id").AsInteger(), duasFormas.passagem);
        planos.insert(daLinha->Value(i, "PlanoPagamento").AsString());
    }
    EXPECT_EQ(planos, (std::set<std::string>{"Cartao", "Dinheiro"}));
    // The free ticket was sold on line F7101, so the two filters together leave nothing: they are
    // combined, not applied one or the other.
    EXPECT_EQ(cupom(true, "F7102")->RowCount(), 0u);
}

// A passenger identified by another document: J1 leaves the CPF empty, J2 one blank.
TEST_F(PAFBPeTest, ContingencyRegistersGiveTheCpfOnlyForCpfDocuments) {
    Bpe b;
    b.data = "2023-06-06";
    b.contingencia = "'2023-06-06 07:00:00'";
    b.orgExp = "RG";
    b.numDoc = "7654321";
    const auto rg = Nova(b);
    b.orgExp = "CPF";
    // The CPF is given only as the ticket's document, without a person record, so the registers
    // have to take it from there, and only when the document type says CPF.
    b.numDoc = "11122233344";
    const auto cpf = Nova(b);
    b.contingencia = "NULL";  // authorised on line: not a contingency ticket
    // Equal to the previous ticket but for the contingency. The two rows expected below show that
    // it stays out of both registers.
    Nova(b);

    for (const auto& [metodo, coluna, semCpf] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{"PAFBPe_J1", "CPFPassageiro", ""},
                                                                        {"PAFBPe_J2", "CPF", " "}}) {
        SCOPED_TRACE(metodo);
        auto r = Registro(metodo.c_str(), 6);
        ASSERT_EQ(r->RowCount(), 2u);
        // Gathered by ticket number because the order of the two rows is not part of what is
        // tested here.
        std::map<std::string, std::string> porBilhete;
        for (size_t i = 0; i < 2; ++i)
            porBilhete[r->Value(i, "Numero_BPe").AsString()] = r->Value(i, coluna).AsString();
        EXPECT_EQ(porBilhete[rg.bilhete], semCpf);
        EXPECT_EQ(porBilhete[cpf.bilhete], "11122233344");
    }
}

// A sale paid twice takes its first payment; a ticket linked to a main one (link 10) takes
// the payment of the main ticket's sale.
TEST_F(PAFBPeTest, A2TakesTheFirstPaymentAndTheMainTicketsForALinkedOne) {
    Bpe b;
    b.data = "2023-07-07";
    // The whole ticket value, 56.5, is expected under "Cartao", not the 30 paid by card: the
    // payment only gives the name of the row, and the amount comes from the ticket.
    b.pagamentos = {{"Cartao", 30}, {"Dinheiro", 26.5}};
    Nova(b);
    b.pagamentos = {{"Pix", 56.5}};
    const auto principal = Nova(b);
    b.pagamentos = {{"Dinheiro", 56.5}};
    const auto vinculada = Nova(b);
    // The linked sale has a cash payment of its own that must be ignored. Its 56.5 joins the main
    // ticket's under "Pix", making 113, and no "Dinheiro" row may appear although two sales hold
    // such a payment.
    db->ExecSQL("INSERT INTO VRK.PassagemVinculo (Passagem_Id_Vinculada, Passagem_Id_Principal, Tipo) VALUES (" +
                I(vinculada.passagem) + ", " + I(principal.passagem) + ", 10)");
    Limpeza.push_back("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada = " + I(vinculada.passagem));

    auto a2 = Registro("PAFBPe_A2", 7);
    // One entry per payment form is enough because all the sales fall on the same day; with
    // several days a later row would overwrite an earlier one of the same form.
    std::map<std::string, double> porForma;
    for (size_t i = 0; i < a2->RowCount(); ++i)
        porForma[a2->Value(i, "Descricao").AsString()] = a2->Value(i, "Valor").AsFloat();
    EXPECT_EQ(porForma, (std::map<std::string, double>{{"Cartao", 56.5}, {"Pix", 113}}));
}

// L2: the free voucher tickets of the listed types; M2 every voucher ticket.
TEST_F(PAFBPeTest, VoucherRegistersTakeTheirTicketsAndCodeTheDiscount) {
    struct Caso {
        const char* modelo;
        const char* situacao;
        double tarifa;
        const char* tipo;
        const char* destino;
        bool l2, m2;
        const char* desconto;   // CodigoDescontoPAF_BPe
        const char* categoria;  // CategoriaTransporte
    };
    // Fare zero gives discount code 01 for both ticket types tried; at fare 40 the type decides,
    // 10 giving 11 and 11 giving 06. Category 02 is the trip to SC and 03 the one within RS. The
    // last two cases each miss one condition, the model or the ticket state, and belong to neither
    // register.
    const std::vector<Caso> casos = {
        {"VOUCHER", "E", 0, "06", "F712", true, true, "01", "02"},
        {"VOUCHER", "E", 0, "01", "F713", false, true, "01", "03"},
        {"VOUCHER", "E", 40, "10", "F712", false, true, "11", "02"},
        {"VOUCHER", "E", 40, "11", "F712", false, true, "06", "02"},
        {"BPE", "E", 0, "06", "F712", false, false, "", ""},
        {"VOUCHER", "N", 0, "06", "F712", false, false, "", ""},
    };
    std::map<std::string, const Caso*> porBilhete;
    std::string responsavel;
    for (const Caso& c : casos) {
        Bpe b;
        b.data = "2023-08-08";
        b.modelo = c.modelo;
        b.situacao = c.situacao;
        b.tarifa = c.tarifa;
        b.tipoBilh = c.tipo;
        b.destino = c.destino;
        b.orgExp = "RG";
        const auto f = Nova(b);
        porBilhete[f.bilhete] = &c;
        // The address identifies the first case, the only one that L2 takes. The main ticket
        // created for it keeps the model BPE, so it adds no row to either register, although its
        // date falls in the same month.
        if (&c == &casos[0]) {
            // The fiscal document the free ticket hangs on (link 3).
            Bpe p;
            p.data = "2023-08-01";
            p.codigo = "00099";
            const auto principal = Nova(p);
            responsavel = principal.bilhete;
            db->ExecSQL("INSERT INTO VRK.PassagemVinculo (Passagem_Id_Vinculada, Passagem_Id_Principal, Tipo) "
                        "VALUES (" + I(f.passagem) + ", " + I(principal.passagem) + ", 3)");
            Limpeza.push_back("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada = " + I(f.passagem));
        }
    }
    // The ticket number is not a column of these registers: each row must match one case
    // by fare, discount code and category.
    for (const char* metodo : {"PAFBPe_L2", "PAFBPe_M2"}) {
        SCOPED_TRACE(metodo);
        const bool l2 = std::string(metodo) == "PAFBPe_L2";
        auto r = Registro(metodo, 8);
        size_t esperado = 0;
        // Each flag adds 0 or 1, which gives 1 row for L2 and 4 for M2.
        for (const Caso& c : casos) esperado += (l2 ? c.l2 : c.m2);
        ASSERT_EQ(r->RowCount(), esperado);
        for (size_t i = 0; i < r->RowCount(); ++i) {
            const double tarifa = r->Value(i, "ValorTarifa").AsFloat();
            const std::string desconto = r->Value(i, "CodigoDescontoPAF_BPe").AsString();
            bool achou = false;
            // All three values are needed to tell the cases apart: the two with fare zero share
            // the discount code and differ in category, the two with fare 40 the other way round.
            // Comparing the fares exactly is fine, since 0 and 40 have no rounding.
            for (const Caso& c : casos)
                if ((l2 ? c.l2 : c.m2) && c.tarifa == tarifa && desconto == c.desconto &&
                    r->Value(i, "CategoriaTransporte").AsString() == c.categoria)
                    achou = true;
            EXPECT_TRUE(achou) << "linha " << i << " tarifa " << tarifa << " desconto " << desconto;
            // The passengers carry an RG, so there is no CPF to show: L2 leaves the column empty
            // and M2 puts one blank in it.
            EXPECT_EQ(r->Value(i, "CPFPassageiro").AsString(), l2 ? "" : " ");
            EXPECT_FALSE(r->Value(i, "SAC").AsString().empty());
        }
        // L2 has a single row, so row 0 is the first case, and the document shown must be the
        // number of the main ticket, not its own.
        if (l2) EXPECT_EQ(r->Value(0, "DocumentoFiscalResponsavel").AsString(), responsavel);
    }
}

TEST_F(PAFBPeTest, SalesIdentifiedByCpfGroupTheMonthPerCpf) {
    // Drawn anew for each run, so no earlier sale shares these CPFs; the last digit keeps the two
    // apart.
    const std::string cpfA = NovoBilhete() + "1", cpfB = NovoBilhete() + "2";
    Bpe b;
    b.data = "2023-09-03";
    b.cpf = cpfA;
    Nova(b);
    b.data = "2023-09-20";
    // The payments stay at 56.5 while the fare drops to 30, so the expected 30 + 5 + 1.5 = 36.5
    // shows that the total comes from the ticket's values.
    b.tarifa = 30;
    Nova(b);
    b.cpf = cpfB;
    Nova(b);
    b.data = "2023-10-01";  // the next month
    b.cpf = cpfA;
    Nova(b);

    // Each row becomes one text, "first day|last day|total", filed under its CPF, so a single
    // comparison checks all three. An empty document asks for every CPF of the month.
    auto porCpf = [&](const std::string& documento, const std::string& empresa) {
        auto r = PacoteDe(Chamar("VendasIdentificadasPorCNPJ_CPF", {"F711", documento, 9, 2023, empresa}));
        std::map<std::string, std::string> m;
        for (size_t i = 0; i < r->RowCount(); ++i)
            m[r->Value(i, "Documento").AsString()] = r->Value(i, "DataInicial").AsString().substr(0, 10) + "|" +
                                                     r->Value(i, "DataFinal").AsString().substr(0, 10) + "|" +
                                                     std::to_string(r->Value(i, "ValorTotal").AsFloat());
        return m;
    };
    const auto todos = porCpf("", "00071");
    // The two September sales of the first CPF give 56.5 + 36.5 = 93, and the dates are those of
    // the earliest and latest sale. The sale of 1 October would change both the last day and the
    // total.
    EXPECT_EQ(todos.at(cpfA), "03/09/2023|20/09/2023|" + std::to_string(56.5 + 36.5));
    EXPECT_EQ(todos.count(cpfB), 1u);
    EXPECT_EQ(porCpf(cpfB, "00071").size(), 1u);
    EXPECT_TRUE(porCpf(cpfA, "71").empty());  // the company as given
    EXPECT_TRUE(porCpf(cpfA, "").empty());    // only an empty company code
    // Month 13 cannot form a period: the call has to answer with an error text, not with an empty
    // result.
    EXPECT_NE(Erro("VendasIdentificadasPorCNPJ_CPF", {"F711", "", 13, 2023, "00071"}), "");
}

}  // namespace
}  // namespace pafecftest::bpe
