// Voucher tickets and ticket copies over TCP against the private database: the voucher of
// a fiscal-printer ticket and of other revenue (once per ticket and kind, also when two
// clients ask at once), what a missing ticket or series leaves behind, the principal's
// checks of the writers, the pending vouchers of a sale, and the child copy of a ticket;
// in process, the copy onto another form with the integrated toll and NULL columns.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/KaUtils.h"
#include "base/uTipo_Sessao.h"
#include "host/uParametro.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Transfer.h"
#include "sales/recording/uServicoPassagem.h"

namespace vendastest {
namespace {

// Fixture that gives each test its own agency, voucher series and unconfirmed sale. Passagem()
// creates tickets tied to them and records their ids, and TearDown follows the links from those
// ids to the vouchers and copies the server created, whose ids the tests don't always learn.
class VouchersTest : public VendasTest {
protected:
    void SetUp() override {
        // The base set-up has to run first: the inserts below go through dados, which this class
        // does not create itself.
        VendasTest::SetUp();
        // An agency of this process that issues vouchers of company 00001 from its own series.
        agencia = dados->Codigo("V");
        dados->Inserir("Seccionamento", {{"Codigo", V(agencia)},
                                         {"Nome", V("Agência vouchers")},
                                         {"Localidade_Id", V(2201)},
                                         {"Pessoa_Id_Emitente", V(2201)}});
        // The counter row belongs to the generated agency, so deleting it by Agencia, as one test
        // does, takes away only this fixture's voucher series.
        dados->Inserir("SerieBilheteContador", {{"Agencia", V(agencia)},
                                                {"Empresa", V("00001")},
                                                {"Modelo", V("VOUCHER")},
                                                {"Serie", V("7")},
                                                {"UltimoBilhete", V(0)}});
        venda = dados->Inserir("Venda", {{"Seccionamento_Id", V(1)}, {"Confirmada", V(0)}, {"Tipo", V("Venda")}});
    }
    // The clean-up statements are queued before the base TearDown is called. Their order matters
    // too: the first ones find vouchers and copies through PassagemVinculo, so the links
    // themselves are queued last.
    void TearDown() override {
        // Rows the server wrote for this process's tickets.
        for (int32_t id : passagens) {
            const std::string s = std::to_string(id);
            // History rows hold no ticket id, only the four-part ticket key, so this delete must
            // look the keys up while the tickets still exist. Links are followed both ways because
            // a fiscal-printer voucher is the principal of its link, while an other-revenue
            // voucher is the linked side. The last UNION adds the ticket's own history.
            Limpeza.push_back("DELETE FROM DaRod.MSATA63 WHERE (cCodigo, cMod, cSerie, cBilhet) IN (SELECT Codigo, "
                              "Modelo, Serie, Bilhete FROM DaRod.MSGPA50 WHERE Id IN (SELECT Passagem_Id_Principal "
                              "FROM PassagemVinculo WHERE Passagem_Id_Vinculada = " + s +
                              " UNION SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE Passagem_Id_Principal = " +
                              s + " UNION SELECT " + s + "))");
            // These tables refer to a ticket by MSGPA50_Id. The subquery yields the other end of
            // each link, so the rows of the vouchers and copies go before their tickets do.
            for (const char* t : {"DaRod.MSGPA50Complemento", "VendaItemBPe", "DaRod.MSGPA50PedagioIntegrado"})
                Limpeza.push_back(std::string("DELETE FROM ") + t + " WHERE MSGPA50_Id IN (SELECT Passagem_Id_Principal "
                                  "FROM PassagemVinculo WHERE Passagem_Id_Vinculada = " + s +
                                  " UNION SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE "
                                  "Passagem_Id_Principal = " + s + ")");
            // The ticket itself is left out by the Id condition, since it was inserted through
            // dados; only the tickets at the other end of its links are deleted here.
            Limpeza.push_back("DELETE FROM DaRod.MSGPA50 WHERE Id IN (SELECT Passagem_Id_Principal FROM PassagemVinculo "
                              "WHERE Passagem_Id_Vinculada = " + s + " UNION SELECT Passagem_Id_Vinculada FROM "
                              "PassagemVinculo WHERE Passagem_Id_Principal = " + s + ") AND Id <> " + s);
            Limpeza.push_back("DELETE FROM PassagemVinculo WHERE Passagem_Id_Principal = " + s +
                              " OR Passagem_Id_Vinculada = " + s);
        }
        VendasTest::TearDown();
    }

