// Ticket and sale cancellations and the BP-e no-show over TCP against the private
// database and the fake BP-e service: what each path cancels with the ticket, the records
// and history it leaves, the events that reach the service (after the commit, or inside
// the no-show's transaction), refusals that leave nothing behind, and two terminals at once.
#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "platform/db/Query.h"
#include "support/FakeBPeService.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"
#include "sales/VendasTeste.h"

namespace {

namespace json = boost::json;
using vendastest::Digitos;
using vendastest::Id;
using velumar::test::CenarioBPe;
using velumar::test::FakeBPeService;

// The defaults describe operator 3002 at agency id 1, code "0001". The cancellation records
// expected further down, such as "3002|1|Motivo teste", come from these two ids. Tests pass 3001
// to get the refusal for a session that belongs to another user.
json::object Sessao(int32_t usuario = 3002) {
    return json::object{{"type", "uTipo.TSessao"},
                        {"fields", json::object{{"Usuario_Id", usuario},
                                                {"Seccionamento_Id", 1},
                                                {"Seccionamento_Codigo", "0001"},
                                                {"Seccionamento_Nome", "Agencia Teste"},
                                                {"Funcionario_CodigoSAT", "3002"},
                                                {"Funcionario_NomeUsual", "Operador Teste"}}}};
}

// A data packet as the point of sale sends it: string columns, one row per vector.
json::object Pacote(const std::vector<std::pair<std::string, std::string>>& campos,
                    const std::vector<std::vector<std::string>>& linhas) {
    // The packet is plain concatenation with no XML escaping, so a column name or value holding a
    // quote, an ampersand or an angle bracket would break it. Tests must pass simple text here.
    std::string x = "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    // A string column also gets a WIDTH; other types go without one. {"Id", "i4"} becomes <FIELD
    // attrname="Id" fieldtype="i4"/>.
    for (const auto& [nome, tipo] : campos)
        x += "<FIELD attrname=\"" + nome + "\" fieldtype=\"" + tipo + "\"" +
             (tipo == "string" ? " WIDTH=\"60\"" : "") + "/>";
    x += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (const auto& l : linhas) {
        x += "<ROW";
        // A cell takes its attribute name from the column at the same position. Column order and
        // cell order must therefore agree, and a row may not hold more cells than there are
        // columns, because campos[i] is not bounds-checked.
        for (size_t i = 0; i < l.size(); ++i) x += " " + campos[i].first + "=\"" + l[i] + "\"";
        x += "/>";
    }
    x += "</ROWDATA></DATAPACKET>";
    return json::object{{"packet", x}};
}

// Handle to an inserted ticket. It carries the row id for the members that cancel by id and the
// form identity for those that cancel by key, so one fixture row serves both kinds.
struct BilheteCancelamento {
    // Id of the row in DaROD.MSGPA50, the value that the other tables store as MSGPA50_Id or
    // Passagem_Id.
    int32_t Passagem = 0;
    int32_t Item = 0;  // VendaItemBPe, 0 when none
    // Kept as the terminal sends them, without padding. The row itself holds them padded, so a
    // lookup by these values has to pad or trim first.
    std::string Modelo, Serie, Numero;
};

// Fixture for the whole suite. The helpers insert tickets, sales and links straight into the
// database, the tests call the server over RPC, and the results are read back with SQL and from
// the fake service's request counters. Ids collected in passagens and vendas drive the clean-up,
// so a row inserted without the helpers needs its own entry in Limpeza.
class CancelamentoTest : public vendastest::VendasTest {
protected:
    void SetUp() override {
        // Taken before the first parameter is changed and kept in a member, so it is held for the
        // whole test, including TearDown.
        trava = std::make_unique<velumar::test::TravaNomeada>("velumar_bpe_parametros");
        // The service gets a database connection of its own, separate from the db member that the
        // tests use.
        servico = std::make_unique<FakeBPeService>(FakeBPeService::kTokenDemo, velumar::test::OpenTestDb());
        // Both hosts point at the fake service, so a request reaches it whichever environment
        // BPeTipoAmbiente selects.
        parametros.Definir("ApiBPeHostProducao", servico->BaseUrl());
        parametros.Definir("ApiBPeHostHomologacao", servico->BaseUrl());
        // The same token the service was built with, so the two sides agree on it.
        parametros.Definir("ApiBPeToken", FakeBPeService::kTokenDemo);
        // No window after boarding: every issued BP-e of these tests may be cancelled.
        parametros.Definir("DataEmbarqueParaCancelamentoBPe", "01/01/2020");
        // Called after the parameters are written, so that whatever the base class starts already
        // finds the fake service's address and token in the database.
        VendasTest::SetUp();
        // A fatal assertion in the base class only leaves that function, so without this check the
        // lines below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        ambiente = std::stoi(Valor("SELECT Valor FROM Parametro WHERE Nome = 'BPeTipoAmbiente'"));
        servico->TipoAmbiente(ambiente);
    }
    // Queues the deletes for all that the test inserted through the helpers, then hands over to
    // the base class. The statements must be in Limpeza before VendasTest::TearDown is called.
    void TearDown() override {
        // With no tickets the list would be " IN ()", which MySQL rejects as a syntax error.
        if (!passagens.empty()) {
            std::string ids;
            // Joins the ids with commas: 12 and 13 become "12,13", with no comma in front of the
            // first.
            for (int32_t p : passagens) ids += (ids.empty() ? "" : ",") + Id(p);
            const std::string em = " IN (" + ids + ")";
            // Order matters. History rows are found by joining to the ticket on its form identity,
            // and item statuses and insurance cancellations through their parent rows, so those go
            // first. The ticket row, on which the others depend, is deleted last.
            for (const std::string& sql : {
                     "DELETE h FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = "
                     "h.cMod AND p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id" + em,
                     "DELETE FROM KaPassagem.VendaItemStatus WHERE VendaItem_Id IN (SELECT Id FROM VendaItemBPe WHERE "
                     "MSGPA50_Id" + em + ") OR VendaItem_Id IN (SELECT Id FROM VendaItemECF WHERE MSGPA50_Id" + em + ")",
                     "DELETE FROM SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id IN (SELECT Id FROM "
                     "SeguroViagemPassagem WHERE Passagem_Id" + em + ")",
                     "DELETE FROM SeguroViagemPassagem WHERE Passagem_Id" + em,
                     "DELETE FROM PassagemCancelamento WHERE MSGPA50_Id" + em,
                     "DELETE FROM PassagemVinculo WHERE Passagem_Id_Principal" + em,
                     "DELETE FROM ExcessoBagagem WHERE Passagem_Id_Bilhete" + em,
                     "DELETE FROM BPeAgenteEvento WHERE MSGPA50_Id" + em,
                     "DELETE FROM PassagemEvento WHERE MSGPA50_Id" + em,
                     "DELETE FROM EmbarqueItem WHERE MSGPA50_Id" + em,
                     "DELETE FROM CupomDesconto WHERE Passagem_Id" + em,
                     "DELETE FROM VendaItemECF WHERE MSGPA50_Id" + em,
                     "DELETE FROM VendaItemBPe WHERE MSGPA50_Id" + em,
                     "DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id" + em,
                     "DELETE FROM DaROD.MSGPA50 WHERE Id" + em})
                Limpeza.push_back(sql);
        }
        // The sale's dependent tables are keyed by Venda_Id and the sale itself by Id, hence the
        // switch on the table name. Venda is last so that its rows outlive the ones pointing at
        // them.
        for (int32_t v : vendas)
            for (const char* t : {"VendaCancelamento", "VendaTransacaoCartao", "VendaPagamento", "VendaItem", "Venda"})
                Limpeza.push_back(std::string("DELETE FROM ") + t + (std::string(t) == "Venda" ? " WHERE Id = " :
                                                                                                " WHERE Venda_Id = ") +
                                  Id(v));
        VendasTest::TearDown();
        // Applies to every test of the fixture. The streamed text is evaluated only when the
        // expectation fails, so front() is never called on an empty list.
        EXPECT_TRUE(servico->Recusas().empty()) << servico->Recusas().front();
    }

    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.IsEmpty()) return "<none>";
        return q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
    }
    // The argument starts at FROM. COUNT(*) without grouping always yields one row with a number,
    // so std::stoi has something to parse.
    int Contar(const std::string& sql) { return std::stoi(Valor("SELECT COUNT(*) " + sql)); }
    // Meant for a single-row insert into a table with an auto-increment id. The id is read on the
    // same connection that inserted, so inserts by the server or other clients do not disturb it.
    int32_t Inserir(const std::string& sql) {
        db->ExecSQL(sql);
        return int32_t(db->LastInsertId());
    }

    // An open sale (Confirmada 0) without payments. Agency 1 is the one in Sessao, so the default
    // sale belongs to the operator; any other agency makes it someone else's.
    int32_t Venda(int32_t agencia = 1) {
        const int32_t v = Inserir("INSERT INTO Venda (Confirmada, Tipo, Seccionamento_Id, DataRegistro) VALUES (0, 1, " +
                                  Id(agencia) + ", CURDATE())");
        vendas.push_back(v);
        return v;
    }

    // A ticket of agency 0001; with `bpe` an issued BP-e of sale `venda` boarding in an
    // hour, as the BP-e service keeps it.
    BilheteCancelamento Passagem(bool bpe, int32_t venda = 0, const std::string& tipo = "01",
                                 const std::string& modelo = "", const std::string& extra = "") {
        BilheteCancelamento b;
        // An explicit model wins, then the BP-e form, then VOUCHER. Passing "BPE0001SP" with bpe
        // false therefore gives a ticket on a BP-e form that has no access key yet.
        b.Modelo = !modelo.empty() ? modelo : bpe ? "BPE0001SP" : "VOUCHER";
        b.Serie = "1";
        // Nine digits here, ten in the row: "123456789" is stored as "0123456789".
        b.Numero = Digitos(9);
        // The ticket starts valid (SitBilh 'N'), issued and boarding at 0001 for 0120, and leaves
        // tomorrow at 10:00. Model and series are padded on the left with spaces, so "VOUCHER" is
        // stored with three spaces before it.
        b.Passagem = Inserir(
            "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Agencia, CodAgExt, CodEmb, CodOrig, "
            "CodDes, CodLin, Sentido, Saida, HorInic, Viagem, HorPart, Poltrona, TipoBilh, SitBilh, NomePass) VALUES "
            "('00001', '00001', LPAD('" + b.Modelo + "', 10, ' '), LPAD('1', 5, ' '), LPAD('" + b.Numero +
            "', 10, '0'), '0001', '0001', '0001', '0001', '0120', '1000', '1', CURDATE() + INTERVAL 1 DAY, '10:00:00', "
            "DATE_FORMAT(CURDATE() + INTERVAL 1 DAY, '%d/%m/%Y'), '10:00:00', '" + Digitos(2) + "', '" + tipo +
            "', 'N', 'TESTE CANCELAMENTO')");
        // Noted straight after the insert, so TearDown still removes the ticket when one of the
        // following statements throws.
        passagens.push_back(b.Passagem);
        // The row must exist even without a person, because the free-pass tests later set
        // Pessoa_Id with an UPDATE, which would change nothing on a missing row.
        Inserir("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, Pessoa_Id) VALUES (" + Id(b.Passagem) + ", NULL)");
        // A raw SET list applied after the insert, so it overrides the defaults above, for example
        // "CodAgExt = '0120', Agencia = '0120'". It should not touch model, series or number,
        // since the returned handle would no longer match the row.
        if (!extra.empty()) db->ExecSQL("UPDATE DaROD.MSGPA50 SET " + extra + " WHERE Id = " + Id(b.Passagem));
        if (bpe) {
            // The key is 2 + 42 = 44 characters and the protocol 1 + 14 = 15. Both are written
            // twice, on the sale item and in the BPe tables, and the two copies must be equal for
            // the item and the service's record to meet.
            const std::string chave = "50" + Digitos(42), protocolo = "1" + Digitos(14);
            // With the default sale the item carries Venda_Id 0, which the tests use for "no
            // sale".
            b.Item = Inserir("INSERT INTO VendaItemBPe (Venda_Id, MSGPA50_Id, ChaveAcesso, Protocolo, Processado) "
                             "VALUES (" + Id(venda) + ", " + Id(b.Passagem) + ", '" + chave + "', '" + protocolo +
                             "', 1)");
            const int32_t c = Inserir("INSERT INTO BPe.ChaveAcesso (TipoAmbiente, Chave) VALUES (" + Id(ambiente) +
                                      ", '" + chave + "')");
            // Events, transaction and BP-e all point at the access key, so their deletes are
            // queued before the key's own. TearDown has no list for these tables, which is why
            // they are queued here.
            Limpeza.push_back("DELETE FROM BPe.Evento WHERE ChaveAcesso_Id = " + Id(c));
            Limpeza.push_back("DELETE FROM BPe.Transacao WHERE ChaveAcesso_Id = " + Id(c));
            Limpeza.push_back("DELETE FROM BPe.BPE WHERE ChaveAcesso_Id = " + Id(c));
            Limpeza.push_back("DELETE FROM BPe.ChaveAcesso WHERE Id = " + Id(c));
            Inserir("INSERT INTO BPe.Transacao (Protocolo, ChaveAcesso_Id) VALUES ('" + protocolo + "', " + Id(c) + ")");
            // Boarding is stored as local time at -03:00 with the offset beside it. On a server
            // running at +00:00 where it is 15:00, one hour ahead is 16:00, stored as 13:00.
            Inserir("INSERT INTO BPe.BPE (ChaveAcesso_Id, DataHoraEmbarque, FusoHorario) VALUES (" + Id(c) +
                    ", CONVERT_TZ(NOW() + INTERVAL 1 HOUR, @@global.time_zone, '-03:00'), '-03:00')");
            // The state of an item before cancellation. Tests look for a "canceled" row, so this
            // one cannot be mistaken for the result of the call.
            db->ExecSQL("INSERT INTO KaPassagem.VendaItemStatus (VendaItem_Tipo, VendaItem_Id, Status) VALUES "
                        "('VendaItemBPe', " + Id(b.Item) + ", 'confirmed')");
        }
        return b;
    }
    // The types used here are 2 for a child travelling with the ticket, 10 for a ticket issued
    // from a voucher and 11 for an insurance voucher. Direction matters: in type 10 the voucher is
    // the principal and the ticket the linked one.
    void Vinculo(int32_t principal, int32_t vinculada, int tipo) {
        db->ExecSQL("INSERT INTO PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES (" +
                    Id(principal) + ", " + Id(vinculada) + ", " + std::to_string(tipo) + ")");
    }
    // Marks a voucher as insurance. A cancellation is then expected to add a row to
    // SeguroViagemPassagemCancelamento for the id returned here.
    int32_t Seguro(int32_t voucher) {
        return Inserir("INSERT INTO SeguroViagemPassagem (Passagem_Id) VALUES (" + Id(voucher) + ")");
    }
    // State of the ticket: 'N' valid, 'C' cancelled, 'D' refunded.
    std::string Sit(int32_t p) { return Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + Id(p)); }
    // Counts a ticket's history blocks. History has no ticket id, so the join goes through company
    // code, model, series and number, all compared in their padded form. The optional text is
    // matched as a prefix with LIKE, so a percent sign or underscore in it would act as a
    // wildcard.
    int Blocos(int32_t p, const std::string& operacao = "") {
        return Contar("FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = h.cMod AND "
                      "p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id = " + Id(p) +
                      (operacao.empty() ? "" : " AND h.mOp LIKE '" + operacao + "%'"));
    }
    std::string UltimoBloco(int32_t p) {
        return Valor("SELECT h.mOp FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = "
                     "h.cMod AND p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id = " + Id(p) +
                     " ORDER BY h.cOrdem DESC LIMIT 1");
    }
    std::string Registro(int32_t p) {
        return Valor("SELECT CONCAT(Usuario_Id, '|', Agencia_Id, '|', Obs) FROM PassagemCancelamento WHERE "
                     "MSGPA50_Id = " + Id(p));
    }
    // Looks at BP-e items only. A ticket created without a BP-e has Item 0, so the count means
    // nothing for it.
    int Status(const BilheteCancelamento& b, const char* status) {
        return Contar("FROM KaPassagem.VendaItemStatus WHERE VendaItem_Tipo = 'VendaItemBPe' AND VendaItem_Id = " +
                      Id(b.Item) + " AND Status = '" + status + "'");
    }
    // The error text of a call ("" when it returned).
    std::string Falha(velumar::test::RpcClient& c, const std::string& metodo, json::array args) {
        // Only the server's error reply is turned into text; a broken connection or another
        // exception passes through and fails the test. An empty result says that the call
        // returned, not that it returned true, so tests that care about the value check it
        // separately.
        try {
            c.Call(Classe, metodo, std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }
    // Same, on the fixture's own connection. Tests with two terminals use the other overload,
    // since each thread needs its own client.
    std::string Falha(const std::string& metodo, json::array args) { return Falha(Pdv, metodo, std::move(args)); }
    // The reason "Desistência" is what the tests later expect in the cancellation record of every
    // ticket that goes along.
    json::array Confirmar(int32_t p) {
        return json::array{p, Sessao(), "", "", "Desistência", 0, 0};
    }

    // Members are destroyed in reverse order: the service first, then parametros, and this one
    // last. It has to stay declared above parametros so that it outlives it.
    std::unique_ptr<velumar::test::TravaNomeada> trava;
    velumar::test::ParametrosRestaurados parametros;
    std::unique_ptr<FakeBPeService> servico;
    // Replaced in SetUp by the environment configured in the database; Passagem writes it beside
    // each access key.
    int ambiente = 1;
    // Ids that TearDown deletes together with the rows depending on them.
    std::vector<int32_t> passagens;
    std::vector<int32_t> vendas;
};

// ---- By form identity ---------------------------------------------------------------------

// The three members on one fixture each: ticket, child, the voucher it was issued for, a
// discount, a coupon and its form at two companies.
TEST_F(CancelamentoTest, ByKeyMembersCancelWhatTheirSwitchesSay) {
    // One run per method. The flags say which side effects are expected of it, so the same fixture
    // proves both that an effect happens and that it is absent.
    struct Caso {
        const char* metodo;
        bool voucher;   // the type-10 principal cancelled, item status written
        bool impresso;  // the form cancelled
        const char* legenda;
    };
    // The texts are compared exactly, including the space before the line break in the first one,
    // which the other two do not have.
    const std::vector<Caso> casos = {
        {"CancelarPassagemIndividual_V2", true, true, "Cancelamento de passagem individual \r\n"},
        {"CancelarPassagemIndividual", false, true, "Cancelamento de passagem\r\n"},
        {"CancelarPassagemECFEmAberto", false, false, "Cancelamento de passagem\r\n"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        // A form model of its own: no other test's stock shares it.
        const BilheteCancelamento x = Passagem(true, 0, "01", "CX" + Digitos(7));
        // Child and voucher carry no BP-e, so neither could account for a request to the service.
        const BilheteCancelamento filho = Passagem(false);
        const BilheteCancelamento voucher = Passagem(false);
        Vinculo(x.Passagem, filho.Passagem, 2);
        // The ticket is the linked side here and the principal in the link to the child, so
        // cancelling it has to follow links in both directions.
        Vinculo(voucher.Passagem, x.Passagem, 10);
        const int32_t desconto = Inserir("INSERT INTO DaROD.Desconto (Agencia) VALUES ('0001')");
        // The discount item names the ticket by its form, not by its id, with the number padded to
        // ten digits as in the ticket row.
        db->ExecSQL("INSERT INTO DaROD.DescontoItem (Desconto_Id, Empresa, Modelo, Serie, Bilhete, Tipo) VALUES (" +
                    Id(desconto) + ", '00001', '" + x.Modelo + "', '1', LPAD('" + x.Numero + "', 10, '0'), 'Promo')");
        db->ExecSQL("INSERT INTO CupomDesconto (Cupom, Passagem_Id) VALUES ('T" + Digitos(8) + "', " +
                    Id(x.Passagem) + ")");
        // Forms of the ticket's model, series and number at company 00001 and at another.
        const int32_t modelo = Inserir("INSERT INTO ModeloImpresso (Codigo) VALUES ('" + x.Modelo + "')");
        const int32_t serie = Inserir("INSERT INTO SerieImpresso (Codigo) VALUES ('1')");
        Limpeza.push_back("DELETE FROM ModeloImpresso WHERE Id = " + Id(modelo));
        Limpeza.push_back("DELETE FROM SerieImpresso WHERE Id = " + Id(serie));
        std::vector<int32_t> formas;
        // Both forms have the same model, series and number and differ only in the company of
        // their product. formas[0] belongs to 00001 and formas[1] to 00002, so a lookup that
        // ignores the company would cancel both.
        for (const char* pessoa : {"2201", "2202"}) {  // the demo companies 00001 and 00002
            const int32_t produto = Inserir(std::string("INSERT INTO Produto (Codigo, Pessoa_Id_Empresa) VALUES ('TC', ") +
                                            pessoa + ")");
            Limpeza.push_back("DELETE FROM ProdutoIndividual WHERE Produto_Id = " + Id(produto));
            Limpeza.push_back("DELETE FROM ProdutoImpresso WHERE Produto_Id = " + Id(produto));
            Limpeza.push_back("DELETE FROM Produto WHERE Id = " + Id(produto));
            db->ExecSQL("INSERT INTO ProdutoImpresso (Produto_Id, ModeloImpresso_Id, SerieImpresso_Id) VALUES (" +
                        Id(produto) + ", " + Id(modelo) + ", " + Id(serie) + ")");
            formas.push_back(Inserir("INSERT INTO ProdutoIndividual (Produto_Id, Numero) VALUES (" + Id(produto) +
                                     ", " + x.Numero + ")"));
        }

        // The three methods share these six arguments; V2 takes two more, and the voucher flag,
        // true for V2 alone, decides whether they are added.
        json::array args{"00001", x.Modelo, x.Serie, x.Numero, Sessao(), "Motivo teste"};
        if (c.voucher) args.insert(args.end(), {0, 0});
        EXPECT_EQ(Falha(c.metodo, args), "");
        EXPECT_EQ(Sit(x.Passagem), "C");
        EXPECT_EQ(Sit(filho.Passagem), "C");
        // Only V2 goes up to the voucher the ticket was issued for; the others must leave it
        // valid.
        EXPECT_EQ(Sit(voucher.Passagem), c.voucher ? "C" : "N");
        EXPECT_EQ(Registro(x.Passagem), "3002|1|Motivo teste");
        EXPECT_EQ(Registro(filho.Passagem), "3002|1|Motivo teste");
        EXPECT_NE(UltimoBloco(x.Passagem).find(std::string("Operação.....: ") + c.legenda), std::string::npos)
            << UltimoBloco(x.Passagem);
        EXPECT_EQ(Blocos(filho.Passagem), 1);
        // The voucher's block names the ticket whose cancellation took it along, which is how the
        // history explains a voucher nobody cancelled directly.
        if (c.voucher) {
            EXPECT_NE(UltimoBloco(voucher.Passagem).find("\r\nPassagem Id  : " + Id(x.Passagem) + "\r\n"),
                      std::string::npos);
        }
        EXPECT_EQ(Status(x, "canceled"), c.voucher ? 1 : 0);
        // The discount's item is still there: cancelling by form key leaves it alone.
        EXPECT_EQ(Contar("FROM DaROD.DescontoItem WHERE Desconto_Id = " + Id(desconto)), 1);
        Limpeza.push_back("DELETE FROM DaROD.DescontoItem WHERE Desconto_Id = " + Id(desconto));
        Limpeza.push_back("DELETE FROM DaROD.Desconto WHERE Id = " + Id(desconto));
        // Adding 0 makes the database return a number, so the flag reads as "1" or "0" whatever
        // the column type.
        EXPECT_EQ(Valor("SELECT Cancelado + 0 FROM ProdutoIndividual WHERE Id = " + Id(formas[0])), c.impresso ? "1" : "0");
        EXPECT_EQ(Valor("SELECT Cancelado + 0 FROM ProdutoIndividual WHERE Id = " + Id(formas[1])), "0");
        // The ticket has an issued BP-e, yet these members send no event for it. The total is zero
        // for the whole test, so it holds in each of the three rounds.
        EXPECT_EQ(servico->Requests().size(), 0u);

        // Again: the ticket is cancelled already, so nothing more is written (its record
        // keeps the first reason, its history one block).
        const int blocos = Blocos(x.Passagem);
        // A different reason on purpose: if the second call rewrote the record, "Outra vez" would
        // show up in it.
        json::array outra{"00001", x.Modelo, x.Serie, x.Numero, Sessao(), "Outra vez"};
        if (c.voucher) outra.insert(outra.end(), {0, 0});
        // The prefix and the reason are joined without a space in the server's text, so the
        // expectation spells it the same way.
        EXPECT_EQ(Falha(c.metodo, outra), "Erro ao cancelar passagemPassagem cancelada ou devolvida.");
        EXPECT_EQ(Status(x, "canceled"), c.voucher ? 1 : 0);
        EXPECT_EQ(Registro(x.Passagem), "3002|1|Motivo teste");
        EXPECT_EQ(Blocos(x.Passagem), blocos);
    }
}

// Every cancellation path takes a ticket only from a state that may be cancelled: a refunded
// ("D") or cancelled ("C") one is refused with nothing written (no status, history block,
// record, linked ticket or event), while a valid one beside it is cancelled, also when
// another agency issued it (a cancellation at another agency, recorded with both).
TEST_F(CancelamentoTest, CancelledOrRefundedTicketsAreNotCancelledAgain) {
    // One row per cancellation method, with the way it names the ticket and its own wording of the
    // same refusal.
    struct Caso {
        const char* metodo;
        bool porChave;  // named by form key, else by id
        bool bpe;
        std::string erro;
    };
    const std::string chave = "Erro ao cancelar passagemPassagem cancelada ou devolvida.";
    const std::vector<Caso> casos = {
        {"CancelarPassagemIndividual_V2", true, false, chave},
        {"CancelarPassagemIndividual", true, false, chave},
        {"CancelarPassagemECFEmAberto", true, false, chave},
        {"ConfirmarCancelamentoDePassagem", false, true, "Erro ao cancelar passagem: Passagem cancelada ou devolvida."},
        {"BPe_EventoCancelamento_V2", false, true, "Erro ao cancelar passagem BP-ePassagem cancelada ou devolvida."},
        {"BPe_EventoCancelamento", false, true, "Erro ao cancelar passagem BP-ePassagem cancelada ou devolvida."},
        {"CancelamentoECFZemlor", false, false, "Erro ao cancelar ECF fiscal: Passagem cancelada ou devolvida."},
    };
    // Gives each method its argument list. The ones by key take the form and a reason; the ones by
    // id differ in length, and CancelamentoECFZemlor takes the sale first, here 0, and the session
    // last.
    auto argumentos = [&](const Caso& c, const BilheteCancelamento& b) {
        if (c.porChave) {
            json::array a{"00001", b.Modelo, b.Serie, b.Numero, Sessao(), "Motivo teste"};
            if (std::string(c.metodo) == "CancelarPassagemIndividual_V2") a.insert(a.end(), {0, 0});
            return a;
        }
        if (std::string(c.metodo) == "CancelamentoECFZemlor") return json::array{0, b.Passagem, 0, Sessao()};
        if (std::string(c.metodo) == "BPe_EventoCancelamento") return json::array{b.Passagem, Sessao(), "", "", "Motivo teste"};
        return json::array{b.Passagem, Sessao(), "", "", "Motivo teste", 0, 0};
    };
    for (const Caso& c : casos) {
        for (const char* situacao : {"D", "C"}) {
            SCOPED_TRACE(std::string(c.metodo) + " " + situacao);
            // A ticket named by key gets a model of its own, so the form key finds this row and no
            // other. One named by id can use the normal BP-e form.
            const BilheteCancelamento x = Passagem(c.bpe, 0, "01", c.bpe ? "" : "RC" + Digitos(7));
            const BilheteCancelamento filho = Passagem(false);
            Vinculo(x.Passagem, filho.Passagem, 2);
            db->ExecSQL(std::string("UPDATE DaROD.MSGPA50 SET SitBilh = '") + situacao + "' WHERE Id = " + Id(x.Passagem));
            // Only the cancelled case has an earlier record, made by user 3001 at agency 2. The
            // refunded case starts with none, so the comparison further down also proves that none
            // is created.
            if (std::string(situacao) == "C")
                db->ExecSQL("INSERT INTO PassagemCancelamento (MSGPA50_Id, Usuario_Id, Agencia_Id, Obs) VALUES (" +
                            Id(x.Passagem) + ", 3001, 2, 'Primeiro')");
            // Taken before the call and compared afterwards, so "unchanged" covers both the
            // existing record and the missing one.
            const std::string registro = Registro(x.Passagem);
            const std::string erro = Falha(c.metodo, argumentos(c, x));
            // An id already cancelled answers the BP-e confirmation as done, writing nothing.
            if (std::string(c.metodo) == "ConfirmarCancelamentoDePassagem" && std::string(situacao) == "C")
                EXPECT_EQ(erro, "");
            else
                EXPECT_EQ(erro, c.erro);
            EXPECT_EQ(Sit(x.Passagem), situacao);
            // The child is still valid, so the refusal comes before the linked tickets are
            // cancelled, or undoes them.
            EXPECT_EQ(Sit(filho.Passagem), "N");
            EXPECT_EQ(Registro(x.Passagem), registro);
            EXPECT_EQ(Registro(filho.Passagem), "<none>");
            // Both tickets started without history, so a sum of zero means neither got a block.
            EXPECT_EQ(Blocos(x.Passagem) + Blocos(filho.Passagem), 0);
            if (c.bpe) EXPECT_EQ(Status(x, "canceled"), 0);
        }
        SCOPED_TRACE(std::string(c.metodo) + " N");
        // The control case: same method, same arguments, but a valid ticket of agency 0120
        // cancelled by the operator of 0001. Without it the refusals above could pass on a method
        // that refuses everything.
        const BilheteCancelamento valida =
            Passagem(c.bpe, 0, "01", c.bpe ? "" : "RC" + Digitos(7), "CodAgExt = '0120', Agencia = '0120'");
        EXPECT_EQ(Falha(c.metodo, argumentos(c, valida)), "");
        EXPECT_EQ(Sit(valida.Passagem), "C");
    }
}

// A sale is cancelled whole only at its own agency: another agency's sale, or one that
// records no agency, is refused with its ticket left valid and no cancellation row, while the
// operator's own sale beside them is cancelled.
TEST_F(CancelamentoTest, SaleCancellationsKeepToTheOperatorsSale) {
    const std::string recusa = "Operação recusada: a venda pertence a outro seccionamento.";
    // The sale's cancellation object. Date and time travel in two fields, and the time sits on
    // 1899-12-30, day zero of Delphi's TDateTime, so only the clock part counts.
    auto pdv = [](int32_t venda) {
        return json::array{json::object{{"type", "uTipo.TVendaCancelamento"},
                                        {"fields", json::object{{"FDataOperacao", "2030-09-16T00:00:00"},
                                                                {"FObs", "F6"},
                                                                {"FVenda_Id", venda},
                                                                {"FHoraOperacao", "1899-12-30T10:15:00"},
                                                                {"FUsuario_Id", 3002}}}}};
    };
    for (const char* metodo : {"CancelarVendaPDV", "CancelamentoPassagensViaTEF"}) {
        // 2 is another agency, 0 stands for a sale that records no agency, and 1 is the operator's
        // own.
        for (const int agencia : {2, 0, 1}) {
            SCOPED_TRACE(std::string(metodo) + " agência " + std::to_string(agencia));
            const int32_t venda = Venda(agencia == 0 ? 1 : agencia);
            // Venda always writes an agency, so the "none" case is made by clearing the column
            // afterwards.
            if (agencia == 0) db->ExecSQL("UPDATE Venda SET Seccionamento_Id = NULL WHERE Id = " + Id(venda));
            const BilheteCancelamento b = Passagem(false);
            // The item has no access key, so the ticket belongs to the sale without an issued
            // BP-e.
            db->ExecSQL("INSERT INTO VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" + Id(venda) + ", " + Id(b.Passagem) + ")");
            const std::string erro = std::string(metodo) == "CancelarVendaPDV"
                                         ? Falha(metodo, pdv(venda))
                                         : Falha(metodo, {venda, Sessao()});
            // The text is the same for both methods, and a missing agency is refused like a
            // foreign one instead of being taken for the operator's.
            EXPECT_EQ(erro, agencia == 1 ? "" : recusa);
            EXPECT_EQ(Sit(b.Passagem), agencia == 1 ? "C" : "N");
            if (agencia != 1) {
                EXPECT_EQ(Contar("FROM VendaCancelamento WHERE Venda_Id = " + Id(venda)), 0);
                EXPECT_EQ(Blocos(b.Passagem), 0);
            }
            Limpeza.push_back("DELETE FROM VendaItemBPe WHERE Venda_Id = " + Id(venda));
        }
    }
}

// Three kinds of refusal: a form that does not exist, a session of another user, and an unknown
// ticket id. After each kind the database is checked for leftovers.
TEST_F(CancelamentoTest, RefusalsWriteNothing) {
    const BilheteCancelamento x = Passagem(true);
    EXPECT_EQ(Falha("CancelarPassagemIndividual_V2", {"00001", x.Modelo, x.Serie, "999999999", Sessao(), "m", 0, 0}),
              "Erro ao cancelar passagemPassagem não encontrada no sistema.");
    // The form is valid here and only the session differs, so the refusal is about the user and
    // comes before anything is written on the ticket.
    EXPECT_EQ(Falha("CancelarPassagemIndividual_V2", {"00001", x.Modelo, x.Serie, x.Numero, Sessao(3001), "m", 0, 0}),
              "Operação recusada: a sessão pertence a outro usuário.");
    EXPECT_EQ(Sit(x.Passagem), "N");
    EXPECT_EQ(Blocos(x.Passagem), 0);
    EXPECT_EQ(Registro(x.Passagem), "<none>");
    // An unknown ticket leaves no record of it behind.
    const int32_t nenhuma = 999999999;
    // The methods by id put the id they did not find into the message.
    EXPECT_EQ(Falha("BPe_EventoCancelamento_V2", {nenhuma, Sessao(), "", "", "m", 0, 0}),
              "Erro ao cancelar passagem BP-ePassagem não encontrada para cancelamento: 999999999");
    EXPECT_EQ(Falha("BPe_EventoCancelamento", {nenhuma, Sessao(), "", "", "m"}),
              "Erro ao cancelar passagem BP-ePassagem não encontrada para cancelamento: 999999999");
    EXPECT_EQ(Falha("CancelamentoECFZemlor", {0, nenhuma, 0, Sessao()}),
              "Erro ao cancelar ECF fiscal: Passagem não encontrada para cancelamento: 999999999");
    // A cancellation record keyed by an id that has no ticket would show up here.
    EXPECT_EQ(Registro(nenhuma), "<none>");
}

// An unissued BP-e (no key) is cancelled; an issued one is left to its events.
TEST_F(CancelamentoTest, ReservationOfAnUnissuedBPe) {
    const BilheteCancelamento emitido = Passagem(true);
    const BilheteCancelamento reserva = Passagem(false, 0, "01", "BPE0001SP");
    // An item without ChaveAcesso or Protocolo is what makes this a reservation: the form is a
    // BP-e one, but nothing has been issued.
    db->ExecSQL("INSERT INTO VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (0, " + Id(reserva.Passagem) + ")");
    EXPECT_FALSE(Chamar("CancelarPassagemReservaBPe", {"1", emitido.Modelo, emitido.Serie, emitido.Numero}).as_bool());
    EXPECT_TRUE(Chamar("CancelarPassagemReservaBPe", {"1", reserva.Modelo, reserva.Serie, reserva.Numero}).as_bool());
    // An unknown form also answers true. The result alone therefore does not prove a cancellation,
    // and the ticket states below have to be checked as well.
    EXPECT_TRUE(Chamar("CancelarPassagemReservaBPe", {"1", "NENHUM", "1", "1"}).as_bool());
    EXPECT_EQ(Sit(emitido.Passagem), "N");
    EXPECT_EQ(Sit(reserva.Passagem), "C");
}

TEST_F(CancelamentoTest, ReservationEntryMustBeThePrincipals) {
    const BilheteCancelamento r = Passagem(false);
    // Builds the history entry sent with the call, with the agency code as the part under test.
    auto historico = [&](const char* agencia) {
        return json::object{{"type", "uClassHistoricoPassagem.THistoricoPassagem"},
                            {"fields", json::object{{"Passagem_Id", r.Passagem},
                                                    {"Operacao", "Contestação ALP"},
                                                    {"Seccionamento_Codigo", agencia},
                                                    {"Usuario_CodigoSAT", ""}}}};
    };
    // The entry claims agency 0120 while the operator works at 0001. Only the fact of an error is
    // checked, not its wording, and the ticket must stay valid.
    EXPECT_NE(Falha("CancelarReserva", {r.Passagem, historico("0120")}), "");
    EXPECT_EQ(Sit(r.Passagem), "N");
}

// ---- BP-e cancellations ----------------------------------------------------------------

// The ticket with its child (and the child's insurance voucher), baggage, its own insurance
// voucher and the voucher it was issued for: all cancelled, each insurance record once, a
// record each, events for the BP-e tickets only; again: nothing.
TEST_F(CancelamentoTest, ConfirmTakesEverythingAlongOnce) {
    // Builds a small graph around ticket X: a child below it, an insurance voucher on each of the
    // two, excess baggage, and the voucher X was issued for above it. One confirmation of X has to
    // reach all of them.
    const int32_t venda = Venda();
    const BilheteCancelamento x = Passagem(true, venda);
    const BilheteCancelamento filho = Passagem(true, venda);
    const BilheteCancelamento seguroFilho = Passagem(false, 0, "27");
    const BilheteCancelamento seguroX = Passagem(false, 0, "27");
    const BilheteCancelamento bagagem = Passagem(false);
    const BilheteCancelamento voucher = Passagem(false);
    Vinculo(x.Passagem, filho.Passagem, 2);
    Vinculo(filho.Passagem, seguroFilho.Passagem, 11);
    Vinculo(x.Passagem, seguroX.Passagem, 11);
    Vinculo(voucher.Passagem, x.Passagem, 10);
    Vinculo(voucher.Passagem, x.Passagem, 10);  // a repeated link: still one block
    // Baggage is tied through its own table and not through PassagemVinculo, so following the
    // links alone would miss it.
    db->ExecSQL("INSERT INTO ExcessoBagagem (Passagem_Id_Bilhete, Passagem_Id_Excesso) VALUES (" + Id(x.Passagem) +
                ", " + Id(bagagem.Passagem) + ")");
    const int32_t s1 = Seguro(seguroFilho.Passagem), s2 = Seguro(seguroX.Passagem);
    // The BP-e chain: baggage of the voucher above it goes too, and a loop ends.
    Vinculo(x.Passagem, voucher.Passagem, 10);
    // A discount coupon's items: the ticket's goes, another sale's ticket's stays.
    const BilheteCancelamento outro = Passagem(false);
    // The coupon belongs to the other ticket, but it gets an item for each of the two, so the
    // cancellation has to select items by ticket and not by coupon.
    const int32_t cupom = Inserir("INSERT INTO CupomDesconto (Cupom, Passagem_Id) VALUES ('T" + Digitos(8) + "', " +
                                  Id(outro.Passagem) + ")");
    // The items point at a coupon that TearDown deletes through its ticket, so their delete is
    // queued with Primeiro instead of push_back.
    Limpeza.Primeiro("DELETE FROM CupomDescontoItem WHERE CupomDesconto_Id = " + Id(cupom));
    for (int32_t p : {x.Passagem, outro.Passagem})
        db->ExecSQL("INSERT INTO CupomDescontoItem (CupomDesconto_Id, MSGPA50_Id, Valor) VALUES (" + Id(cupom) + ", " +
                    Id(p) + ", 1)");

    // Another cashier holds the other ticket's coupon and coupon item: the cancellation neither
    // waits for them nor touches them.
    velumar::test::RpcReply r;
    // Holds row locks on the other ticket's coupon and item while the cancellation runs. A
    // cancellation that locked the coupon row, or every item of the coupon, would have to wait
    // here.
    EXPECT_EQ(ComOutroBloqueio("SELECT C.Id FROM CupomDesconto C JOIN CupomDescontoItem I ON I.CupomDesconto_Id = "
                                   "C.Id WHERE C.Passagem_Id = " + Id(outro.Passagem) + " AND I.MSGPA50_Id = " +
                                   Id(outro.Passagem) + " FOR UPDATE",
                               [&] {
                                   // The reply is kept outside the lambda, so its value is
                                   // examined after the lock scenario has ended.
                                   r = ChamarTudo("ConfirmarCancelamentoDePassagem", Confirmar(x.Passagem));
                                   return std::string();
                               }),
              "");
    // One id in the concatenated list: the item of X is gone and the other ticket's is still
    // there.
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(MSGPA50_Id) FROM CupomDescontoItem WHERE CupomDesconto_Id = " + Id(cupom)),
              Id(outro.Passagem));
    EXPECT_TRUE(r.Result.as_bool());
    ASSERT_EQ(r.Out.size(), 2u);
    EXPECT_FALSE(r.Out[0].as_string().empty());
    for (const BilheteCancelamento* b : {&x, &filho, &seguroFilho, &seguroX, &bagagem, &voucher})
        EXPECT_EQ(Sit(b->Passagem), "C");
    // Two insurance records and two rows, so neither was cancelled twice although the link loop
    // offers more than one way to reach them.
    EXPECT_EQ(Contar("FROM SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id IN (" + Id(s1) + "," +
                     Id(s2) + ")"),
              2);
    for (const BilheteCancelamento* b : {&x, &filho, &voucher}) EXPECT_EQ(Registro(b->Passagem), "3002|1|Desistência");
    // The voucher is linked to X twice, which must not give it two blocks.
    EXPECT_EQ(Blocos(voucher.Passagem, "Operação.....: Cancelamento de passagem vínculo individual"), 1);
    const std::string bloco = UltimoBloco(filho.Passagem);
    // rfind with position 0 can match only at the start of the text, so a result of 0 means
    // "begins with". The same idiom is used in the later tests.
    EXPECT_EQ(bloco.rfind("Operação.....: Cancelamento de passagem individual \r\nData e hora..: ", 0), 0u) << bloco;
    EXPECT_NE(bloco.find("\r\nSec. Origem..: 0001 - "), std::string::npos) << bloco;
    EXPECT_EQ(Status(x, "canceled"), 1);
    EXPECT_EQ(servico->Contar("cancelar"), 2u);  // X and the child

    const int blocos = Blocos(x.Passagem);
    // Repeating the confirmation is answered with true, but neither the history nor the number of
    // events may grow.
    EXPECT_TRUE(ChamarTudo("ConfirmarCancelamentoDePassagem", Confirmar(x.Passagem)).Result.as_bool());
    EXPECT_EQ(Blocos(x.Passagem), blocos);
    EXPECT_EQ(servico->Contar("cancelar"), 2u);
    EXPECT_EQ(Falha("ConfirmarCancelamentoDePassagem", Confirmar(999999999)),
              "Erro ao cancelar passagem: Passagem não encontrada para cancelamento: 999999999");
}

// A disabled passenger's free pass with two companions, one a VOUCHER: both cancelled and
// recorded, only the BP-e companion's event sent.
TEST_F(CancelamentoTest, FreePassCompanionsGoWithTheTicket) {
    // One person serves as both beneficiary and institution of the pass; the test needs the rows
    // to exist, not to differ.
    const int32_t pessoa = Inserir("INSERT INTO Pessoa (Nome) VALUES ('Passe teste cancelamento')");
    Limpeza.push_back("DELETE FROM Pessoa WHERE Id = " + Id(pessoa));
    const int32_t passe = Inserir("INSERT INTO PessoaPasse (Numero, Tipo, Confirmado, Pessoa_Id_Beneficiario, "
                                  "Pessoa_Id_Instituicao, ObrigatorioAcompanhante) VALUES ('PT" + Digitos(8) +
                                  "', 'Passe Livre', 1, " + Id(pessoa) + ", " + Id(pessoa) + ", 1)");
    Limpeza.push_back("DELETE FROM PessoaPassePassagem WHERE PessoaPasse_Id = " + Id(passe));
    Limpeza.push_back("DELETE FROM PessoaPasse WHERE Id = " + Id(passe));
    // Category and landing point are the same for the three tickets, and the other trip columns
    // come from the same defaults, so they all belong to one journey.
    const std::string viagem = "Categ = '01', Desemb = '0120'";
    const BilheteCancelamento x = Passagem(true, 0, "06", "", viagem);
    const BilheteCancelamento voucher = Passagem(false, 0, "06", "", viagem);
    const BilheteCancelamento bpe = Passagem(true, 0, "06", "", viagem);
    // Only X names the pass holder. The other two hang on the pass through PessoaPassePassagem
    // alone, which makes them the companions.
    db->ExecSQL("UPDATE DaROD.MSGPA50Complemento SET Pessoa_Id = " + Id(pessoa) + " WHERE MSGPA50_Id = " +
                Id(x.Passagem));
    for (const BilheteCancelamento* b : {&x, &voucher, &bpe})
        db->ExecSQL("INSERT INTO PessoaPassePassagem (PessoaPasse_Id, MSGPA50_Id) VALUES (" + Id(passe) + ", " +
                    Id(b->Passagem) + ")");
    EXPECT_TRUE(ChamarTudo("ConfirmarCancelamentoDePassagem", Confirmar(x.Passagem)).Result.as_bool());
    // Each companion gets its own record with the operator's reason, just like the ticket that was
    // named in the call.
    for (const BilheteCancelamento* b : {&x, &voucher, &bpe}) {
        EXPECT_EQ(Sit(b->Passagem), "C");
        EXPECT_EQ(Registro(b->Passagem), "3002|1|Desistência");
    }
    EXPECT_EQ(servico->Contar("cancelar"), 2u);  // the ticket and the BP-e companion
}

// The no-show of the same pass frees the companions' seats too; the VOUCHER companion has
// no BP-e event.
TEST_F(CancelamentoTest, NoShowFreesTheCompanionsSeats) {
    const int32_t pessoa = Inserir("INSERT INTO Pessoa (Nome) VALUES ('Passe teste nao embarque')");
    Limpeza.push_back("DELETE FROM Pessoa WHERE Id = " + Id(pessoa));
    const int32_t passe = Inserir("INSERT INTO PessoaPasse (Numero, Tipo, Confirmado, Pessoa_Id_Beneficiario, "
                                  "Pessoa_Id_Instituicao, ObrigatorioAcompanhante) VALUES ('PN" + Digitos(8) +
                                  "', 'Passe Livre', 1, " + Id(pessoa) + ", " + Id(pessoa) + ", 1)");
    Limpeza.push_back("DELETE FROM PessoaPassePassagem WHERE PessoaPasse_Id = " + Id(passe));
    Limpeza.push_back("DELETE FROM PessoaPasse WHERE Id = " + Id(passe));
    // Date and time are taken from the same instant, so the pair stays right across midnight: at
    // 01:00 on the 10th it gives the 9th and 23:00. Two hours ago lies well inside the 24-hour
    // limit of the no-show.
    const std::string viagem = "Categ = '01', Desemb = '0120', Viagem = DATE_FORMAT(NOW() - INTERVAL 2 HOUR, "
                               "'%d/%m/%Y'), HorPart = TIME(NOW() - INTERVAL 2 HOUR)";
    const BilheteCancelamento x = Passagem(true, 0, "06", "", viagem);
    const BilheteCancelamento voucher = Passagem(false, 0, "06", "", viagem);
    const BilheteCancelamento bpe = Passagem(true, 0, "06", "", viagem);
    db->ExecSQL("UPDATE DaROD.MSGPA50Complemento SET Pessoa_Id = " + Id(pessoa) + " WHERE MSGPA50_Id = " +
                Id(x.Passagem));
    for (const BilheteCancelamento* b : {&x, &voucher, &bpe})
        db->ExecSQL("INSERT INTO PessoaPassePassagem (PessoaPasse_Id, MSGPA50_Id) VALUES (" + Id(passe) + ", " +
                    Id(b->Passagem) + ")");
    EXPECT_EQ(Falha("BPe_EventoNaoEmbarque", {x.Passagem, Sessao()}), "");
    for (const BilheteCancelamento* b : {&x, &voucher, &bpe}) {
        // A no-show empties the seat but does not cancel: the ticket stays 'N'.
        EXPECT_EQ(Valor("SELECT Poltrona FROM DaROD.MSGPA50 WHERE Id = " + Id(b->Passagem)), "<null>");
        EXPECT_EQ(Sit(b->Passagem), "N");
    }
    // An event may have been sent already or may be waiting in BPeAgenteEvento, so the two are
    // added. The expected 2 are X and the BP-e companion.
    EXPECT_EQ(servico->Contar("nao-embarcou") +
                  size_t(Contar("FROM BPeAgenteEvento WHERE MSGPA50_Id IN (" + Id(x.Passagem) + ", " +
                                Id(bpe.Passagem) + ")")),
              2u);
}

// A refusing service: the later events are still sent, the first failure reaches the
// caller, the cancellation stays.
TEST_F(CancelamentoTest, FailedEventDoesNotStopTheOthers) {
    // Ticket and child both have an issued BP-e, so a single call has two events to send.
    const BilheteCancelamento x = Passagem(true);
    const BilheteCancelamento filho = Passagem(true);
    Vinculo(x.Passagem, filho.Passagem, 2);
    servico->Cenario("cancelar", CenarioBPe::Erro500);
    servico->Cenario("nao-embarcou", CenarioBPe::Erro500);
    // The caller sees an error although the cancellation is already committed, so an error from
    // this method does not mean that the ticket is still valid.
    EXPECT_NE(Falha("ConfirmarCancelamentoDePassagem", Confirmar(x.Passagem)), "");
    // Both requests arrived: the failure of the first did not stop the second.
    EXPECT_EQ(servico->Contar("cancelar"), 2u);
    EXPECT_EQ(Sit(x.Passagem), "C");
    EXPECT_EQ(Sit(filho.Passagem), "C");

    const BilheteCancelamento y = Passagem(true);
    // The older member behaves alike. Its message starts with its own prefix, and ticket and
    // record stay cancelled after the service's failure.
    const std::string e = Falha("BPe_EventoCancelamento", {y.Passagem, Sessao(), "", "", "m"});
    EXPECT_EQ(e.rfind("Erro ao cancelar passagem BP-e", 0), 0u) << e;
    EXPECT_EQ(Sit(y.Passagem), "C");
    EXPECT_EQ(Registro(y.Passagem), "3002|1|m");
}

// Two terminals cancel one ticket at once: one block, one event; the other answers true.
TEST_F(CancelamentoTest, TwoTerminalsCancelOnce) {
    const BilheteCancelamento x = Passagem(true);
    // Each terminal needs a connection of its own, since the two calls have to overlap.
    velumar::test::RpcClient outro;
    Conectar(outro);
    // Both threads may count an error, hence the atomic.
    std::atomic<int> erros{0};
    // Catches everything, because an exception that leaves a std::thread function ends the whole
    // test program. A false result counts as an error as well.
    auto cancelar = [&](velumar::test::RpcClient& c) {
        try {
            if (!c.Call(Classe, "ConfirmarCancelamentoDePassagem", Confirmar(x.Passagem)).Result.as_bool()) ++erros;
        } catch (...) {
            ++erros;
        }
    };
    std::thread a([&] { cancelar(Pdv); });
    std::thread b([&] { cancelar(outro); });
    // Both calls must be over before the counters and tables are read.
    a.join();
    b.join();
    EXPECT_EQ(erros, 0);
    // One block, one event and one status row, although both terminals got true: the second finds
    // the ticket cancelled and writes nothing.
    EXPECT_EQ(Blocos(x.Passagem), 1);
    EXPECT_EQ(servico->Contar("cancelar"), 1u);
    EXPECT_EQ(Status(x, "canceled"), 1);
}

// The card-programme "Devolução" of the sale's cash: once per sale, NULL sale for none.
TEST_F(CancelamentoTest, SecondMemberRefundsTheCardProgrammeOncePerSale) {
    // A new agency with its own card account, so that the rows found by account can only come from
    // this test.
    const int32_t agencia = Inserir("INSERT INTO Seccionamento (Codigo, Nome) VALUES ('" +
                                    dados->Codigo("K").substr(0, 8) + "', 'Agencia cartao')");
    Limpeza.push_back("DELETE FROM Seccionamento WHERE Id = " + Id(agencia));
    const int32_t conta = Inserir("INSERT INTO SeccionamentoCartaoKaCard (Seccionamento_Id, Ativo) VALUES (" +
                                  Id(agencia) + ", 1)");
    Limpeza.push_back("DELETE FROM SeccionamentoCartaoKaCard WHERE Id = " + Id(conta));
    // Deletes by account because one of the rows has no sale, and TearDown, which goes by
    // Venda_Id, would not reach it.
    Limpeza.push_back("DELETE FROM VendaTransacaoCartao WHERE SeccionamentoCartaoKaCard_Id = " + Id(conta));
    // Read back from the table, so the tickets use the code exactly as it was stored.
    const std::string codigo = Valor("SELECT Codigo FROM Seccionamento WHERE Id = " + Id(agencia));
    const int32_t venda = Venda();
    const BilheteCancelamento a = Passagem(true, venda, "01", "", "CodAgExt = '" + codigo + "'");
    const BilheteCancelamento b = Passagem(true, venda, "01", "", "CodAgExt = '" + codigo + "'");
    // Same agency but sale 0, for the refund that has no sale to name.
    const BilheteCancelamento semVenda = Passagem(true, 0, "01", "", "CodAgExt = '" + codigo + "'");
    // Two tickets of one sale, cancelled one after the other with the sale id as sixth argument.
    // Both succeed, but only the first may write the refund.
    for (const BilheteCancelamento* p : {&a, &b})
        EXPECT_EQ(Falha("BPe_EventoCancelamento_V2", {p->Passagem, Sessao(), "", "", "m", venda, 0}), "");
    // A second row would appear after a comma. The amount is 0 because the sale was created
    // without payments.
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(CONCAT(Tipo, '|', Valor)) FROM VendaTransacaoCartao WHERE Venda_Id = " +
                    Id(venda)),
              "Devolução|0.0000");
    EXPECT_EQ(Falha("BPe_EventoCancelamento_V2", {semVenda.Passagem, Sessao(), "", "", "m", 0, 0}), "");
    // Sale 0 is stored as NULL, so this row can be found only through the account.
    EXPECT_EQ(Contar("FROM VendaTransacaoCartao WHERE Venda_Id IS NULL AND SeccionamentoCartaoKaCard_Id = " +
                     Id(conta)),
              1);
    // The origin in the history is the agency that issued the ticket, not the operator's 0001.
    EXPECT_NE(UltimoBloco(a.Passagem).find("Sec. Origem..: " + codigo + " - Agencia cartao"), std::string::npos);
    EXPECT_EQ(servico->Contar("cancelar"), 3u);

    // Two terminals, two tickets of one sale at once: still one row.
    const int32_t outraVenda = Venda();
    const BilheteCancelamento c = Passagem(true, outraVenda, "01", "", "CodAgExt = '" + codigo + "'");
    const BilheteCancelamento d = Passagem(true, outraVenda, "01", "", "CodAgExt = '" + codigo + "'");
    velumar::test::RpcClient outro;
    Conectar(outro);
    std::string e1, e2;
    // Each thread has its own client and writes its own string, so no lock is needed; the strings
    // are read after both joins.
    std::thread t1([&] { e1 = Falha(Pdv, "BPe_EventoCancelamento_V2", {c.Passagem, Sessao(), "", "", "m", outraVenda, 0}); });
    std::thread t2([&] { e2 = Falha(outro, "BPe_EventoCancelamento_V2", {d.Passagem, Sessao(), "", "", "m", outraVenda, 0}); });
    t1.join();
    t2.join();
    // Empty only if both calls succeeded: the loser of the race must not get an error for the
    // refund that is already there.
    EXPECT_EQ(e1 + e2, "");
    EXPECT_EQ(Contar("FROM VendaTransacaoCartao WHERE Venda_Id = " + Id(outraVenda)), 1);
}

