// The filling of a sale ticket's BP-e document, in process on a client session against the
// private database. Each test prints a sale of its own (a copy of demo ticket 97001 of
// agency 9701, state AC) with the second version of the print data, and fills documents
// from that ticket packet with the fields a case changes: values, taxes and payments,
// the descriptive groups and the additional texts, checked on the model, in the issue body
// and in the day's issue log.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Substituicao.h"
#include "bpe/KaBPe.h"
#include "bpe/uBPeDocumentoVenda.h"
#include "bpe/uBPeLogEmissao.h"
#include "bpe/uSMBPe.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/rpc/Server.h"
#include "platform/rpc/Session.h"
#include "support/HostTestServer.h"
#include "support/TestDb.h"

namespace {

namespace json = boost::json;
using platform::Variant;

// The function-local static creates the folder on the first call and hands back the same path
// afterwards. SetUp calls this for that effect alone and drops the result.
const std::string& PastaInstanciaDocumento() {
    static const std::string pasta = velumar::test::CriarPastaInstancia("bpe_documento");
    return pasta;
}

using TAjustes = std::vector<std::pair<const char*, Variant>>;

// One row of the payment packet, written by Preencher into the columns of the same meaning. The
// amount is text with a decimal point, since Currency::FromPlainString parses it: "100.00",
// whereas the expected strings below use a decimal comma.
struct TPagamentoLinha {
    const char* forma;
    int forma_id;
    int bandeira;
    const char* autorizacao;
    const char* valor;
};

// The inputs of one call to Preencher. The tests fill it by position, for instance {{}, {}, true,
// false, false, chave, "111", 1}, so a member added anywhere but at the end silently shifts the
// values that follow. With the defaults a call is a first print of an ordinary ticket, with a
// payment packet that may be empty.
struct TChamada {
    TAjustes ajustes;
    std::vector<TPagamentoLinha> pagamentos;
    bool semPacotePagamento = false;
    bool eVoucher = false;
    bool eReimpressao = false;
    std::string chave{}, protocolo{};
    int32_t evento = 0;
};

// Joins the fare components in document order as type:value, so one comparison covers number,
// order and amounts. A fare of 80 with 2 of insurance reads "01:80,00;04:2,00", and a document
// without components gives "".
std::string Componentes(const TKaBPE& b) {
    std::string s;
    for (const auto& c : b.Valor.Componentes) s += (s.empty() ? "" : ";") + c.Tipo + ":" + FormatMoney(c.Valor);
    return s;
}
// Same form as Componentes, for the payments. An empty result means that the document has no
// payment at all, which the "13 sem pacote" case expects.
std::string Pagamentos(const TKaBPE& b) {
    std::string s;
    for (const auto& p : b.Pagamento) s += (s.empty() ? "" : ";") + p.Forma + ":" + FormatMoney(p.Valor);
    return s;
}

// Fixture that prints one real ticket through the client in SetUp and keeps the two packets it
// got. Preencher then builds a document from altered copies of them, calling the filling code
// directly instead of through a remote call, so a test can look at the model itself. The ticket is
// shared by the fills of one test, which matters where the filling stores something under its id.
class BPeDocumentoVendaTest : public velumar::test::ServidorModuloTest {
protected:
    BPeDocumentoVendaTest() : ServidorModuloTest("TSMVendas") {
        Operador.Seccionamento_Id = 97001;
        Operador.Seccionamento_Codigo = "9701";
    }
    void SetUp() override {
        PastaInstanciaDocumento();
        // The texts and settings the document reads are process-wide rows.
        trava = std::make_unique<velumar::test::TravaNomeada>("velumar_bpe_documento");
        // The base set-up runs with the lock already held, and the settings are written after it,
        // so two programs using this lock name cannot change the same rows at once.
        ServidorModuloTest::SetUp();
        for (const char* p : {"InformacoesAdicionaisVoucherBPe", "HabilitaPAFBPeUF", "PercentMultaRemarcacao",
                              "SiteEmpresa", "DadosContatoProconMT"})
            Parametros.Guardar(p);
        // Starting point for each test: no extra message, and AC, the state of the ticket, listed
        // for the PAF-BPe lines. AdditionalTexts replaces both values to reach the other outcomes.
        Parametros.Definir("InformacoesAdicionaisVoucherBPe", "");
        Parametros.Definir("HabilitaPAFBPeUF", "AC");

        // The seller and the user are the people of the demo data. User 3002 is also the one
        // Preencher puts in its session.
        venda = Inserir("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, "
                        "Pessoa_Id_Vendedor, Usuarios_Id) VALUES (1, 'Venda', 97001, '2026-12-01', '12:00:00', 3001, "
                        "3002)",
                        "VRK.Venda");
        // Copies the demo ticket column by column and changes the ticket number alone. The number
        // is a random value below 1e9 padded to ten characters, so 1234567 becomes "0001234567",
        // which keeps the copy apart from its model.
        passagem = Inserir(
            "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Linha, CodLin, Sentido, Saida, "
            "HorInic, Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Operador, TipoBilh, Tipo, "
            "SitBilh, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, NomePass, NumDoc, OrgExp, Venda, Hora, DataCaixa, Categ) "
            "SELECT Codigo, Empresa, Modelo, Serie, LPAD(FLOOR(RAND() * 1e9), 10, '0'), Linha, CodLin, Sentido, Saida, "
            "HorInic, Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Operador, TipoBilh, Tipo, "
            "SitBilh, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, NomePass, NumDoc, OrgExp, Venda, Hora, DataCaixa, Categ "
            "FROM DaROD.MSGPA50 WHERE Id = 97001",
            "DaROD.MSGPA50");
        const std::string id = std::to_string(passagem);
        Inserir("INSERT INTO VRK.VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" + std::to_string(venda) + ", " + id + ")",
                "VRK.VendaItemBPe");
        // This amount never reaches the expected values: Preencher empties the payment rows and
        // writes those of the case.
        Inserir("INSERT INTO VRK.VendaPagamento (Venda_Id, Tipo, Valor) VALUES (" + std::to_string(venda) +
                    ", 'Dinheiro', 90.00)",
                "VRK.VendaPagamento");
        // These rows are keyed by the ticket and are not inserted through Inserir, so their
        // removal has to be registered by hand. The additional texts stored by the filling are
        // among them.
        Limpeza.push_back("DELETE FROM VRK.BPeComplemento WHERE Passagem_Id = " + id);
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + id);