    // Inserts a fiscal-printer ticket with fare 80.00, insurance 1.50, seat 07 and no toll, the
    // figures the tests later expect on vouchers and copies. No departure time is given, so that
    // column can be checked as NULL. Only the destination varies between tests, to choose between
    // an interstate and an in-state trip.
    int32_t Passagem(const char* origem = "0001", const char* destino = "0120") {
        // The number joins the process id and a per-test counter, so parallel test processes don't
        // collide as long as a test makes fewer than 1000 tickets: process 4321 gives its first
        // ticket 4321001, stored as 0004321001. The cast to 64 bits keeps the multiplication from
        // overflowing. Modelo and Serie are padded on the left to ten and five characters.
        const int32_t id = dados->Inserir("DaRod.MSGPA50", {{"Codigo", V("00001")},
                                                            {"Empresa", V("00001")},
                                                            {"Modelo", V("       ECF")},
                                                            {"Serie", V("    1")},
                                                            {"Bilhete", V(PadZerosInt64(int64_t(::getpid()) * 1000 + ++numeros, 10))},
                                                            {"CodLin", V("1000")},
                                                            {"Sentido", V("1")},
                                                            {"Saida", V("2026-02-01")},
                                                            {"Categ", V("01")},
                                                            {"Poltrona", V("07")},
                                                            {"CodOrig", V(origem)},
                                                            {"CodDes", V(destino)},
                                                            {"CodEmb", V(origem)},
                                                            {"Desemb", V(destino)},
                                                            {"CodAgExt", V(agencia)},
                                                            {"Tarifa", V("80.00")},
                                                            {"Seguro", V("1.50")},
                                                            {"Pedagio", V("0")},
                                                            {"TipoBilh", V("01")},
                                                            {"SitBilh", V("N")},
                                                            {"NomePass", V("PASSAGEIRO TESTE")},
                                                            {"Venda", V("2026-01-20")}});
        // Issued at the agency of the voucher series, sold in the operator's sale: the sale
        // makes it the operator's.
        dados->Inserir("VRK.VendaItem", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(id)}});
        passagens.push_back(id);
        return id;
    }
    // Needed because the in-process ClonarPassagem finds its source ticket by form, series and
    // number, not by id.
    std::string NumeroDe(int32_t id) {
        platform::Query q(db.get());
        q.SetSQL("SELECT Bilhete FROM DaRod.MSGPA50 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(id);
        q.Open();
        return q.Fields(0).AsString();
    }
    // Reads only the first column of the first row, so the statement has to be one that always
    // returns a row, such as a COUNT without GROUP BY.
    int64_t Contar(const std::string& sql) {
        platform::Query q(db.get());
        q.SetSQL(sql);
        q.Open();
        return q.Fields(0).AsInteger();
    }
    // Builds the argument list of GravarVOUCHEROutrasReceitas. Series 7, number 123 and amount 9.0
    // come back as the voucher's Serie, Bilhete and Tarifa; tipo becomes the Tipo of the link, and
    // agenciaPrincipal has to match the agency of the session's principal or the call is refused.
    json::array OutrasReceitas(int32_t passagem, int tipo, const char* agenciaPrincipal = "0001") {
        return {passagem, "", "VOUCHER", "7", "123", "25", 9.0, 0, agenciaPrincipal, "0007", tipo};
    }

    std::string agencia;
    int32_t venda = 0;
    int numeros = 0;
    // Tickets made by Passagem(), the starting points from which TearDown finds linked rows. A
    // voucher or copy that has no link to one of them must be queued for deletion by its test.
    std::vector<int32_t> passagens;
};

TEST_F(VouchersTest, FiscalPrinterTicketGetsOneIssuedVoucherCopy) {
    const int32_t id = Passagem();
    dados->Inserir("DaRod.MSGPA50Complemento", {{"MSGPA50_Id", V(id)}, {"Pessoa_Id", V(0)}, {"TarifaReal", V("80")}});
    const std::string s = std::to_string(id);
    EXPECT_EQ(Chamar("GravarVOUCHERInformatizadoECF", {id, venda}), json::value(true));

    platform::Query q(db.get());
    // For this kind of voucher, Tipo 10, the voucher is the principal and the ticket the linked
    // side, the reverse of the other-revenue vouchers.
    q.SetSQL("SELECT Voucher.* FROM PassagemVinculo JOIN DaRod.MSGPA50 AS Voucher "
             "ON Voucher.Id = PassagemVinculo.Passagem_Id_Principal WHERE PassagemVinculo.Tipo = 10 "
             "AND PassagemVinculo.Passagem_Id_Vinculada = " + s);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    const int32_t voucher = q.FieldByName("Id").AsInteger();
    EXPECT_EQ(q.FieldByName("SitBilh").AsString(), "E");
    EXPECT_EQ(q.FieldByName("Modelo").AsString(), "   VOUCHER");
    // The series appears just as the counter row holds it, without padding, whereas the
    // other-revenue voucher is stored with its series padded to five characters.
    EXPECT_EQ(q.FieldByName("Serie").AsString(), "7");
    EXPECT_EQ(q.FieldByName("Codigo").AsString(), "00001");
    EXPECT_DOUBLE_EQ(q.FieldByName("Tarifa").AsFloat(), 80.0);
    EXPECT_DOUBLE_EQ(q.FieldByName("Seguro").AsFloat(), 1.5);
    EXPECT_TRUE(q.FieldByName("HorInic").IsNull());  // the ticket has no departure time
    EXPECT_EQ(q.FieldByName("Poltrona").AsString(), "07");
    const std::string v = std::to_string(voucher);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VendaItemBPe WHERE MSGPA50_Id = " + v + " AND Venda_Id = " +
                     std::to_string(venda)),
              1);
    // The complement is copied; a person id of 0 becomes NULL.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM DaRod.MSGPA50Complemento WHERE MSGPA50_Id = " + v +
                     " AND Pessoa_Id IS NULL AND TarifaReal = 80"),
              1);
    // One history entry on each side.
    for (int32_t passagem : {id, voucher})
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM DaRod.MSATA63 h JOIN DaRod.MSGPA50 p ON p.Codigo = h.cCodigo "
                         "AND p.Modelo = h.cMod AND p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id = " +
                         std::to_string(passagem)),
                  1)
            << passagem;

    // Again: true at once, nothing new.
    EXPECT_EQ(Chamar("GravarVOUCHERInformatizadoECF", {id, venda}), json::value(true));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PassagemVinculo WHERE Passagem_Id_Vinculada = " + s), 1);
    // Counting by sale and not by voucher id also catches a second voucher that the repeated call
    // might have added under a new id. The item Passagem() inserts is in VRK.VendaItem and does
    // not count here.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VendaItemBPe WHERE Venda_Id = " + std::to_string(venda)), 1);

    // The sale's pending vouchers show the ticket the voucher stands for.
    auto p = PacoteDe(Chamar("CarregarVendaPassagensVoucherPendentes", {venda}));
    ASSERT_EQ(p->RowCount(), 1u);
    // The voucher's own Modelo is VOUCHER, so reading ECF here proves that the row describes the
    // linked ticket.
    EXPECT_EQ(p->Value(0, "PassagemBPe_Modelo").AsString(), "       ECF");
}