// ---- Sale cancellations -------------------------------------------------------------------

TEST_F(CancelamentoTest, SaleCancellationFromThePackets) {
    // Runs the refusals first on the same sale and tickets, then the accepted call. The accepted
    // call therefore also shows that the refusals left the sale usable.
    const int32_t venda = Venda();
    const BilheteCancelamento bpe = Passagem(true, venda);
    const BilheteCancelamento ecf = Passagem(false, 0, "01", "ECF");
    // Passagem adds a sale item only for a BP-e, so the ECF ticket's item is inserted by hand.
    db->ExecSQL("INSERT INTO VendaItemECF (Venda_Id, MSGPA50_Id) VALUES (" + Id(venda) + ", " + Id(ecf.Passagem) + ")");
    // A valid ticket that has no item in the sale; naming it in the packet must fail the whole
    // call.
    const BilheteCancelamento alheia = Passagem(false);
    const std::vector<std::pair<std::string, std::string>> campos = {
        {"Id", "i4"},     {"TipoPassagem", "string"}, {"Codigo", "string"}, {"Modelo", "string"},
        {"Serie", "string"}, {"Bilhete", "i4"},        {"SitBilh", "string"}};
    // The cells follow the order of campos. SitBilh is sent as "N" for every ticket, whatever the
    // database says.
    auto linha = [](const BilheteCancelamento& b, const char* tipo) {
        return std::vector<std::string>{Id(b.Passagem), tipo, "00001", b.Modelo, b.Serie, b.Numero, "N"};
    };
    // Three payments: one with a card id, one with a cheque id and one with neither. A 0 means the
    // payment has none, so only the first two can lead to a cancellation row.
    const json::object pagamentos = Pacote({{"PlanoPagto_Id", "i4"}, {"CartaoPOS_Id", "i4"}, {"Cheque_Id", "i4"}},
                                           {{"38", "777001", "0"}, {"28", "0", "777002"}, {"1", "0", "0"}});
    Limpeza.push_back("DELETE FROM CartaoPOSCancelado WHERE CartaoPOS_Id = 777001");
    Limpeza.push_back("DELETE FROM ChequeCancelado WHERE Cheque_Id = 777002");

    // A ticket of another sale, or an ECF ticket the printer has not cancelled: nothing.
    EXPECT_EQ(Falha("CancelarVenda", {venda, 3002, Pacote(campos, {linha(bpe, "BPE"), linha(alheia, "Informatizado")}),
                                      pagamentos, "m"}),
              "Erro ao cancelar venda \"Passagem não pertence à venda: " + Id(alheia.Passagem) + "\"");
    EXPECT_EQ(Falha("CancelarVenda", {venda, 3002, Pacote(campos, {linha(bpe, "BPE"), linha(ecf, "ECF")}), pagamentos,
                                      "m"}),
              "Erro ao cancelar venda \"Passagem \"ECF\" cancele primeiro o processo na ECF\"");
    EXPECT_EQ(Falha("CancelarVenda", {venda, 3001, Pacote(campos, {linha(bpe, "BPE")}), pagamentos, "m"}),
              "Operação recusada: a sessão pertence a outro usuário.");
    // In each refused packet the valid BP-e ticket comes first, so this shows that the work on it
    // was not kept when the call failed.
    EXPECT_EQ(Sit(bpe.Passagem), "N");
    EXPECT_EQ(Contar("FROM VendaCancelamento WHERE Venda_Id = " + Id(venda)), 0);
    EXPECT_EQ(servico->Contar("cancelar"), 0u);

    // Now the ticket is cancelled in the database while the packet still says "N". The call
    // succeeds, so the decision rests on the stored state and not on the packet.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'C' WHERE Id = " + Id(ecf.Passagem));
    EXPECT_EQ(Falha("CancelarVenda", {venda, 3002, Pacote(campos, {linha(bpe, "BPE"), linha(ecf, "ECF")}), pagamentos,
                                      "Cliente desistiu"}),
              "");
    EXPECT_EQ(Sit(bpe.Passagem), "C");
    // The date is compared inside the database, where a match reads as 1, so the test does not
    // depend on its own clock.
    EXPECT_EQ(Valor("SELECT CONCAT(Usuario_Id, '|', Obs, '|', DataOperacao = CURDATE()) FROM VendaCancelamento WHERE "
                    "Venda_Id = " + Id(venda)),
              "3002|Cliente desistiu|1");
    EXPECT_EQ(Registro(bpe.Passagem), "3002|1|Cliente desistiu");
    // Cuts from the sale line to the end, so it also proves that this is the last line of the
    // block. If the line were missing, substr would throw and fail the test.
    EXPECT_EQ(UltimoBloco(bpe.Passagem).substr(UltimoBloco(bpe.Passagem).find("\r\nVenda")),
              "\r\nVenda........:" + Id(venda));
    EXPECT_EQ(Contar("FROM CartaoPOSCancelado WHERE CartaoPOS_Id = 777001"), 1);
    EXPECT_EQ(Contar("FROM ChequeCancelado WHERE Cheque_Id = 777002"), 1);
    // One event, for the BP-e ticket; the ECF ticket has none.
    EXPECT_EQ(servico->Contar("cancelar"), 1u);
}