        // One print serves the whole test. The first output is the ticket data and the second the
        // payments, and both are kept as constant packets. A failed assertion here ends SetUp, and
        // the framework then skips the test body, so no case runs on a null packet.
        auto r = Pdv.Call("TSMVendas", "ImprimirVendaPassagemTEF_v2", {venda, 0, 1, json::array{}});
        ASSERT_TRUE(r.Result.as_bool()) << json::serialize(r.Out);
        dados = velumar::test::PacoteDe(r.Out.at(0));
        pagamento = velumar::test::PacoteDe(r.Out.at(1));
        ASSERT_TRUE(dados && pagamento);
        // Linha copies row 0 and ignores the rest, so a print with more rows would leave part of
        // the data untested.
        ASSERT_EQ(dados->RowCount(), 1u);
    }
    // The lock is released after the base class has finished, so another holder cannot begin while
    // this test is still tearing down.
    void TearDown() override {
        ServidorModuloTest::TearDown();
        trava.reset();
    }

    // Runs an insert and registers the removal of the new row. The id has to be read on the same
    // connection right after the insert, before another one replaces it. `tabela` must be the
    // table of the statement and must have an Id column, because the registered delete relies on
    // both.
    int32_t Inserir(const std::string& sql, const std::string& tabela) {
        db->ExecSQL(sql);
        const int32_t id = int32_t(db->LastInsertId());
        Limpeza.push_back("DELETE FROM " + tabela + " WHERE Id = " + std::to_string(id));
        return id;
    }