TEST_F(VouchersTest, MissingTicketOrSeriesWritesNothing) {
    auto r = ChamarTudo("GravarVOUCHEROutrasReceitas", OutrasReceitas(-1, 9));
    EXPECT_EQ(r.Result, json::value(false));
    // The first output is the voucher's id; on failure it is 0, which is why the tests of
    // successful calls require a value above 0.
    EXPECT_EQ(r.Out.at(0), json::value(0));
    EXPECT_EQ(Chamar("GravarVOUCHERInformatizadoECF", {-1, venda}), json::value(false));

    const int32_t id = Passagem();
    // The ticket exists this time, so the false result below can only come from the lack of a
    // number series. The two counts then show that no link and no sale item were left half
    // written.
    db->ExecSQL("DELETE FROM SerieBilheteContador WHERE Agencia = '" + agencia + "'");
    EXPECT_EQ(Chamar("GravarVOUCHERInformatizadoECF", {id, venda}), json::value(false));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PassagemVinculo WHERE Passagem_Id_Vinculada = " + std::to_string(id)), 0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VendaItemBPe WHERE Venda_Id = " + std::to_string(venda)), 0);
}

TEST_F(VouchersTest, OtherRevenueVoucherOncePerTicketAndKind) {
    const int32_t id = Passagem();
    auto r1 = ChamarTudo("GravarVOUCHEROutrasReceitas", OutrasReceitas(id, 9));
    ASSERT_EQ(r1.Result, json::value(true));
    const int64_t voucher = r1.Out.at(0).to_number<int64_t>();
    ASSERT_GT(voucher, 0);
    platform::Query q(db.get());
    q.SetSQL("SELECT Codigo, Modelo, Serie, Bilhete, TipoBilh, SitBilh, Tarifa, Seguro, Poltrona, CodAgExt, Operador, "
             "(SELECT Viagem_Id FROM DaRod.MSGPA50Complemento c WHERE c.MSGPA50_Id = p.Id) AS Viagem_Id "
             "FROM DaRod.MSGPA50 p WHERE Id = " + std::to_string(voucher));
    q.Open();
    EXPECT_EQ(q.FieldByName("Codigo").AsString(), "00001");
    EXPECT_EQ(q.FieldByName("Modelo").AsString(), "   VOUCHER");
    EXPECT_EQ(q.FieldByName("Serie").AsString(), "    7");
    EXPECT_EQ(q.FieldByName("Bilhete").AsString(), "0000000123");
    EXPECT_EQ(q.FieldByName("SitBilh").AsString(), "N");
    EXPECT_DOUBLE_EQ(q.FieldByName("Tarifa").AsFloat(), 9.0);
    // Insurance is 0 and the seat is NULL although the ticket has 1.50 and seat 07: this voucher
    // takes its amount from the call and does not copy those ticket fields.
    EXPECT_DOUBLE_EQ(q.FieldByName("Seguro").AsFloat(), 0.0);
    EXPECT_TRUE(q.FieldByName("Poltrona").IsNull());
    // This is the agency passed in the call, not the generated agency that the ticket carries in
    // CodAgExt.
    EXPECT_EQ(q.FieldByName("CodAgExt").AsString(), "0001");
    EXPECT_EQ(q.FieldByName("Viagem_Id").AsInteger(), 0);  // the ticket has no complement

    auto r2 = ChamarTudo("GravarVOUCHEROutrasReceitas", OutrasReceitas(id, 9));
    EXPECT_EQ(r2.Result, json::value(true));
    // A repeated call succeeds and returns the existing voucher's id, so a client may safely send
    // the same request twice.
    EXPECT_EQ(r2.Out.at(0).to_number<int64_t>(), voucher);
    // Another kind is another voucher.
    auto r3 = ChamarTudo("GravarVOUCHEROutrasReceitas", OutrasReceitas(id, 11));
    EXPECT_NE(r3.Out.at(0).to_number<int64_t>(), voucher);
    // Here the ticket is the principal, with one link of kind 9 and one of kind 11. The repeated
    // call for kind 9 added none.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PassagemVinculo WHERE Passagem_Id_Principal = " + std::to_string(id)), 2);
}