// The CancelarVenda call docs/operations.md shows, sent as written, on the demo sale 57004;
// the demo data is put back afterwards.
TEST_F(CancelamentoTest, DocumentedSaleCancellationOnDemoData) {
    std::ifstream in(std::string(VELUMAR_DOCS_DIR) + "/operations.md");
    std::stringstream texto;
    texto << in.rdbuf();
    const std::string doc = texto.str();
    // The search begins at this heading, so the call used is the first JSON block below it.
    // Renaming the heading or putting another JSON block before the call breaks the test.
    const size_t secao = doc.find("## Cancellations and the BP-e no-show");
    ASSERT_NE(secao, std::string::npos);
    const size_t inicio = doc.find("```json\n", secao);
    ASSERT_NE(inicio, std::string::npos);
    const size_t fim = doc.find("```", inicio + 8);
    // 8 is the length of the opening fence with its line break. With the fence at 100 and its end
    // at 250, the text starts at 108 and is 142 characters long.
    const json::array params = json::parse(doc.substr(inicio + 8, fim - inicio - 8)).as_array();
    // The same statements serve twice. Run now, they bring the demo sale to its starting point
    // even if an earlier run stopped halfway; queued in Limpeza, they put the data back after the
    // test.
    for (const char* sql : {
             "UPDATE DaROD.MSGPA50 SET SitBilh = 'N' WHERE Id IN (57013, 57014)",
             "UPDATE ProdutoIndividual SET Cancelado = 0 WHERE Id = 57013",
             "DELETE FROM VendaCancelamento WHERE Venda_Id = 57004",
             "DELETE FROM PassagemCancelamento WHERE MSGPA50_Id IN (57012, 57013, 57014)",
             "DELETE FROM CartaoPOSCancelado WHERE CartaoPOS_Id = 57001",
             "DELETE FROM ChequeCancelado WHERE Cheque_Id = 57001",
             "DELETE FROM BPe.Evento WHERE ChaveAcesso_Id = 57014",
             "UPDATE VendaItemBPe SET TipoEvento = NULL WHERE Id = 57014",
             "DELETE h FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = h.cMod AND "
             "p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id IN (57012, 57013, 57014)"}) {
        db->ExecSQL(sql);
        Limpeza.push_back(sql);
    }
    EXPECT_TRUE(ChamarTudo("CancelarVenda", params).Result.as_bool());
    // Ticket 57012 is not among those reset to 'N' above, yet it too has to read as cancelled
    // after the call.
    for (int32_t p : {57012, 57013, 57014}) EXPECT_EQ(Sit(p), "C");
    EXPECT_EQ(Valor("SELECT Cancelado + 0 FROM ProdutoIndividual WHERE Id = 57013"), "1");
    EXPECT_EQ(Contar("FROM CartaoPOSCancelado WHERE CartaoPOS_Id = 57001"), 1);
    EXPECT_EQ(Contar("FROM ChequeCancelado WHERE Cheque_Id = 57001"), 1);
    // The reason comes from the documented call, so the text in the document and this one must be
    // changed together.
    EXPECT_EQ(Valor("SELECT Obs FROM VendaCancelamento WHERE Venda_Id = 57004"), "Cliente desistiu da viagem");
    EXPECT_EQ(servico->Contar("cancelar"), 1u);
}