    // The print packet's row plus TipoBilheteIntransferivel, on a paid net fare of 100,00
    // from AC to another state, changed by the case.
    void Linha(platform::MemTable& t, const TAjustes& ajustes) {
        // The packet is rebuilt field by field because it needs a column that the print does not
        // deliver. The shared packet stays as it was for the next case.
        platform::DataPacket p;
        for (const auto& f : dados->Fields()) p.AddField(f);
        platform::PacketField intransferivel;
        intransferivel.Name = "TipoBilheteIntransferivel";
        intransferivel.Type = platform::FieldType::Integer;
        p.AddField(intransferivel);
        std::vector<Variant> linha(dados->Row(0).begin(), dados->Row(0).end());
        // The value of the added column goes last, just as its field was added last; a row must
        // line up with the field list.
        linha.push_back(Variant(int64_t(0)));
        p.AppendRow(std::move(linha));
        p.LoadIntoMemTable(t);
        t.First();
        // Values that hide whatever the demo ticket holds, so that an expected number follows from
        // this list and the case. MG as destination keeps the trip interstate, which avoids the
        // base reduction seen within AC. With a fare of 100 and ICMS at 12 the tax is 12,00.
        const TAjustes base{{"Desembarque_UF", Variant("MG")},     {"TipoBilhete", Variant("01")},
                            {"Tipo", Variant("1")},                {"Tarifa", Variant(100.0)},
                            {"TarifaReal", Variant(platform::Currency(100))},
                            {"TarifaTipo", Variant("Líquida")},    {"DescontoValor", Variant(platform::Currency())},
                            {"Desconto_Id", Variant::Null()},      {"Seguro", Variant(0.0)},
                            {"TaxaEmbarque", Variant(0.0)},        {"Adicional", Variant(0.0)},
                            {"Pedagio", Variant(platform::Currency())}, {"Balsa", Variant(platform::Currency())},
                            {"IntermediacaoValor", Variant(platform::Currency())},
                            {"ICMS", Variant(12.0)},               {"Outros", Variant(0.0)},
                            {"OutrosVlr", Variant(0.0)},           {"TipoCortesia", Variant("")},
                            {"IsentarGeral", Variant(false)},      {"ALP_Id", Variant(int64_t(0))},
                            {"BPeTipoCST_Codigo", Variant("00")},  {"BPeTipoCST_CodigoParcial", Variant("")}};
        t.Edit();
        // The base goes first and the case second, so a field named in both ends with the value of
        // the case.
        for (const auto* lista : {&base, &ajustes})
            for (const auto& [campo, valor] : *lista) t.FieldByName(campo).SetValue(valor);
        t.Post();
    }

    // Fills a document for the call; the log lines of the call go to `logLinhas` when given.
    std::unique_ptr<TKaBPE> Preencher(const TChamada& c, TDadosPassagemSubstituicao dadosSub = {}) {
        platform::MemTable t;
        Linha(t, c.ajustes);
        platform::MemTable pag;
        // Loading the printed packet supplies the columns, and emptying it drops the printed rows.
        // What remains is a table of the right shape that holds just the payments of the case, or
        // none.
        pagamento->LoadIntoMemTable(pag);
        pag.EmptyDataSet();
        for (const TPagamentoLinha& l : c.pagamentos) {
            pag.Append();
            pag.FieldByName("Forma").SetAsString(l.forma);
            pag.FieldByName("Forma_Id").SetAsInteger(l.forma_id);
            pag.FieldByName("Bandeira_Id").SetAsInteger(l.bandeira);
            pag.FieldByName("CodigoAutorizacao").SetAsString(l.autorizacao);
            pag.FieldByName("ValorPago").SetAsCurrency(platform::Currency::FromPlainString(l.valor));
            pag.Post();
        }
        TEmissaoBPe emissao;
        TSessao sessao;
        sessao.Usuario_Id = 3002;
        sessao.Usuario_Login = "admin";
        sessao.Seccionamento_Id = 97001;
        sessao.Seccionamento_Codigo = "9701";
        // A null payment table and an empty one are different inputs, and the cases cover both: an
        // ordinary sale pays "01:100,00" either way.
        TEntradaDocumentoBPe e(t, c.semPacotePagamento ? nullptr : &pag, emissao, dadosSub, sessao);
        e.eReimpressao = c.eReimpressao;
        e.AChaveAcesso = c.chave;
        e.AProtocolo = c.protocolo;
        e.ABPeTipoEvento = c.evento;
        e.eVoucher = c.eVoucher;
        e.AgenciaOK = true;

        auto bpe = std::make_unique<TKaBPE>();
        bpe->LimparDadosClasse();
        // Finds the server's own session of the connected client and opens a call scope on it, so
        // the module made next works inside that session as in a call from the client. The scope
        // must therefore exist before Create. It is also declared before the module, so it
        // outlives it when the function returns.
        auto s = Servidor->DSServer()->Sessions().Find(Pdv.SessionName());
        platform::rpc::CallScope escopo(s.get(), nullptr);
        auto modulo = platform::rpc::ServerModule::Create<TSMBPe>();
        // The login given here is the name that appears in the log lines, as " - admin: ".
        TLogEmissaoBPe log("admin");
        PreencherDocumentoBPeVenda(*modulo, e, *bpe, log);
        return bpe;
    }
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.IsEmpty()) return "<none>";
        return q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
    }

    std::unique_ptr<velumar::test::TravaNomeada> trava;
    int32_t venda = 0, passagem = 0;
    // Shared by the fills of a test and constant: Linha and Preencher load them into tables of
    // their own before changing anything.
    std::shared_ptr<const platform::DataPacket> dados, pagamento;
};