// Two clients writing for one ticket at once get one voucher; two clients issuing at one
// agency at once get distinct numbers.
TEST_F(VouchersTest, ConcurrentClientsNeverDuplicate) {
    velumar::test::RpcClient outro;
    outro.Open("127.0.0.1", Servidor->PortaTCPEscuta());
    outro.Connect(velumar::test::RpcClient::TerminalProperties("1"));
    // The second client needs a principal of agency 0001 too, because OutrasReceitas names that
    // agency and the writer refuses one that is not the session's.
    platform::rpc::Principal p;
    p.Usuario_Id = 3002;
    p.Usuario_Login = "admin";
    p.Seccionamento_Id = 1;
    p.Seccionamento_Codigo = "0001";
    p.Terminal_Id = 1;
    ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, outro, p));
    velumar::test::RpcClient* clientes[] = {&Pdv, &outro};

    // Each round uses new tickets, so both clients really compete to create the voucher; with a
    // ticket from an earlier round they would just find the existing one.
    for (int rodada = 0; rodada < 3; ++rodada) {
        const int32_t id = Passagem();
        // Sized before the threads start, so each thread writes only its own element and no lock
        // is needed. An element stays 0 if its call throws.
        std::vector<int64_t> ids(2);
        std::vector<std::thread> fios;
        // Each thread uses its own client, and i is captured by value because the loop changes it
        // while the threads are already running.
        for (int i = 0; i < 2; ++i)
            fios.emplace_back([&, i] {
                // An error in a thread fails the test instead of ending the program.
                try {
                    ids[i] = clientes[i]->Call("TSMVendas", "GravarVOUCHEROutrasReceitas", OutrasReceitas(id, 9))
                                 .Out.at(0)
                                 .to_number<int64_t>();
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                }
            });
        // The threads hold references to id, ids and clientes, so they must be joined before the
        // results are read and before those variables go out of scope.
        for (auto& f : fios) f.join();
        EXPECT_EQ(ids[0], ids[1]);
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM PassagemVinculo WHERE Tipo = 9 AND Passagem_Id_Principal = " +
                         std::to_string(id)),
                  1);

        // Two different tickets of one agency draw from the same counter row. If both calls read
        // the same UltimoBilhete, the vouchers would share a number and the DISTINCT count below
        // would be 1.
        const int32_t a = Passagem(), b = Passagem();
        std::vector<std::thread> ecf;
        for (int i = 0; i < 2; ++i)
            ecf.emplace_back([&, i] {
                try {
                    // The result is not checked here: a call that returned false would leave no
                    // voucher, and the count of two numbers below would fail.
                    clientes[i]->Call("TSMVendas", "GravarVOUCHERInformatizadoECF", {i == 0 ? a : b, venda});
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                }
            });
        for (auto& f : ecf) f.join();
        EXPECT_EQ(Contar("SELECT COUNT(DISTINCT v.Bilhete) FROM PassagemVinculo l JOIN DaRod.MSGPA50 v "
                         "ON v.Id = l.Passagem_Id_Principal WHERE l.Tipo = 10 AND l.Passagem_Id_Vinculada IN (" +
                         std::to_string(a) + "," + std::to_string(b) + ")"),
                  2);
    }
    outro.Close();
}