// The open sale's cancellation closes it: from two terminals at once, one row; again, the refusal.
TEST_F(CancelamentoTest, OpenSaleIsCancelledOnce) {
    const int32_t venda = Venda();
    // A ticket of type 27 with its own insurance record, so cancelling the sale has to cancel the
    // insurance too.
    const BilheteCancelamento a = Passagem(true, venda, "27");
    const int32_t seguro = Seguro(a.Passagem);
    // Builds a new object per call, so the two threads share no arguments.
    auto dados = [&] {
        return json::array{json::object{{"type", "uTipo.TVendaCancelamento"},
                                        {"fields", json::object{{"FDataOperacao", "2030-09-16T00:00:00"},
                                                                {"FObs", "F6"},
                                                                {"FVenda_Id", venda},
                                                                {"FHoraOperacao", "1899-12-30T10:15:00"},
                                                                {"FUsuario_Id", 3002}}}}};
    };
    velumar::test::RpcClient outro;
    Conectar(outro);
    std::string e1, e2;
    std::thread t1([&] { e1 = Falha(Pdv, "CancelarVendaPDV", dados()); });
    std::thread t2([&] { e2 = Falha(outro, "CancelarVendaPDV", dados()); });
    t1.join();
    t2.join();
    // Exactly one of the two calls may succeed; which one is left open.
    EXPECT_EQ((e1.empty() ? 1 : 0) + (e2.empty() ? 1 : 0), 1) << e1 << " / " << e2;
    // The winner contributes an empty string, so the joined text is the loser's message whichever
    // terminal lost.
    EXPECT_EQ(e1 + e2, "Erro ao cancelar venda PDV: Não é possível cancelar uma venda já confirmada!");
    // One row, with the date and time the terminal sent and not the server's clock.
    EXPECT_EQ(Valor("SELECT CONCAT(COUNT(*), '|', MAX(DataOperacao), '|', MAX(HoraOperacao)) FROM VendaCancelamento "
                    "WHERE Venda_Id = " + Id(venda)),
              "1|2030-09-16|10:15:00");
    // The cancellation also marks the sale as confirmed, and that mark is what turns the second
    // terminal away.
    EXPECT_EQ(Valor("SELECT Confirmada + 0 FROM Venda WHERE Id = " + Id(venda)), "1");
    EXPECT_EQ(Sit(a.Passagem), "C");
    EXPECT_EQ(Contar("FROM SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = " + Id(seguro)), 1);
    // The observation "F6" from the request is shown in brackets in the caption.
    EXPECT_EQ(UltimoBloco(a.Passagem).rfind("Operação.....: Cancelamento de venda PDV [ F6 ] \r\n", 0), 0u);
    // No event is sent on this path, although the ticket was created with an issued BP-e.
    EXPECT_EQ(servico->Requests().size(), 0u);
}