// One cash row of 100.00, used even where the ticket costs less. The document takes the amount
// from the value to be paid: the case with a fare of 90 expects "01:90,00" from this same row.
const std::vector<TPagamentoLinha> kDinheiro{{"Dinheiro", 0, 0, "", "100.00"}};

// The money side by ticket kind: discount type, totals, components, ICMS and the payments.
TEST_F(BPeDocumentoVendaTest, ValuesTaxesAndPayments) {
    using platform::Currency;
    // The case name, the call, and then what the document must hold. Initialised by position, with
    // the three groups of numbers in the order discount type, total/paid/discount, and base/ICMS.
    struct Caso {
        const char* nome;
        TChamada chamada;
        int tipoDesconto;
        double total, pago, desconto;
        std::string componentes, cst;
        double base, icms;
        std::string pagamentos;
    };
    const Currency c10(10), c100(100);
    // Some results worked out. A fare of 90 with a discount of 10 totals 100, pays 90, and is
    // taxed 90 x 12% = 10,80. The half fare of 40 is shown as 80; with 2 of insurance the total is
    // 82, the discount 40 and the payment 42. Within AC the base falls to 41,18, and 12% of it
    // rounds to 4,94. Two ordinary payments merge into one "99" of their sum, while ticket "13"
    // keeps its rows apart, even though 30, 20 and 1 exceed its total of 30.
    const std::vector<Caso> casos{
        {"01 líquida sem desconto", {{}, kDinheiro}, 0, 100, 100, 0, "01:100,00", "00", 100, 12, "01:100,00"},
        {"01 com desconto",
         {{{"Tarifa", Variant(90.0)}, {"DescontoValor", Variant(c10)}}, kDinheiro},
         1, 100, 90, 10, "01:100,00", "00", 90, 10.8, "01:90,00"},
        {"Cheia", {{{"Tarifa", Variant(90.0)}, {"DescontoValor", Variant(c10)}, {"TarifaTipo", Variant("Cheia")}},
                   kDinheiro},
         0, 90, 90, 0, "01:100,00", "00", 90, 10.8, "01:90,00"},
        {"22 com desconto cadastrado",
         {{{"TipoBilhete", Variant("22")}, {"Tarifa", Variant(50.0)}, {"Desconto_Id", Variant(int64_t(5))}},
          kDinheiro},
         99, 100, 50, 50, "01:100,00", "00", 50, 6, "01:50,00"},
        {"Terceiro",
         {{{"TipoBilhete", Variant("17")}, {"TipoCortesia", Variant("Terceiro")}, {"Tarifa", Variant(0.0)},
           {"Desconto_Id", Variant(int64_t(7))}},
          kDinheiro},
         99, 100, 0, 100, "01:100,00", "00", 0, 0, "01:0,00"},
        {"15 com desconto negativo",
         {{{"TipoBilhete", Variant("15")}, {"TarifaTipo", Variant("Cheia")}, {"DescontoValor", Variant(Currency(-3))}},
          kDinheiro},
         0, 100, 100, 0, "01:100,00", "00", 100, 12, "01:100,00"},
        {"meio benefício do idoso",
         {{{"TipoBilhete", Variant("11")}, {"Tarifa", Variant(40.0)}, {"Seguro", Variant(2.0)},
           {"BPeTipoCST_CodigoParcial", Variant("20")}},
          kDinheiro},
         2, 82, 42, 40, "01:80,00;04:2,00", "20", 40, 4.8, "01:42,00"},
        {"gratuidade total",
         {{{"TipoBilhete", Variant("16")}, {"Tarifa", Variant(0.0)}, {"TaxaEmbarque", Variant(5.0)},
           {"IntermediacaoValor", Variant(Currency(2))}},
          kDinheiro},
         8, 105, 5, 100, "01:100,00;03:5,00", "00", 0, 0, "01:5,00"},
        {"cortesia de funcionário com isenção geral",
         {{{"TipoBilhete", Variant("17")}, {"TipoCortesia", Variant("Funcionário")}, {"Tarifa", Variant(0.0)},
           {"IsentarGeral", Variant(true)}},
          kDinheiro},
         8, 100, 0, 100, "01:100,00", "00", 0, 0, "01:0,00"},
        {"redução da base no estado",
         {{{"Desembarque_UF", Variant("AC")}}, kDinheiro}, 0, 100, 100, 0, "01:100,00", "20", 41.18, 4.94,
         "01:100,00"},
        {"dois pagamentos",
         {{}, {{"Dinheiro", 0, 0, "", "50.00"}, {"Dinheiro", 0, 0, "", "50.00"}}},
         0, 100, 100, 0, "01:100,00", "00", 100, 12, "99:100,00"},
        {"ALP", {{{"ALP_Id", Variant(int64_t(1))}}, kDinheiro}, 0, 100, 100, 0, "01:100,00", "00", 100, 12,
         "99:100,00"},
        {"sem pacote de pagamento", {{}, {}, true}, 0, 100, 100, 0, "01:100,00", "00", 100, 12, "01:100,00"},
        {"pacote vazio", {{}, {}}, 0, 100, 100, 0, "01:100,00", "00", 100, 12, "01:100,00"},
        {"13 com pagamentos",
         {{{"TipoBilhete", Variant("13")}, {"Tarifa", Variant(30.0)}},
          {{"Dinheiro", 0, 0, "", "30.00"}, {"Cartão de crédito", 14, 2, "X", "20.00"}, {"Pix", 0, 0, "", "1.00"}}},
         99, 30, 30, 0, "01:30,00", "00", 0, 0, "01:30,00;03:20,00;99:1,00"},
        // Without a payment packet the "13" reads no rows, as with an empty one.
        {"13 sem pacote", {{{"TipoBilhete", Variant("13")}, {"Tarifa", Variant(30.0)}}, {}, true}, 99, 30, 30, 0,
         "01:30,00", "00", 0, 0, ""},
    };
    // A new document is filled for each case, so nothing carries over in the model. The trace puts
    // the case name in a failure message.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto b = Preencher(c.chamada);
        EXPECT_EQ(b->Valor.TipoDesconto, c.tipoDesconto);
        EXPECT_DOUBLE_EQ(b->Valor.Total, c.total);
        EXPECT_DOUBLE_EQ(b->Valor.Pago, c.pago);
        EXPECT_DOUBLE_EQ(b->Valor.Desconto, c.desconto);
        EXPECT_EQ(Componentes(*b), c.componentes);
        EXPECT_EQ(b->Impostos.CST, c.cst);
        // These comparisons leave no room for a cent: the document must hold values already
        // rounded to two decimals, such as 4.94 and not 4.9416.
        EXPECT_DOUBLE_EQ(b->Impostos.ICMS.ValorBaseDeCalculo, c.base);
        EXPECT_DOUBLE_EQ(b->Impostos.ICMS.Valor, c.icms);
        EXPECT_EQ(Pagamentos(*b), c.pagamentos);
    }
}