TEST_F(VouchersTest, WritersActOnlyForTheSessionsPrincipal) {
    const int32_t id = Passagem();
    // The principal belongs to agency 0001, so naming 0120 must give an error, and the next count
    // shows that nothing was written before the refusal.
    EXPECT_NE(Erro("GravarVOUCHEROutrasReceitas", OutrasReceitas(id, 9, "0120")), "");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PassagemVinculo WHERE Passagem_Id_Principal = " + std::to_string(id)), 0);

    TSessao propria;
    propria.Usuario_Id = 3002;
    propria.Seccionamento_Id = 1;
    propria.Seccionamento_Codigo = "0001";
    // Differs from the accepted session only in the user id, so a refusal shows that the user is
    // checked and not just the agency.
    TSessao alheia = propria;
    alheia.Usuario_Id = 3001;
    const json::value sp = platform::rpc::TransferToJson(propria), sa = platform::rpc::TransferToJson(alheia);
    EXPECT_NE(Erro("GravarVoucherSeguroViagem", {sa, "00001", id, venda, 5.0, false}), "");
    EXPECT_NE(Erro("GravarVoucherTaxaRemarcacao", {sa, "00001", id, venda, 5.0}), "");
    // This writer takes the agency code as a plain argument instead of a session, so the foreign
    // agency 0120 is what it must refuse.
    EXPECT_NE(Erro("GravarVoucherSeguroViagemSubstituicao", {"0120", "0007", "00001", 0, id, venda, 5.0, false}), "");
    // Has to be counted before the accepted calls below, which add a link to the same ticket.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PassagemVinculo WHERE Passagem_Id_Principal = " + std::to_string(id)), 0);
    // Their own session records the fee; a second fee replaces the first one.
    EXPECT_EQ(Erro("GravarVoucherTaxaRemarcacao", {sp, "00001", id, venda, 5.0}), "");
    EXPECT_EQ(Erro("GravarVoucherTaxaRemarcacao", {sp, "00001", id, venda, 5.0}), "");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PassagemVinculo WHERE Tipo = 9 AND Passagem_Id_Principal = " +
                     std::to_string(id)), 1);
}