// After the TEF payment is undone: every ticket with its child and insurance voucher.
TEST_F(CancelamentoTest, TEFCancellationTakesChildAndInsurance) {
    const int32_t venda = Venda();
    const BilheteCancelamento x = Passagem(true, venda);
    // On a BP-e form but without a key: it has to be cancelled with the sale, while no event can
    // be sent for it.
    const BilheteCancelamento semEmissao = Passagem(false, venda, "01", "BPE0001SP");
    db->ExecSQL("INSERT INTO VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" + Id(venda) + ", " +
                Id(semEmissao.Passagem) + ")");
    const BilheteCancelamento filho = Passagem(false);
    const BilheteCancelamento voucher = Passagem(false, 0, "27");
    Vinculo(x.Passagem, filho.Passagem, 2);
    Vinculo(x.Passagem, voucher.Passagem, 11);
    const int32_t seguro = Seguro(voucher.Passagem);
    EXPECT_TRUE(ChamarTudo("CancelamentoPassagensViaTEF", {venda, Sessao()}).Result.as_bool());
    // All four get a record with the same fixed reason, since this call carries none of its own.
    for (const BilheteCancelamento* b : {&x, &semEmissao, &filho, &voucher}) {
        EXPECT_EQ(Sit(b->Passagem), "C");
        EXPECT_EQ(Registro(b->Passagem), "3002|1|Cancelamento de passagem TEF");
    }
    EXPECT_EQ(Contar("FROM SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = " + Id(seguro)), 1);
    // The child's block points back to the ticket it was linked to.
    EXPECT_NE(UltimoBloco(filho.Passagem).find("Passagem Id  : " + Id(x.Passagem)), std::string::npos);
    EXPECT_EQ(servico->Contar("cancelar"), 1u);  // the unissued BP-e has no event
}