// Details of the money side: the reduction's percentage and flag, the stamp of a ticket
// "15", a card payment's data, the elderly texts, and the issue body that carries them.
TEST_F(BPeDocumentoVendaTest, ValueDetailsAndIssueBody) {
    const auto reduzido = Preencher({{{"Desembarque_UF", Variant("AC")}}, kDinheiro});
    EXPECT_TRUE(reduzido->ReducaoICMSRO);
    // The percentage is the part taken away: 100 less 58,82 leaves the base of 41,18 expected in
    // the table of values.
    EXPECT_DOUBLE_EQ(reduzido->Impostos.ICMS.PercentualReducaoBaseCalculo, 58.82);
    EXPECT_FALSE(Preencher({{}, kDinheiro})->ReducaoICMSRO);

    EXPECT_EQ(Preencher({{{"TipoBilhete", Variant("15")}}, kDinheiro})->Identificacao.PresencaComprador, 2);

    // The debit card row, with id 15, becomes form "04"; the credit card row of the earlier table,
    // with id 14, becomes "03".
    const auto cartao = Preencher({{}, {{"Cartão de débito", 15, 2, "AUT15", "100.00"}}});
    ASSERT_EQ(cartao->Pagamento.Count(), 1u);
    const TKaBPe_Pagamento& p = cartao->Pagamento[0];
    EXPECT_EQ(p.Forma, "04");
    EXPECT_EQ(p.Cartao.TipoIntegracao, 1);
    EXPECT_EQ(p.Cartao.CNPJ, cartao->Emitente.CNPJ);
    // Without this check the comparison above would also pass if the issuer and the card both had
    // an empty CNPJ.
    EXPECT_FALSE(p.Cartao.CNPJ.empty());
    EXPECT_EQ(p.Cartao.Bandeira, 2);
    EXPECT_EQ(p.Cartao.Autorizacao, "AUT15");
    EXPECT_DOUBLE_EQ(p.Cartao.Valor, 100.0);

    struct Idoso {
        TAjustes ajustes;
        const char* msg;
        const char* tipoMsg;
    };
    // The same ticket kind "11" gets a federal text on an interstate trip and a state text when
    // the trip ends in AC. Tipo "5" replaces the message and leaves the second text empty.
    for (const Idoso& i :
         {Idoso{{{"TipoBilhete", Variant("11")}}, "Bilhete de viagem do idoso", "FED-Idoso Lei 10.741"},
          Idoso{{{"TipoBilhete", Variant("11")}, {"Desembarque_UF", Variant("AC")}}, "Bilhete de viagem do idoso",
                "EST-Idoso Lei 1307"},
          Idoso{{{"TipoBilhete", Variant("11")}, {"Tipo", Variant("5")}}, "AÇÃO MELHOR IDADE", ""}}) {
        const auto b = Preencher({i.ajustes, kDinheiro});
        EXPECT_EQ(b->Valor.Msg, i.msg);
        EXPECT_EQ(b->Valor.TipoMsg, i.tipoMsg);
    }

    // A free child states the fare a child pays on the trip, priced by the fare module.
    const auto crianca = Preencher({{{"TipoBilhete", Variant("08")}, {"Categoria", Variant("97")}}, kDinheiro});
    EXPECT_EQ(crianca->Valor.TipoDesconto, 3);
    EXPECT_EQ(crianca->Valor.TipoMsg, "Criança Lei 2521");
    // The amount differs from the TarifaReal of 100 set by Linha, which shows that it was looked
    // up and not copied from the ticket.
    EXPECT_EQ(crianca->Valor.TarifaOriginal.ToPlainString(), "61");

    // Parsing first makes the test fail on a body that is not valid JSON. Serialising it again
    // gives compact text, so the searches below do not depend on spacing in the original.
    const json::value corpo = json::parse(cartao->GerarJSONEmissao());
    const std::string texto = json::serialize(corpo);
    EXPECT_NE(texto.find("\"forma\":\"04\""), std::string::npos) << texto;
    EXPECT_NE(texto.find("\"cst\":\"00\""), std::string::npos) << texto;
}