// A voucher principal of two links lists the first one.
TEST_F(VouchersTest, PendingVoucherShowsItsFirstLink) {
    const int32_t voucher = Passagem(), primeira = Passagem(), segunda = Passagem();
    db->ExecSQL("UPDATE DaRod.MSGPA50 SET Modelo = '   VOUCHER' WHERE Id = " + std::to_string(voucher));
    // The fixed numbers make it visible which of the two links the pending list chose.
    db->ExecSQL("UPDATE DaRod.MSGPA50 SET Bilhete = '0000000001' WHERE Id = " + std::to_string(primeira));
    db->ExecSQL("UPDATE DaRod.MSGPA50 SET Bilhete = '0000000002' WHERE Id = " + std::to_string(segunda));
    dados->Inserir("PassagemVinculo", {{"Passagem_Id_Principal", V(voucher)}, {"Passagem_Id_Vinculada", V(primeira)},
                                       {"Tipo", V(10)}});
    // The second link has the lower Tipo on purpose: a list that picked by Tipo would show
    // 0000000002, so the expected 0000000001 rules that order out.
    dados->Inserir("PassagemVinculo", {{"Passagem_Id_Principal", V(voucher)}, {"Passagem_Id_Vinculada", V(segunda)},
                                       {"Tipo", V(9)}});
    dados->Inserir("VendaItemBPe", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(voucher)}});
    auto p = PacoteDe(Chamar("CarregarVendaPassagensVoucherPendentes", {venda}));
    // Joining the voucher to its two links could give two rows; the list must still show the
    // voucher once.
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "PassagemBPe_Bilhete").AsString(), "0000000001");
}