TEST_F(CancelamentoTest, FiscalPrinterTicketAndCardProgramme) {
    const int32_t venda = Venda();
    const BilheteCancelamento x = Passagem(false, 0, "01", "ECF");
    const BilheteCancelamento filho = Passagem(false);
    Vinculo(x.Passagem, filho.Passagem, 2);
    // The helper's status row is for BP-e items only, so the ECF item gets its "confirmed" row
    // here.
    const int32_t item = Inserir("INSERT INTO VendaItemECF (Venda_Id, MSGPA50_Id) VALUES (" + Id(venda) + ", " +
                                 Id(x.Passagem) + ")");
    db->ExecSQL("INSERT INTO KaPassagem.VendaItemStatus (VendaItem_Tipo, VendaItem_Id, Status) VALUES "
                "('VendaItemECF', " + Id(item) + ", 'confirmed')");
    EXPECT_TRUE(ChamarTudo("CancelamentoECFZemlor", {venda, x.Passagem, 10, Sessao()}).Result.as_bool());
    EXPECT_EQ(Sit(x.Passagem), "C");
    EXPECT_EQ(Sit(filho.Passagem), "C");
    // The new status is added after the old one instead of replacing it, so the item keeps its
    // course.
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(Status ORDER BY Id) FROM KaPassagem.VendaItemStatus WHERE VendaItem_Tipo = "
                    "'VendaItemECF' AND VendaItem_Id = " + Id(item)),
              "confirmed,canceled");
    // Unlike the other paths, this one writes no cancellation record; the ticket state, the item
    // status and the history are its traces.
    EXPECT_EQ(Registro(x.Passagem), "<none>");
    EXPECT_EQ(UltimoBloco(filho.Passagem).rfind("Operação.....: Cancelamento de ECF ( Vínculo )\r\nServidor DS..: ", 0),
              0u);

    // Card programme: nothing for 0, another agency refused, account 0 without one.
    EXPECT_EQ(Falha("CancelamentoCartaoKaCARD", {1, venda, 0, 0}), "");
    // The first argument is the agency. 2 is not the operator's, so the call is refused even
    // though the sale and the amount would do.
    EXPECT_NE(Falha("CancelamentoCartaoKaCARD", {2, venda, 0, 5}), "");
    EXPECT_EQ(Falha("CancelamentoCartaoKaCARD", {1, venda, 0, 12.5}), "");
    // A single row, so the calls with 0 and with the foreign agency left nothing. IFNULL is needed
    // because a NULL would make the whole CONCAT NULL, and GROUP_CONCAT would then skip the row.
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(CONCAT(Tipo, '|', Valor, '|', IFNULL(ALP_Id, 'NULL'))) FROM "
                    "VendaTransacaoCartao WHERE Venda_Id = " + Id(venda)),
              "Cancelamento|12.5000|NULL");
}