// The descriptive groups: passenger document kinds, delay flag, the configurable messages,
// a substitution key without event, a reprint's key and the boarding messages.
TEST_F(BPeDocumentoVendaTest, DescriptiveGroups) {
    struct Documento {
        const char* orgao;
        int tipo;
        const char* numero;
    };
    // The issuing body is compared with its case: "RG" gives type 1 and "rg" falls to type 5.
    // Punctuation goes from the number except for the passport, so "12.345.678-9" becomes
    // "123456789" while "AB-12.345" stays.
    for (const Documento& d : {Documento{"RG", 1, "123456789"}, Documento{"rg", 5, "123456789"},
                               Documento{"PASSAP", 3, "AB-12.345"}, Documento{"CNH", 4, "12345"}}) {
        SCOPED_TRACE(d.orgao);
        const std::string numero = d.tipo == 3 ? "AB-12.345" : (d.tipo == 4 ? "12.345" : "12.345.678-9");
        const auto b = Preencher({{{"Passageiro_OrgExpDocto", Variant(d.orgao)},
                                   {"Passageiro_NumeroDocto", Variant(numero)}},
                                  kDinheiro});
        EXPECT_EQ(b->Passagem.Passageiro.TipoDocumento, d.tipo);
        EXPECT_EQ(b->Passagem.Passageiro.NumeroDocumento, d.numero);
    }

    // The plain document, kept to the end of the test because the last check compares its boarding
    // message with those of the benefit tickets.
    const auto mesmaHora = Preencher({{}, kDinheiro});
    EXPECT_EQ(mesmaHora->Viagem.SujeitoAtraso, 0);
    EXPECT_EQ(mesmaHora->Identificacao.Modelo, "63");
    EXPECT_EQ(mesmaHora->Identificacao.TipoEmissao, 1);
    EXPECT_EQ(mesmaHora->Passagem.OrigemCodigoInstalacaoANTT, "11001");
    EXPECT_EQ(mesmaHora->TimeZone, -300);
    const auto depois = Preencher({{{"Embarque_ViagemHora", Variant(platform::EncodeTime(9, 30, 0))}}, kDinheiro});
    EXPECT_EQ(depois->Viagem.SujeitoAtraso, 1);
    EXPECT_EQ(Preencher({{}, kDinheiro, false, true})->Identificacao.TipoEmissao, 3);

    // A percentage of "0" leaves the rebooking message out altogether. Without a site the rights
    // text ends right after "Passageiros ", trailing space included; with one, the address and the
    // path of the guide follow.
    Parametros.Definir("PercentMultaRemarcacao", "0");
    Parametros.Definir("SiteEmpresa", "");
    const auto semSite = Preencher({{}, kDinheiro});
    EXPECT_EQ(semSite->Passagem.MensagemRemarcacao, "");
    EXPECT_TRUE(semSite->Passagem.MensagemDireitosDeveres.ends_with("Passageiros "));
    Parametros.Definir("PercentMultaRemarcacao", "10");
    Parametros.Definir("SiteEmpresa", "https://site.invalid");
    const auto comSite = Preencher({{}, kDinheiro});
    EXPECT_NE(comSite->Passagem.MensagemRemarcacao.find("cobrança de até 10% do valor"), std::string::npos);
    EXPECT_TRUE(comSite->Passagem.MensagemDireitosDeveres.ends_with("Passageiros https://site.invalid/guia-do-passageiro"));

    TChamada sub{{}, kDinheiro};
    sub.chave = "11261212345678000195630010000000011000000010";
    sub.protocolo = "111";
    // A key and protocol are copied to the document even without an event, but they do not make it
    // a substitution. The event number 1, set next, is what turns the flag on and changes the type
    // from 0 to 3.
    const auto semEvento = Preencher(sub);
    EXPECT_FALSE(semEvento->Substituicao.eSubstituicao);
    EXPECT_EQ(semEvento->Identificacao.TipoBPe, 0);
    EXPECT_EQ(semEvento->Substituicao.ChaveBilheteSubstituicao, sub.chave);
    EXPECT_EQ(semEvento->Substituicao.Protocolo, "111");
    sub.evento = 1;
    const auto comEvento = Preencher(sub);
    EXPECT_TRUE(comEvento->Substituicao.eSubstituicao);
    EXPECT_EQ(comEvento->Identificacao.TipoBPe, 3);
    EXPECT_EQ(Pagamentos(*comEvento), "01:100,00");
    // Without a payment packet a substitution is paid with "99", whereas an ordinary sale without
    // one gets "01".
    EXPECT_EQ(Preencher({{}, {}, true, false, false, sub.chave, "111", 1})->Pagamento[0].Forma, "99");

    TChamada reimpressao{{{"ChaveAcesso", Variant("11261212345678000195630010000000011000000010")},
                          {"Serie", Variant("  001")}, {"Bilhete", Variant("0000000001")}},
                         kDinheiro};
    // For a reprint the issue type follows the 35th digit of the 44-digit key: the first key has 1
    // there and the second 2. With 1 the document leaves its own key empty; with 2 it also takes
    // the series, "  001" read as "1".
    reimpressao.eReimpressao = true;
    const auto r1 = Preencher(reimpressao);
    EXPECT_EQ(r1->Identificacao.TipoEmissao, 1);
    EXPECT_EQ(r1->Identificacao.ChaveAcesso, "");
    EXPECT_EQ(r1->Resposta.Numero, 1);
    // Relies on ChaveAcesso being the first adjustment in the list above.
    reimpressao.ajustes[0].second = Variant("11261212345678000195630010000000012000000010");
    const auto r2 = Preencher(reimpressao);
    EXPECT_EQ(r2->Identificacao.TipoEmissao, 2);
    EXPECT_EQ(r2->Identificacao.Serie, "1");
    EXPECT_EQ(r2->Identificacao.ViaImpressao, 1);

    // (The child's fare comes from the fare module, which knows the category by its vehicle type.)
    for (const char* tipo : {"05", "06", "08", "09", "11", "17", "22"})
        EXPECT_TRUE(Preencher({{{"TipoBilhete", Variant(tipo)}, {"Categoria", Variant("97")}}, kDinheiro})
                        ->Passagem.MensagemEmbarque.ends_with("perda deste benefício"))
            << tipo;
    EXPECT_TRUE(mesmaHora->Passagem.MensagemEmbarque.ends_with("início da viagem do passageiro"));
}