TEST_F(VouchersTest, ChildCopyTakesTheSalesItemKind) {
    struct Caso {
        const char* tipo;
        const char* itemDaVenda;  // the table the sale already has an item in ("" none)
        double tarifa;
    };
    // Kind 08 gives a copy with no fare and kind 10 keeps the 80.00. The third case has a sale
    // without items, where the copy must not be added to either item table.
    const std::vector<Caso> casos = {{"08", "VendaItemBPe", 0.0}, {"10", "VendaItemECF", 80.0}, {"08", "", 0.0}};
    for (const Caso& c : casos) {
        // Each case needs a new sale, because the items already in the sale decide which table
        // receives the copy; a shared sale would carry over items from the case before.
        const int32_t v = 
            dados->Inserir("Venda", {{"Seccionamento_Id", V(1)}, {"Confirmada", V(0)}, {"Tipo", V("Venda")}});
        const int32_t id = Passagem();
        // Passagem() assigns seat 07, so it is cleared here to make an open-date ticket.
        db->ExecSQL("UPDATE DaRod.MSGPA50 SET Poltrona = NULL, Viagem = NULL WHERE Id = " + std::to_string(id));
        dados->Inserir("DaRod.MSGPA50Complemento", {{"MSGPA50_Id", V(id)}, {"TarifaReal", V("80")}});
        if (*c.itemDaVenda) dados->Inserir(c.itemDaVenda, {{"Venda_Id", V(v)}, {"MSGPA50_Id", V(id)}});
        // Gives a number from 700000 to 799999, apart from the 800000 range of the toll test: id
        // 123456 becomes 723456, which the copy stores as 0000723456.
        const std::string numero = std::to_string(700000 + id % 100000);
        ASSERT_EQ(Chamar("ClonarPassagemTipoBilhete", {id, v, c.tipo, "1", "BPE", "1", numero}), json::value(true));
        platform::Query q(db.get());
        q.SetSQL("SELECT Copia.* FROM PassagemVinculo JOIN DaRod.MSGPA50 AS Copia "
                 "ON Copia.Id = PassagemVinculo.Passagem_Id_Vinculada WHERE PassagemVinculo.Tipo = 2 "
                 "AND PassagemVinculo.Passagem_Id_Principal = " + std::to_string(id));
        q.Open();
        ASSERT_EQ(q.RecordCount(), 1) << c.tipo;
        const std::string copia = q.FieldByName("Id").AsString();
        EXPECT_DOUBLE_EQ(q.FieldByName("Tarifa").AsFloat(), c.tarifa);
        // Insurance follows the fare: 1.50 when the fare is copied, 0 when the copy has no fare.
        EXPECT_DOUBLE_EQ(q.FieldByName("Seguro").AsFloat(), c.tarifa > 0 ? 1.5 : 0.0);
        EXPECT_EQ(q.FieldByName("Empresa").AsString(), "00001");
        EXPECT_EQ(q.FieldByName("Bilhete").AsString(), PadZeros(numero, 10));
        EXPECT_EQ(q.FieldByName("TipoBilh").AsString(), c.tipo);
        EXPECT_TRUE(q.FieldByName("Poltrona").IsNull());  // open-date stays open
        EXPECT_TRUE(q.FieldByName("Viagem").IsNull());
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM DaRod.MSGPA50Complemento WHERE MSGPA50_Id = " + copia), 1);
        for (const char* t : {"VendaItemBPe", "VendaItemECF"})
            EXPECT_EQ(Contar(std::string("SELECT COUNT(*) FROM ") + t + " WHERE MSGPA50_Id = " + copia),
                      std::string(t) == c.itemDaVenda ? 1 : 0)
                << c.tipo << " " << t;
        Limpeza.push_back("DELETE FROM DaRod.MSGPA50Complemento WHERE MSGPA50_Id = " + copia);
        Limpeza.push_back("DELETE FROM VendaItemBPe WHERE MSGPA50_Id = " + copia);
        // TearDown's own list does not include VendaItemECF, so the copy's item there has to be
        // queued here.
        Limpeza.push_back("DELETE FROM VendaItemECF WHERE MSGPA50_Id = " + copia);
    }
    EXPECT_EQ(Erro("ClonarPassagemTipoBilhete", {-1, venda, "08", "1", "BPE", "1", "1"}),
              "Erro ao clonar passagem tipo bilhete: Passagem não encontrada no sistema.");
}