// ---- No-show ---------------------------------------------------------------------------

TEST_F(CancelamentoTest, NoShowWithinADayOfDeparture) {
    // Departures are SQL expressions, not fixed dates, so the limit is measured on the database
    // clock whenever the test runs.
    struct Caso {
        const char* nome;
        const char* partida;  // SQL, database clock
        bool aceito;
    };
    // The cases sit on both sides of the limit. The first leaves one minute of slack for the test
    // to run; at exactly 24 hours the call is already refused, because time only moves on before
    // the server checks. A departure still ahead is accepted.
    const std::vector<Caso> casos = {
        {"23 h 59 min ago", "NOW() - INTERVAL 23 HOUR - INTERVAL 59 MINUTE", true},
        {"exactly 24 h ago", "NOW() - INTERVAL 24 HOUR", false},
        {"tomorrow", "NOW() + INTERVAL 1 DAY", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string quando = std::string("Viagem = DATE_FORMAT(") + c.partida + ", '%d/%m/%Y'), HorPart = TIME(" +
                                   c.partida + ")";
        const BilheteCancelamento x = Passagem(true, 0, "01", "", quando);
        // The child needs the same departure, since its seat is released and its event counted
        // together with the parent's.
        const BilheteCancelamento filho = Passagem(true, 0, "08", "", quando);
        Vinculo(x.Passagem, filho.Passagem, 2);
        // Remembered before the call, so the refused case can prove that the same seat is still
        // taken.
        const std::string poltrona = Valor("SELECT Poltrona FROM DaROD.MSGPA50 WHERE Id = " + Id(x.Passagem));
        // The service counts over the whole test, so each round works with the difference.
        const size_t antes = servico->Contar("nao-embarcou");
        const std::string e = Falha("BPe_EventoNaoEmbarque", {x.Passagem, Sessao()});
        // Each released ticket's event: sent, or queued while its boarding is ahead.
        const size_t eventos = servico->Contar("nao-embarcou") - antes +
                               size_t(Contar("FROM BPeAgenteEvento WHERE MSGPA50_Id IN (" + Id(x.Passagem) + ", " +
                                             Id(filho.Passagem) + ")"));
        // Accepted means two events, ticket and child, whether sent or queued; refused means none
        // in either place.
        EXPECT_EQ(eventos, c.aceito ? 2u : 0u);
        if (c.aceito) {
            EXPECT_EQ(e, "");
            EXPECT_EQ(Valor("SELECT Poltrona FROM DaROD.MSGPA50 WHERE Id = " + Id(x.Passagem)), "<null>");
            EXPECT_EQ(Valor("SELECT Poltrona FROM DaROD.MSGPA50 WHERE Id = " + Id(filho.Passagem)), "<null>");
            // The ticket is still valid after the no-show; only the seat was given up.
            EXPECT_EQ(Sit(x.Passagem), "N");
            EXPECT_NE(UltimoBloco(x.Passagem).find("Embarque não realizado"), std::string::npos);
            EXPECT_EQ(Blocos(x.Passagem, "Operação.....: Embarque não realizado\r\n"), 1);
        } else {
            EXPECT_EQ(e, "Erro ao desmarcar (não embarque) passagem\r\nA Data do evento de não embarque não pode ser "
                         "superior de 24 horas.");
            EXPECT_EQ(Valor("SELECT Poltrona FROM DaROD.MSGPA50 WHERE Id = " + Id(x.Passagem)), poltrona);
            // A refusal leaves no history block either.
            EXPECT_EQ(Blocos(x.Passagem), 0);
        }
    }
}

TEST_F(CancelamentoTest, NoShowUndoneWhenTheServiceRefusesOrTheTypeKeepsChildren) {
    const std::string passado = "Viagem = DATE_FORMAT(NOW() - INTERVAL 2 HOUR, '%d/%m/%Y'), HorPart = TIME(NOW() - "
                                "INTERVAL 2 HOUR)";
    // The first half makes the service reject the event, which is sent while the no-show's
    // transaction is still open.
    servico->Cenario("nao-embarcou", CenarioBPe::Rejeitado);
    const BilheteCancelamento x = Passagem(true, 0, "01", "", passado);
    const std::string poltrona = Valor("SELECT Poltrona FROM DaROD.MSGPA50 WHERE Id = " + Id(x.Passagem));
    EXPECT_NE(Falha("BPe_EventoNaoEmbarque", {x.Passagem, Sessao()}), "");
    // Seat and history are as before, so the rejection rolled the whole no-show back. A
    // cancellation behaves the other way round and stays when its event fails.
    EXPECT_EQ(Valor("SELECT Poltrona FROM DaROD.MSGPA50 WHERE Id = " + Id(x.Passagem)), poltrona);
    EXPECT_EQ(Blocos(x.Passagem), 0);

    // Back to accepting, so what follows depends on the ticket type and not on the service.
    servico->Cenario("nao-embarcou", CenarioBPe::Autorizado);
    // A ticket of type 17 releases its own seat only: the linked child keeps its seat, and one
    // event is sent instead of two.
    const BilheteCancelamento cortesia = Passagem(true, 0, "17", "", passado);
    const BilheteCancelamento filho = Passagem(true, 0, "08", "", passado);
    Vinculo(cortesia.Passagem, filho.Passagem, 2);
    // The rejected request above may already be in the counter, so it is read again here.
    const size_t antes = servico->Contar("nao-embarcou");
    EXPECT_EQ(Falha("BPe_EventoNaoEmbarque", {cortesia.Passagem, Sessao()}), "");
    EXPECT_EQ(Valor("SELECT Poltrona FROM DaROD.MSGPA50 WHERE Id = " + Id(cortesia.Passagem)), "<null>");
    EXPECT_NE(Valor("SELECT Poltrona FROM DaROD.MSGPA50 WHERE Id = " + Id(filho.Passagem)), "<null>");
    EXPECT_EQ(servico->Contar("nao-embarcou") - antes, 1u);
    // The session is checked even for a ticket whose no-show is already done, and the refusal
    // reads the same as for the cancellations.
    EXPECT_EQ(Falha("BPe_EventoNaoEmbarque", {cortesia.Passagem, Sessao(3001)}),
              "Operação recusada: a sessão pertence a outro usuário.");
}

}  // namespace