// The texts for the taxpayer: composed once with the PAF-BPe lines of a listed state, stored,
// and read back unchanged; a voucher and an unlisted state get none of the tagged lines; an
// empty text is not stored.
TEST_F(BPeDocumentoVendaTest, AdditionalTexts) {
    const std::string id = std::to_string(passagem);
    const std::string armazenado =
        "SELECT InformacoesAdicionaisContribuinte FROM VRK.BPeComplemento WHERE Passagem_Id = " + id;

    // This case must come first: once a text has been stored for the ticket, later fills read it
    // back and the state list no longer matters.
    Parametros.Definir("HabilitaPAFBPeUF", "SP");
    EXPECT_EQ(Preencher({{}, kDinheiro})->InformacoesAdicionais.Contribuinte, "");
    EXPECT_EQ(Valor(armazenado), "<none>");

    // The setting may list several states; AC is found in second place. The voucher call still
    // gets an empty text, although its state is listed.
    Parametros.Definir("HabilitaPAFBPeUF", "MT AC");
    EXPECT_EQ(Preencher({{{"Modelo", Variant("   VOUCHER")}}, kDinheiro, false, true})->InformacoesAdicionais.Contribuinte,
              "");

    const auto primeiro = Preencher({{}, kDinheiro});
    // The lines are separated by CR LF, with none after the last. The hash comes from the
    // program's own constant, so the test follows it when it changes.
    const std::string esperado = std::string("#GPS-10.5,-63.25\r\n#MD5") + kPAFBPeMD5;
    EXPECT_EQ(primeiro->InformacoesAdicionais.Contribuinte, esperado);
    EXPECT_EQ(Valor(armazenado), esperado);

    // Later calls read the stored text back, whatever the settings say by then.
    Parametros.Definir("InformacoesAdicionaisVoucherBPe", "Outra mensagem");
    const auto segundo = Preencher({{}, kDinheiro});
    EXPECT_EQ(segundo->InformacoesAdicionais.Contribuinte, esperado);

    // Removes the stored text so that the next fill composes a new one with the current settings.
    db->ExecSQL("DELETE FROM VRK.BPeComplemento WHERE Passagem_Id = " + id);
    Parametros.Definir("InformacoesAdicionaisVoucherBPe", "Mensagem ao contribuinte");
    // The configured message comes first, then a blank line, then the tagged lines with the DAV
    // ahead of the others. The DAV number 15 is padded to ten digits in both the text and the
    // ticket group.
    const auto dav = Preencher({{{"NumeroDAV", Variant(int64_t(15))}}, kDinheiro});
    EXPECT_EQ(dav->InformacoesAdicionais.Contribuinte,
              std::string("Mensagem ao contribuinte\r\n\r\n#DAV0000000015\r\n#GPS-10.5,-63.25\r\n#MD5") + kPAFBPeMD5);
    EXPECT_EQ(dav->Passagem.NumeroDAV, "0000000015");

    // The file gathers the lines of the day, including those of other fills, so the checks ask
    // whether a line is present and not where or how often. The timing line is matched up to the
    // minutes, since its seconds vary.
    std::string log = velumar::test::LerArquivo(TLogEmissaoBPe::Arquivo());
    EXPECT_NE(log.find(" - admin: Grava informações adicionais..."), std::string::npos);
    EXPECT_NE(log.find(" - admin: Intermediação valor: 0,00"), std::string::npos);
    EXPECT_NE(log.find(" - admin: Tempo FKaBPe.Valor: 00:00:"), std::string::npos);
}

}  // namespace