// Interstate with the integrated toll on: the toll moves into the fare and gets its row;
// within one state, or with the parameter off, the fare is copied as it is.
TEST_F(VouchersTest, CopyOntoAnotherFormFoldsTheInterstateToll) {
    // The pricing tests change pricing parameters under this lock.
    TravaBanco trava("velumar_precificacao_parametros");
    // Declared after the lock, so it is destroyed first, while the lock is still held.
    velumar::test::ParametrosRestaurados parametros;
    struct Caso {
        const char* destino;
        bool parametro;
        double tarifa, pedagio, linhaPedagio;
    };
    // A toll of 4.50 on a fare of 80.00 gives 84.50 with Pedagio 0 and a toll row of 4.50 in the
    // first case. In the other two the amounts stay apart, and -1 means that no toll row is
    // expected.
    const std::vector<Caso> casos = {
        {"0120", true, 84.5, 0.0, 4.5}, {"0045", true, 80.0, 4.5, -1}, {"0120", false, 80.0, 4.5, -1}};
    for (const Caso& c : casos) {
        parametros.Definir("PedagioAdicionalIntegrado", c.parametro ? "S" : "N");
        const int32_t id = Passagem("0001", c.destino);
        db->ExecSQL("UPDATE DaRod.MSGPA50 SET Pedagio = 4.50, Viagem = NULL WHERE Id = " + std::to_string(id));
        const std::string origem = NumeroDe(id);
        const std::string numero = std::to_string(800000 + id % 100000);
        {
            // The inner block ends the transaction and the scope before the result is read through
            // db. The scope is declared before the transaction, so it outlives it.
            auto e = Escopo();
            platform::Connection* cx = VelumarServidor->ConexaoMysqlGravacao();
            platform::Transaction t(*cx);
            // The copy runs on the connection passed in and so belongs to the transaction opened
            // above. It goes from series 1 to series 2, which is how the query below finds it.
            Modulo()->Passagem().ClonarPassagem("1", "1", "ECF", origem, "1", "2", "ECF", numero, cx);
            t.Commit();
        }
        platform::Query q(db.get());
        // The source ticket was sold on a fixed past date, so Hoje being 1 shows that the copy
        // gets the current date. The subquery gives NULL when the copy has no toll row.
        q.SetSQL("SELECT p.Id, p.Tarifa, p.Pedagio, p.Viagem, p.Venda = CURRENT_DATE AS Hoje, "
                 "(SELECT Valor FROM DaRod.MSGPA50PedagioIntegrado i WHERE i.MSGPA50_Id = p.Id) AS Integrado "
                 "FROM DaRod.MSGPA50 p WHERE p.Serie = '    2' AND p.Bilhete = '" + PadZeros(numero, 10) + "'");
        q.Open();
        ASSERT_EQ(q.RecordCount(), 1);
        // Queued by the copy's id, so this clean-up does not depend on a PassagemVinculo link,
        // which is what TearDown follows.
        Limpeza.push_back("DELETE FROM DaRod.MSGPA50PedagioIntegrado WHERE MSGPA50_Id = " + q.Fields(0).AsString());
        Limpeza.push_back("DELETE FROM DaRod.MSGPA50 WHERE Id = " + q.Fields(0).AsString());
        EXPECT_DOUBLE_EQ(q.FieldByName("Tarifa").AsFloat(), c.tarifa) << c.destino << c.parametro;
        EXPECT_DOUBLE_EQ(q.FieldByName("Pedagio").AsFloat(), c.pedagio);
        if (c.linhaPedagio < 0) EXPECT_TRUE(q.FieldByName("Integrado").IsNull());
        else EXPECT_DOUBLE_EQ(q.FieldByName("Integrado").AsFloat(), c.linhaPedagio);
        EXPECT_TRUE(q.FieldByName("Viagem").IsNull());
        EXPECT_EQ(q.FieldByName("Hoje").AsInteger(), 1);
    }
    parametros.Definir("PedagioAdicionalIntegrado", "N");
    auto e = Escopo();
    // In process, a missing source ticket raises platform::Exception; over TCP the tests see such
    // failures as the server's error text.
    EXPECT_THROW(Modulo()->Passagem().ClonarPassagem("1", "1", "ECF", "999999999", "1", "2", "ECF", "1",
                                          VelumarServidor->ConexaoMysqlGravacao()),
                 platform::Exception);
}

}  // namespace
}  // namespace vendastest
