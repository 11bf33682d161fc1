// The support module over TCP against the private database: who may call it (only an
// administrator's terminal), the corrections refused at card-programme agencies, each
// correction with its one log line, the manual substitution link, pending sales, sale
// numbers of web tickets and payment-plan removal (also from two terminals at once), the
// ALP numbering from two terminals, the BP-e contingency switch as the events module sees
// it, and the web ticket turned back into its ALP's reservation, all or nothing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "host/uPermissaoUsuario.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "sales/VendasTeste.h"
#include "sales/changes/uNumeracaoALP.h"
#include "sales/uVendasGanchos.h"
#include "support/HorariosTeste.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"

namespace {

namespace json = boost::json;
using vendastest::Digitos;
using vendastest::Id;
using horariostest::Nulo;
using horariostest::V;
using velumar::test::RpcClient;

// A ticket made by Passagem: the id of its row and the number as a terminal sends it. The row
// stores the number left-padded with zeros to ten characters, so SQL that searches by Bilhete has
// to apply LPAD(..., 10, '0'), while the RPC keys carry the plain text.
struct Bilhete {
    int32_t Id = 0;
    std::string Numero;  // unpadded
};

// Fixture shared by the tests below. A test inserts its rows directly, calls the module over TCP
// with Chamar for a result or Erro for a refusal message, and then reads the tables back with
// Valor, Contar and Logs. The default terminal's session belongs to user 3002, so that id goes in
// the calls that are meant to succeed; another id is refused before anything is written.
class ManutencaoSuporteTest : public velumar::test::ServidorModuloTest {
protected:
    // The order matters because TearDown's deletes find their rows through tables that later
    // deletes empty. Run in another order, a sale or a reservation could no longer be reached from
    // the test's tickets.
    ManutencaoSuporteTest() : ServidorModuloTest("TSMManutencaoSuporte") { Limpeza.NaOrdemEscrita(); }
    // Each test counts and at the end deletes the support log lines written since it
    // began: one at a time, cleanup included.
    velumar::test::TravaBanco vez{"velumar_teste_manutencao_suporte"};

    void SetUp() override {
        // The server runs from the sales tests' instance folder (its INI names the ports).
        vendastest::PastaInstanciaVendas();
        ServidorModuloTest::SetUp();
        // A fatal assertion inside the base SetUp returns only from that function. Without this
        // check the lines below would go on to use the connection of a server that failed to
        // start.
        if (HasFatalFailure()) return;
        dados = std::make_unique<horariostest::TDados>(*db);
        // Kept so that TearDown can put the hooks back. The last test installs a Cancelamento that
        // captures its own local variables by reference, which must not stay installed once that
        // test is over.
        eventosOriginais = vendasganchos::EventosBPe();
        agencia = Agencia(false);
        agenciaKacard = Agencia(true);
    }
    // Restores the hooks first, then queues deletes for the rows that the module itself wrote
    // about this test's tickets, such as sales, links and reservations. The queueing has to come
    // before the base TearDown call.
    void TearDown() override {
        vendasganchos::DefinirEventosBPe(eventosOriginais);
        // With no ticket the list would come out as "IN ()", which MySQL rejects as a syntax
        // error. For tickets 5 and 9, em becomes " IN (5,9)".
        if (!passagens.empty()) {
            std::string ids;
            for (int32_t p : passagens) ids += (ids.empty() ? "" : ",") + Id(p);
            const std::string em = " IN (" + ids + ")";
            // Bounded by the user and by the last log id seen before the test, so that lines which
            // were already there survive.
            Limpeza.push_back("DELETE FROM LogSistema WHERE Operacao = 'Manutenção suporte' AND Usuario_Id = 3002 "
                              "AND Id > " + Id(logInicial));
            // Reaches the sales through VendaItemBPe, including one that
            // GerarNumeroDeVendaPorPassagem created, and so must run before the next statement
            // deletes those items.
            Limpeza.push_back("DELETE FROM Venda WHERE Id IN (SELECT Venda_Id FROM VendaItemBPe WHERE MSGPA50_Id" +
                              em + ")");
            Limpeza.push_back("DELETE FROM VendaItemBPe WHERE MSGPA50_Id" + em);
            // A test's ticket can stand on either side of a link, as the replaced one or as the
            // new one, so both columns are searched.
            Limpeza.push_back("DELETE FROM PassagemVinculo WHERE Passagem_Id_Principal" + em +
                              " OR Passagem_Id_Vinculada" + em);
            // A reservation cloned from an issued ticket is a new row whose id the test never
            // records. It is recognised by having the same Bilhete as one of the test's tickets
            // and the model RESERVA, padded to ten characters. Its ALPPassagemReserva row goes
            // first, because the next delete removes the row used to find it.
            Limpeza.push_back("DELETE FROM ALPPassagemReserva WHERE MSGPA50_Id IN (SELECT Id FROM DaROD.MSGPA50 "
                              "WHERE Bilhete IN (SELECT Bilhete FROM (SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id" + em +
                              ") b) AND Modelo = '   RESERVA')");
            // MySQL refuses a DELETE whose subquery reads the target table directly; wrapping the
            // inner SELECT as derived table b is the usual way round that. It still needs the
            // original tickets for their numbers, so it comes before they are deleted.
            Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Modelo = '   RESERVA' AND Bilhete IN (SELECT Bilhete "
                              "FROM (SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id" + em + ") b)");
            Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id" + em);
        }
        ServidorModuloTest::TearDown();
        dados.reset();
    }

    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.IsEmpty()) return "<none>";
        return q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
    }
    int Contar(const std::string& sql) { return std::stoi(Valor("SELECT COUNT(*) " + sql)); }

    // An agency of its own, with an active card-programme account when asked.
    struct TAgencia {
        int32_t Id = 0;
        std::string Codigo;
    };
    // What sets a card-programme agency apart is the SeccionamentoCartaoKacard row with Ativo = 1.
    // An account with Ativo = 0, as the payment-plan test adds to the ordinary agency, is not the
    // same case.
    TAgencia Agencia(bool kacard) {
        TAgencia a;
        a.Codigo = dados->Codigo(kacard ? "K" : "A");
        a.Id = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(a.Codigo)}, {"Nome", V("Suporte " + a.Codigo)}});
        if (kacard) dados->Inserir("VRK.SeccionamentoCartaoKacard", {{"Seccionamento_Id", V(a.Id)}, {"Ativo", V(1)}});
        return a;
    }

    // A ticket of company 00001, model BPE, series 1, sold at `agencia`.
    Bilhete Passagem(const TAgencia& ag, const std::string& tipo = "01", const std::string& extra_cols = "",
                     const std::string& extra_vals = "") {
        Bilhete b;
        // Nine digits starting with 8, stored as ten: "812345678" becomes "0812345678". Tests that
        // need a number without a ticket start theirs with 7, so it cannot meet one made here.
        b.Numero = "8" + Digitos(8);
        // Model, series and number are stored padded on the left to 10, 5 and 10 characters, and
        // the module has to match them from the unpadded key. The extra columns and values are
        // spliced in as they are, so both strings must begin with a comma and have the same number
        // of entries. The sale date and time set here reappear in the sale that
        // GerarNumeroDeVendaPorPassagem creates.
        db->ExecSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Agencia, CodAgExt, TipoBilh, "
                    "SitBilh, NomePass, Venda, Hora" + extra_cols + ") VALUES ('00001', '00001', LPAD('BPE', 10, ' '), "
                    "LPAD('1', 5, ' '), LPAD('" + b.Numero + "', 10, '0'), '" + ag.Codigo + "', '" + ag.Codigo +
                    "', '" + tipo + "', 'N', 'PASSAGEIRO SUPORTE', '2027-11-20', '10:15:00'" + extra_vals + ")");
        b.Id = int32_t(db->LastInsertId());
        // TearDown works from this list. A ticket inserted without passing through here would
        // leave behind the rows the module writes for it.
        passagens.push_back(b.Id);
        return b;
    }
    // The ticket key in the order the module's methods take it: company, model, series, number,
    // without padding.
    json::array Chave(const Bilhete& b) { return json::array{"00001", "BPE", "1", b.Numero}; }
    // Adds the parameters that follow the key. Com(Chave(b), {"C", 3002}) gives six elements: the
    // four of the key, the new situation and the user. The array is taken by value, so the
    // caller's key stays as it was.
    json::array Com(json::array a, std::initializer_list<json::value> resto) {
        for (const auto& v : resto) a.push_back(v);
        return a;
    }
    // Unconfirmed unless told otherwise, which is the state that ConfirmarVendaPendente requires.
    int32_t Venda(const TAgencia& ag, int confirmada = 0) {
        return dados->Inserir("VRK.Venda", {{"Confirmada", V(confirmada)}, {"Tipo", V("Venda")},
                                            {"Seccionamento_Id", V(ag.Id)}});
    }
    // This row is what makes a ticket count as sold: the voucher refusal, the duplicates list and
    // the manual link's log line all depend on it.
    int32_t ItemBPe(int32_t venda, int32_t passagem) {
        return dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(passagem)}});
    }
    // The support log rows naming `texto` in their details.
    std::vector<std::string> Logs(const std::string& texto) {
        platform::Query q(db.get());
        // Gives "title | details" for the lines written since the test began, oldest first. The
        // match is a substring search, so callers that look for an id followed by more text add
        // the trailing space: "Id 12 " does not match a line about Id 120.
        q.SetSQL("SELECT CONCAT(Texto, ' | ', Mensagem) FROM LogSistema WHERE Sistema = 'VRK XE' AND Operacao = "
                 "'Manutenção suporte' AND Id > :Inicio AND Mensagem LIKE :Texto ORDER BY Id");
        q.ParamByName("Inicio").SetAsInteger(logInicial);
        q.ParamByName("Texto").SetAsString("%" + texto + "%");
        q.Open();
        std::vector<std::string> r;
        for (; !q.Eof(); q.Next()) r.push_back(q.Fields(0).AsString());
        return r;
    }
    // A second terminal of the demo agency under the given user.
    std::unique_ptr<RpcClient> Terminal(int32_t usuario, const std::string& login) {
        auto c = std::make_unique<RpcClient>();
        // A copy of the default principal in which only the user id and login change. Any
        // difference in the answers therefore comes from the user and not from the agency or the
        // other session data.
        platform::rpc::Principal p = Operador;
        p.Usuario_Id = usuario;
        p.Usuario_Login = login;
        Conectar(*c, p);
        return c;
    }

    std::unique_ptr<horariostest::TDados> dados;
    vendasganchos::TEventosBPe eventosOriginais;
    TAgencia agencia, agenciaKacard;
    // Ids of the tickets made by Passagem, from which TearDown builds its IN list.
    std::vector<int32_t> passagens;
    // Initialised while the fixture is being constructed, before SetUp, so it reads through a
    // connection of its own and not through db. Members are initialised in declaration order, so
    // the lock in vez is already held when the greatest id is read. An empty log gives 0, and then
    // every line counts as new.
    int64_t logInicial = std::stoll(Valor0("SELECT COALESCE(MAX(Id), 0) FROM LogSistema"));

private:
    // Static, so that the initialiser of logInicial can use it while the object is still
    // incomplete. It has no marker for a missing row or a NULL, so it needs a query that always
    // returns a value, as COALESCE(MAX(Id), 0) does.
    static std::string Valor0(const std::string& sql) {
        auto c = velumar::test::OpenTestDb();
        platform::Query q(c.get());
        q.Open(sql);
        return q.Fields(0).AsString();
    }
};

// ---- Who may call --------------------------------------------------------------------------

TEST_F(ManutencaoSuporteTest, OnlyAnAdministratorsTerminalReachesTheModule) {
    const Bilhete b = Passagem(agencia);
    auto operador = Terminal(3004, "operador");
    // Reads and writes alike, for a user without the administration permission.
    EXPECT_EQ(Erro(*operador, "CarregarUFsHabilitadas"), kMsgSomenteAdministrador);
    EXPECT_EQ(Erro(*operador, "CarregarDadosPassagem", Chave(b)), kMsgSomenteAdministrador);
    // The id sent is the session's own, 3004, so the refusal comes from the missing permission and
    // not from the rule about acting in another user's name.
    EXPECT_EQ(Erro(*operador, "AlterarSitBilhete", {3004, b.Id, "C"}), kMsgSomenteAdministrador);
    // An administrator acts in no other user's name.
    EXPECT_EQ(Erro("AlterarSitBilhete", {3001, b.Id, "C"}), "Operação recusada: a sessão pertence a outro usuário.");
    // Neither of the two refused writes, from the operator or under user 3001, has touched the
    // ticket.
    EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + Id(b.Id)), "N");
    // The web platform has no support screen.
    const auto web = Rest("CarregarUFsHabilitadas");
    EXPECT_NE(web.Status, 200);
    EXPECT_NE(web.Corpo.find("Acesso negado"), std::string::npos) << web.Corpo;
    // The administrator's own terminal reads.
    EXPECT_EQ(Chamar("CarregarDadosPassagem", Chave(b)), json::value(nullptr));
    // The method has no return value, so the result above is null, and the data comes back through
    // the out parameters. The first is the passenger's name and the last the situation N. Pdv.Call
    // is used here because it exposes Out.
    EXPECT_EQ(Pdv.Call(Classe, "CarregarDadosPassagem", Chave(b)).Out,
              (json::array{"PASSAGEIRO SUPORTE", "", "", "N"}));
}

// ---- Situation and type --------------------------------------------------------------------

TEST_F(ManutencaoSuporteTest, SituationAndTypeChangeWithOneLogLineOutsideCardAgencies) {
    struct Caso {
        const char* metodo;
        const char* coluna;
        const char* novo;
        const char* titulo;
        const char* detalhe;
    };
    // Both corrections follow the same rules, so one body runs for each: SitBilh from N to C, then
    // TipoBilh from 01 to 15. The tickets are made anew in each pass, so the second correction
    // does not start from a ticket the first one changed.
    for (const Caso& c : {Caso{"AlterarSitBilhete", "SitBilh", "C", "Alterar situação do bilhete",
                               " Tipo de situação anterior: N alterado para: C"},
                          Caso{"AlterarTipoBilhete", "TipoBilh", "15", "Alterar tipo do bilhete",
                               " Tipo de bilhete anterior: 01 alterado para: 15"}}) {
        SCOPED_TRACE(c.metodo);
        const Bilhete kacard = Passagem(agenciaKacard), comum = Passagem(agencia);
        const std::string antes = Valor(std::string("SELECT ") + c.coluna + " FROM DaROD.MSGPA50 WHERE Id = " +
                                        Id(kacard.Id));
        // The agency's active account alone is enough for this refusal, since this ticket has no
        // sale. AlterarSituacaoBilhete in the next test is different: there a ticket without a
        // sale goes through.
        EXPECT_EQ(Erro(c.metodo, {3002, kacard.Id, c.novo}),
                  "Passagem emitida com vínculo \"ZEMLOR\" KaCard. Não é possível realizar alteração.");
        EXPECT_EQ(Valor(std::string("SELECT ") + c.coluna + " FROM DaROD.MSGPA50 WHERE Id = " + Id(kacard.Id)), antes);
        EXPECT_TRUE(Logs("Id " + Id(kacard.Id) + " ").empty());

        Chamar(c.metodo, {3002, comum.Id, c.novo});
        EXPECT_EQ(Valor(std::string("SELECT ") + c.coluna + " FROM DaROD.MSGPA50 WHERE Id = " + Id(comum.Id)), c.novo);
        // Comparing the whole vector checks the text and also that there is exactly one line.
        EXPECT_EQ(Logs("Id " + Id(comum.Id) + " "),
                  (std::vector<std::string>{std::string(c.titulo) + " | Id " + Id(comum.Id) + c.detalhe}));
    }
    EXPECT_EQ(Erro("AlterarSitBilhete", {3002, 0, "C"}), "Passagem informada não encontrada");
}

// Two tickets of the same card agency that differ only in the sale item. The one with a sale is
// refused and keeps N; the one without is changed to C and logged once.
TEST_F(ManutencaoSuporteTest, VoucherSituationIsRefusedOnlyForASoldTicketAtACardAgency) {
    const Bilhete vendida = Passagem(agenciaKacard), avulsa = Passagem(agenciaKacard);
    ItemBPe(Venda(agenciaKacard), vendida.Id);
    EXPECT_EQ(Erro("AlterarSituacaoBilhete", Com(Chave(vendida), {"C", 3002})),
              "Passagem emitida com vínculo \"ZEMLOR\" KaCard. Não é possível realizar alteração.");
    EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + Id(vendida.Id)), "N");

    // A card movement of "sale 0" gets no refund row from a ticket without a sale.
    dados->Inserir("VRK.VendaTransacaoCartao", {{"Tipo", V("Venda")}, {"Venda_Id", V(0)}, {"Valor", V(7)}});
    // Movements under sale 0 may exist already, so the count is taken before the call and compared
    // afterwards instead of being expected to be zero. The pattern stops before the letters where
    // the word may or may not carry accents.
    const int devolucoes = Contar("FROM VendaTransacaoCartao WHERE Venda_Id = 0 AND Tipo LIKE 'Devolu%'");
    EXPECT_TRUE(Chamar("AlterarSituacaoBilhete", Com(Chave(avulsa), {"C", 3002})).as_bool());
    EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + Id(avulsa.Id)), "C");
    EXPECT_EQ(Contar("FROM VendaTransacaoCartao WHERE Venda_Id = 0 AND Tipo LIKE 'Devolu%'"), devolucoes);
    EXPECT_EQ(Logs("Bilhete: " + avulsa.Numero).size(), 1u);
}

// A BP-e becomes a voucher unless its series is "000"; an id without a ticket is false.
TEST_F(ManutencaoSuporteTest, BPeBecomesVoucherExceptSeries000) {
    const Bilhete comum = Passagem(agencia), serie000 = Passagem(agencia);
    // Padded to the width of five that the column uses, so the module has to recognise "000"
    // behind the leading blanks.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET Serie = '  000' WHERE Id = " + Id(serie000.Id));
    struct Caso {
        const char* nome;
        int32_t id;
        bool resultado;
        const char* modelo;
    };
    // The model stays padded to ten characters after the change: three blanks before VOUCHER,
    // seven before BPE. A value written without them would fail the comparison below.
    for (const Caso& c : {Caso{"series 1", comum.Id, true, "   VOUCHER"}, Caso{"series 000", serie000.Id, false, "       BPE"},
                          Caso{"no ticket", 0, false, ""}}) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Chamar("AlterarBPe_Para_Voucher", {c.id}).as_bool(), c.resultado);
        // The brackets make the leading blanks part of a visible string, so the padding is
        // compared too. Id 0 has no row to read and is checked by its result alone.
        if (c.id) EXPECT_EQ(Valor("SELECT CONCAT('[', Modelo, ']') FROM DaROD.MSGPA50 WHERE Id = " + Id(c.id)),
                            std::string("[") + c.modelo + "]");
    }
}

// The seat of the ticket named by its key goes back to none, with one log line; another
// ticket keeps its seat, and another user's id is refused.
TEST_F(ManutencaoSuporteTest, SeatGoesBackOnlyForTheNamedTicket) {
    const Bilhete b = Passagem(agencia, "01", ", Poltrona", ", '12'"), vizinho = Passagem(agencia, "01", ", Poltrona", ", '13'");
    EXPECT_NE(Erro("VoltarPoltronaMarcada", Com(Chave(b), {3004})), "");
    EXPECT_EQ(Valor("SELECT Poltrona FROM DaROD.MSGPA50 WHERE Id = " + Id(b.Id)), "12");
    Chamar("VoltarPoltronaMarcada", Com(Chave(b), {3002}));
    // The seat must end as NULL, which Valor reports as "<null>"; an empty string would fail here.
    EXPECT_EQ(Valor("SELECT Poltrona FROM DaROD.MSGPA50 WHERE Id = " + Id(b.Id)), "<null>");
    EXPECT_EQ(Valor("SELECT Poltrona FROM DaROD.MSGPA50 WHERE Id = " + Id(vizinho.Id)), "13");
    EXPECT_EQ(Logs("Bilhete: " + b.Numero),
              (std::vector<std::string>{"Voltando poltrona marcada | Voltar poltrona marcada Empresa: 00001 Modelo: BPE "
                                        "Série: 1 Bilhete: " + b.Numero}));
}

// Tickets a and b share departure date, origin, line, direction and time, so asking about a has to
// list both. The sale of a has two payments, which a plain join would turn into two rows for that
// ticket.
TEST_F(ManutencaoSuporteTest, DuplicatesListOneRowPerTicketWithTheSalesFirstPaymentForm) {
    const std::string dup = ", Saida, CodOrig, CodLin, Sentido, HorInic";
    // The line code is generated for this test, so that tickets from elsewhere do not fall into
    // the same group and raise the row count above two.
    const std::string mesmos = ", '2027-12-03', '0001', '" + dados->Codigo("L") + "', 'I', '09:30:00'";
    const Bilhete a = Passagem(agencia, "01", dup, mesmos), b = Passagem(agencia, "01", dup, mesmos);
    const int32_t venda = Venda(agencia);
    ItemBPe(venda, a.Id);
    dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V("Dinheiro")}, {"Valor", V(10)}});
    dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V("Cartão")}, {"Valor", V(5)}});
    const auto p = velumar::test::PacoteDe(Chamar("ConsultarBilhetesDuplicados", Chave(a)));
    ASSERT_EQ(p->RowCount(), 2u);
    EXPECT_EQ(p->Value(0, p->FieldIndex("Id")).AsInteger(), a.Id);
    EXPECT_EQ(p->Value(0, p->FieldIndex("Venda_Id")).AsInteger(), venda);
    // Of the two payments, the one inserted first is shown, and the Cartão payment adds no third
    // row.
    EXPECT_EQ(p->Value(0, p->FieldIndex("FormaPagamento")).AsString(), "Dinheiro");
    EXPECT_EQ(p->Value(1, p->FieldIndex("Id")).AsInteger(), b.Id);
    // Ticket b has no sale, and its sale number reads as 0.
    EXPECT_EQ(p->Value(1, p->FieldIndex("Venda_Id")).AsInteger(), 0);
    Bilhete nenhum;
    nenhum.Numero = "7" + Digitos(8);
    EXPECT_EQ(Erro("ConsultarBilhetesDuplicados", Chave(nenhum)), "Passagem informada não encontrada");
}

// Two companies print forms of the same model, series and number: a correction names one.
TEST_F(ManutencaoSuporteTest, PrintedFormCorrectionTouchesOnlyTheNamedCompanysForm) {
    const std::string modelo = dados->Codigo("M"), serie = Digitos(4);
    const int32_t m = dados->Inserir("VRK.ModeloImpresso", {{"Codigo", V(modelo)}});
    const int32_t s = dados->Inserir("VRK.SerieImpresso", {{"Codigo", V(serie)}});
    std::vector<std::string> empresas;
    std::vector<int32_t> formas;
    // Builds, for each company, its own person, product and printed form number 123, while model
    // and series are shared. The company is then the only part of the key that tells the two forms
    // apart.
    for (int i = 0; i < 2; ++i) {
        const int32_t pessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Empresa impressos " + Id(i))}});
        empresas.push_back("9" + Digitos(4));
        dados->Inserir("VRK.PessoaEmpresa", {{"Codigo", V(empresas.back())}, {"Pessoa_Id", V(pessoa)}});
        const int32_t produto =
            dados->Inserir("VRK.Produto", {{"Codigo", V(dados->Codigo("P"))}, {"Pessoa_Id_Empresa", V(pessoa)}});
        dados->Inserir("VRK.ProdutoImpresso",
                       {{"Produto_Id", V(produto)}, {"ModeloImpresso_id", V(m)}, {"SerieImpresso_id", V(s)}});
        formas.push_back(dados->Inserir("VRK.ProdutoIndividual", {{"Produto_Id", V(produto)}, {"Numero", V(123)}}));
    }
    // The model is sent with a blank in front, so the reads also show that the padding of the key
    // does not stop the form from being found.
    auto flags = [&](const std::string& empresa, const std::string& numero) {
        return Pdv.Call(Classe, "CarregarDadosImpresso", {empresa, " " + modelo, serie, numero}).Out;
    };
    // The five flags go in the order Utilizado, Cancelado, Destruido, Extraviado, EmTransito.
    // True, false, false, false, true is therefore stored as "10001".
    EXPECT_TRUE(Chamar("AlterarDadosProdutoIndividual",
                       {empresas[1], modelo, serie, "123", true, false, false, false, true, 3002}).as_bool());
    EXPECT_EQ(Valor("SELECT CONCAT(Utilizado, Cancelado, Destruido, Extraviado, EmTransito) FROM ProdutoIndividual "
                    "WHERE Id = " + Id(formas[1])), "10001");
    EXPECT_EQ(Valor("SELECT CONCAT(Utilizado, Cancelado, Destruido, Extraviado, EmTransito) FROM ProdutoIndividual "
                    "WHERE Id = " + Id(formas[0])), "00000");
    EXPECT_EQ(flags(empresas[1], "123"), (json::array{true, false, false, false, true}));
    EXPECT_EQ(flags(empresas[0], "123"), (json::array{false, false, false, false, false}));
    // Reading a number that has no form answers five false flags, the same as a form nobody has
    // marked. The write below does tell the two apart, because it returns false when there is no
    // form.
    EXPECT_EQ(flags(empresas[1], "124"), (json::array{false, false, false, false, false}));
    EXPECT_FALSE(Chamar("AlterarDadosProdutoIndividual",
                        {empresas[1], modelo, serie, "124", true, true, true, true, true, 3002}).as_bool());
    // The number arrives as text and must convert to an integer; a bad one is an error with its
    // own message, not a form that was not found.
    EXPECT_EQ(Erro("CarregarDadosImpresso", {empresas[1], modelo, serie, "12a"}), "'12a' não é um valor inteiro válido");
}

// ---- Cash dates ----------------------------------------------------------------------------

TEST_F(ManutencaoSuporteTest, CashDatesMoveOrBecomeNullWithTheirLogLine) {
    // Dates travel as day counts in which day 0 is 1899-12-30. 2027-01-01 is 46388, and 10 June is
    // 160 days later: 46548.
    const double junho10 = 46548.0, junho11 = 46549.0;  // 2027-06-10 and 2027-06-11
    const Bilhete b = Passagem(agencia, "01", ", DataCaixa", ", '2027-06-01'");
    const int32_t remarcacao = dados->Inserir("VRK.VendaRemarcacao", {{"Venda_Id", V(Venda(agencia))},
                                                                      {"Msgpa50_Id", V(b.Id)},
                                                                      {"DataCaixa", V("2027-06-02")}});
    EXPECT_TRUE(Chamar("AlterarDataCaixaPassagem", Com(Chave(b), {junho10, false, 3002})).as_bool());
    EXPECT_EQ(Chamar("CarregarDadosPassagemDataCaixa", Chave(b)), json::value(junho10));
    // With the flag true the column becomes NULL although a date is sent as well. The read after
    // it turns that NULL into 0.0.
    EXPECT_TRUE(Chamar("AlterarDataCaixaPassagem", Com(Chave(b), {junho10, true, 3002})).as_bool());
    EXPECT_EQ(Valor("SELECT DataCaixa FROM DaROD.MSGPA50 WHERE Id = " + Id(b.Id)), "<null>");
    EXPECT_EQ(Chamar("CarregarDadosPassagemDataCaixa", Chave(b)), json::value(0.0));
    // Both calls logged the date they were sent, including the one that wrote NULL, so the same
    // text is found twice.
    EXPECT_EQ(Logs("Data Caixa: 10/06/2027 Codigo : 00001").size(), 2u);

    // The rebooking by its id, or through the ticket key with id 0.
    json::array porChave{0, "00001", "BPE", "1", b.Numero};
    // The row was inserted with 2 June, eight days before 10 June: 46548 - 8 = 46540.
    EXPECT_EQ(Chamar("CarregarDadosRemarcacaoDataCaixa", porChave), json::value(junho10 - 8));
    // The id is not zero, so the row is found by it alone. The four "x" values name no ticket and
    // would find nothing if the key were used.
    json::array alterar{remarcacao, "x", "x", "x", "x", junho11, false, 3002};
    EXPECT_TRUE(Chamar("AlterarDataCaixaRemarcacao", alterar).as_bool());
    EXPECT_EQ(Chamar("CarregarDadosRemarcacaoDataCaixa", {remarcacao, "x", "x", "x", "x"}), json::value(junho11));
    // Reading through the ticket key sees the date just written by id, so both ways lead to the
    // same row.
    EXPECT_EQ(Chamar("CarregarDadosRemarcacaoDataCaixa", porChave), json::value(junho11));

    // The substitution of the ticket as the replaced one; a zero date writes NULL.
    const Bilhete nova = Passagem(agencia);
    // The ticket already used above is the principal, that is the replaced one, and the new ticket
    // is the linked one. CarregarDadosPassagemVinculo is called below with the key of the replaced
    // ticket and has to reach the substitution through this link.
    const int32_t vinculo = dados->Inserir("VRK.PassagemVinculo", {{"Passagem_Id_Principal", V(b.Id)},
                                                                   {"Passagem_Id_Vinculada", V(nova.Id)},
                                                                   {"Tipo", V(3)}});
    const int32_t substituicao = dados->Inserir("VRK.VendaSubstituicao", {{"PassagemVinculo_Id", V(vinculo)},
                                                                          {"DataCaixa", V("2027-06-10")}});
    // One call gives both values: the cash date as its result and the id of the substitution in
    // Out. That id is what AlterarDataCaixaVendaSubstituicao takes.
    auto vinculoDe = [&] { return Pdv.Call(Classe, "CarregarDadosPassagemVinculo", Chave(b)); };
    EXPECT_EQ(vinculoDe().Result, json::value(junho10));
    EXPECT_EQ(vinculoDe().Out, (json::array{substituicao}));
    // The half is noon on 11 June. The date read back is 46549 exactly, so the time of day is not
    // kept.
    EXPECT_TRUE(Chamar("AlterarDataCaixaVendaSubstituicao", {substituicao, junho11 + 0.5, 3002}).as_bool());
    EXPECT_EQ(vinculoDe().Result, json::value(junho11));
    EXPECT_TRUE(Chamar("AlterarDataCaixaVendaSubstituicao", {substituicao, 0.0, 3002}).as_bool());
    EXPECT_EQ(Valor("SELECT DataCaixa FROM VendaSubstituicao WHERE Id = " + Id(substituicao)), "<null>");
    EXPECT_EQ(Logs("Data caixa Venda Substituição Id: " + Id(substituicao) + " ").size(), 2u);
}

// ---- Manual substitution link --------------------------------------------------------------

TEST_F(ManutencaoSuporteTest, ManualLinkIsWrittenOnceAndLogsTheNewTicketsSale) {
    const Bilhete antiga = Passagem(agencia), nova = Passagem(agencia), avulsa = Passagem(agencia);
    const int32_t venda = Venda(agencia);
    ItemBPe(venda, nova.Id);
    // Builds the eleven parameters: key of the old ticket, key of the new one, the value 12.5, a
    // flag and the user.
    auto vincular = [&](const Bilhete& a, const Bilhete& n) {
        return json::array{"00001", "BPE", "1", a.Numero, "00001", "BPE", "1", n.Numero, 12.5, false, 3002};
    };
    EXPECT_TRUE(Chamar("VincularPassagemSubstituicao", vincular(antiga, nova)).as_bool());
    EXPECT_EQ(Contar("FROM PassagemVinculo WHERE Passagem_Id_Principal = " + Id(antiga.Id) +
                     " AND Passagem_Id_Vinculada = " + Id(nova.Id) + " AND Tipo = 10"), 1);
    // The log text joins its fields without a separator, so the id of the old ticket runs straight
    // into the word that follows. The value is written with a decimal comma, 12.5 as "12,5".
    // Anything that searches these lines depends on this exact form.
    EXPECT_EQ(Logs("Passagem Id principal: " + Id(antiga.Id)),
              (std::vector<std::string>{"Vínculo de passagem substituição | Passagem Id principal: " + Id(antiga.Id) +
                                        "Passagem Id Vinculada: " + Id(nova.Id) + "Venda_Id: " + Id(venda) +
                                        "Valor: 12,5"}));
    // A repeat of the same pair is refused with a message, not answered with false, and the link
    // that exists stays as it is.
    EXPECT_EQ(Erro("VincularPassagemSubstituicao", vincular(antiga, nova)),
              "Já existe um vinculo de passagem! Exclua e tente novamente!");
    // A new ticket without a sale is logged with sale 0; a key that names no ticket names its side.
    EXPECT_TRUE(Chamar("VincularPassagemSubstituicao", vincular(avulsa, antiga)).as_bool());
    // Here the old ticket is avulsa and the new one is antiga, which has no sale item, hence the
    // 0. If no line was written, at(0) throws and the test fails there.
    EXPECT_NE(Logs("Passagem Id principal: " + Id(avulsa.Id)).at(0).find("Venda_Id: 0Valor"), std::string::npos);
    Bilhete inexistente;
    inexistente.Numero = "7" + Digitos(8);
    EXPECT_EQ(Erro("VincularPassagemSubstituicao", vincular(antiga, inexistente)),
              "Não foi possível encontrar a passagem \"Nova\"");
    EXPECT_EQ(Erro("VincularPassagemSubstituicao", vincular(inexistente, antiga)),
              "Não foi possível encontrar a passagem \"Antiga\"");
}

// ---- Pending sales -------------------------------------------------------------------------

TEST_F(ManutencaoSuporteTest, PendingSaleRoundTripAndCardMovementsStopIt) {
    const int32_t venda = Venda(agencia);
    EXPECT_TRUE(Chamar("ConfirmarVendaPendente", {venda, 3002}).as_bool());
    // Adding 0 makes MySQL return a number, so the text compared is "1" or "0" whatever type the
    // column has.
    EXPECT_EQ(Valor("SELECT Confirmada + 0 FROM Venda WHERE Id = " + Id(venda)), "1");
    EXPECT_EQ(Erro("ConfirmarVendaPendente", {venda, 3002}), "Venda não encontrada ou já confirmada!");
    EXPECT_TRUE(Chamar("VoltarVendaPendente", {venda, 3002}).as_bool());
    EXPECT_EQ(Valor("SELECT Confirmada + 0 FROM Venda WHERE Id = " + Id(venda)), "0");
    EXPECT_EQ(Erro("VoltarVendaPendente", {venda, 3002}), "Venda pendente ou não disponível!");
    const std::string n = "N° " + Id(venda);
    // Four calls were made and two were refused. Exactly two lines, in the order of the successful
    // calls, show that a refusal leaves no trace in the log.
    EXPECT_EQ(Logs(n), (std::vector<std::string>{"Confirmar venda pendente | Confirmar venda pendente " + n,
                                                 "Voltar venda pendente | Voltar venda pendente " + n}));

    // From here the sale is pending and has a card movement, and both directions are refused.
    // VoltarVendaPendente would refuse a pending sale anyway, but the message expected below is
    // the one about the card, so that check comes first.
    dados->Inserir("VRK.VendaTransacaoCartao", {{"Tipo", V("Venda")}, {"Venda_Id", V(venda)}, {"Valor", V(10)}});
    EXPECT_EQ(Erro("ConfirmarVendaPendente", {venda, 3002}),
              "Esta venda já foi vinculada á \"ZEMLOR\" KaCar não é possível confirmar a venda!");
    EXPECT_EQ(Erro("VoltarVendaPendente", {venda, 3002}),
              "Esta venda já foi vinculada á \"ZEMLOR\" KaCar não é possível voltar pendente!");
    EXPECT_EQ(Valor("SELECT Confirmada + 0 FROM Venda WHERE Id = " + Id(venda)), "0");
}

// ---- Sale numbers of web tickets -----------------------------------------------------------

TEST_F(ManutencaoSuporteTest, InternetTicketGetsOneSaleEvenFromTwoTerminals) {
    const Bilhete web = Passagem(agencia, "15"), balcao = Passagem(agencia, "01");
    EXPECT_TRUE(Chamar("GerarNumeroDeVendaPorPassagem", {web.Id, 3002}).as_bool());
    const std::string venda = Valor("SELECT Venda_Id FROM VendaItemBPe WHERE MSGPA50_Id = " + Id(web.Id));
    // The new sale is confirmed, belongs to the ticket's agency and takes its date and time from
    // the ticket's own Venda and Hora, not from the moment of the call. Agency and seller have no
    // separator between them: agency 40 gives "1VRK408161/7237/2027-11-20 10:15:00".
    EXPECT_EQ(Valor("SELECT CONCAT(Confirmada, Sistema, Seccionamento_Id, Pessoa_Id_Vendedor, '/', Usuarios_Id, '/', "
                    "DataRegistro, ' ', HoraRegistro) FROM Venda WHERE Id = " + venda),
              "1VRK" + Id(agencia.Id) + "8161/7237/2027-11-20 10:15:00");
    EXPECT_EQ(Logs("Id da passagem: " + Id(web.Id)),
              (std::vector<std::string>{"Gerando Nº de venda | Venda Id " + venda + " Id da passagem: " + Id(web.Id)}));
    // Already sold: nothing more, and false.
    EXPECT_FALSE(Chamar("GerarNumeroDeVendaPorPassagem", {web.Id, 3002}).as_bool());
    EXPECT_EQ(Erro("GerarNumeroDeVendaPorPassagem", {balcao.Id, 3002}),
              "Recurso disponível apenas para passagens do tipo \"INTERNET\"");
    // One item for the two tickets together: the repeated call added none for the web ticket, and
    // the refused one none for the counter ticket.
    EXPECT_EQ(Contar("FROM VendaItemBPe WHERE MSGPA50_Id IN (" + Id(web.Id) + "," + Id(balcao.Id) + ")"), 1);

    const Bilhete disputada = Passagem(agencia, "15");
    // The same user as the default terminal on a second connection, so both calls are allowed and
    // only the race decides which of them creates the sale.
    auto outro = Terminal(3002, "admin");
    std::atomic<int> criadas{0};
    std::vector<std::thread> ts;
    for (RpcClient* c : {&Pdv, outro.get()})
        ts.emplace_back([&, c] {
            // An exception that leaves a std::thread function ends the whole process. It is caught
            // here and reported as a failure of this test; the same is done in the ALP numbering
            // threads.
            try {
                if (Chamar(*c, "GerarNumeroDeVendaPorPassagem", {disputada.Id, 3002}).Result.as_bool()) ++criadas;
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        });
    for (auto& t : ts) t.join();
    // One terminal receives true and the other false, and the table holds a single item. Checking
    // both shows that the loser is told that it created nothing.
    EXPECT_EQ(criadas.load(), 1);
    EXPECT_EQ(Contar("FROM VendaItemBPe WHERE MSGPA50_Id = " + Id(disputada.Id)), 1);
}

// ---- Payment plans -------------------------------------------------------------------------

TEST_F(ManutencaoSuporteTest, PaymentPlanRemovalRefundsTheCardMovementAndLogsOnce) {
    // One sale with two plans, of 25 and 9, and a single card movement of 25. The module pairs a
    // plan with the card movement through the value, so only the first plan leads to a refund.
    const int32_t venda = Venda(agencia);
    const int32_t plano = dados->Inserir("VRK.PlanoAcerto", {{"Valor", V(25)}});
    const int32_t outroPlano = dados->Inserir("VRK.PlanoAcerto", {{"Valor", V(9)}});
    // The account is inactive, which keeps the agency outside the card programme, yet the refund
    // must still be written to it.
    const int32_t conta = dados->Inserir("VRK.SeccionamentoCartaoKacard", {{"Seccionamento_Id", V(agencia.Id)},
                                                                           {"Ativo", V(0)}});
    dados->Inserir("VRK.VendaTransacaoCartao", {{"Tipo", V("Venda")}, {"SeccionamentoCartaoKacard_Id", V(conta)},
                                                {"Venda_Id", V(venda)}, {"Valor", V(25)}});
    // The refund row is written by the module and its id is not known here, so it is removed
    // through the sale.
    Limpeza.push_back("DELETE FROM VendaTransacaoCartao WHERE Venda_Id = " + Id(venda));
    const int32_t vpa = dados->Inserir("VRK.VendaPlanoAcerto", {{"Venda_Id", V(venda)}, {"PlanoAcerto_Id", V(plano)}});
    const int32_t vpaSemCartao =
        dados->Inserir("VRK.VendaPlanoAcerto", {{"Venda_Id", V(venda)}, {"PlanoAcerto_Id", V(outroPlano)}});

    const auto formas = velumar::test::PacoteDe(Chamar("CarregarFormasDePagamentoDaVenda", {venda}));
    EXPECT_EQ(formas->RowCount(), 2u);

    EXPECT_TRUE(Chamar("ExcluirFormaDePagamentoDaVenda", {vpa, 3002}).as_bool());
    EXPECT_EQ(Contar("FROM VendaPlanoAcerto WHERE Id = " + Id(vpa)), 0);
    EXPECT_EQ(Valor("SELECT CONCAT(SeccionamentoCartaoKacard_Id, '/', Valor, '/', ALP_Id IS NULL) FROM "
                    "VendaTransacaoCartao WHERE Tipo = 'Devolucao' AND Venda_Id = " + Id(venda)),
              Id(conta) + "/25.0000/1");
    EXPECT_EQ(Logs("Venda Plano Acerto Id : " + Id(vpa)).size(), 1u);
    // A value no card sale carries: removed without a refund row.
    EXPECT_TRUE(Chamar("ExcluirFormaDePagamentoDaVenda", {vpaSemCartao, 3002}).as_bool());
    // Still only the refund from the first removal: the plan of 9 matched no card sale.
    EXPECT_EQ(Contar("FROM VendaTransacaoCartao WHERE Tipo = 'Devolucao' AND Venda_Id = " + Id(venda)), 1);
    // Gone already: false and no further line.
    EXPECT_FALSE(Chamar("ExcluirFormaDePagamentoDaVenda", {vpa, 3002}).as_bool());
    EXPECT_EQ(Logs("Venda Plano Acerto Id : " + Id(vpa)).size(), 1u);
}

// ---- TEF authorisation codes ---------------------------------------------------------------

TEST_F(ManutencaoSuporteTest, TefCodeIsCorrectedAndFindsItsSalesTickets) {
    // Two sales that hold their ticket in different tables, VendaItemBPe for the first and
    // VendaItem for the second. The search by authorisation code has to find tickets of both
    // kinds.
    const Bilhete bpe = Passagem(agencia), antiga = Passagem(agencia);
    const int32_t vendaBPe = Venda(agencia), vendaAntiga = Venda(agencia);
    ItemBPe(vendaBPe, bpe.Id);
    dados->Inserir("VRK.VendaItem", {{"Venda_Id", V(vendaAntiga)}, {"MSGPA50_Id", V(antiga.Id)}});
    const std::string codigo = dados->Codigo("C"), outro = dados->Codigo("D"), novo = dados->Codigo("N");
    const int32_t tef = dados->Inserir("VRK.AcertoTEF", {{"Venda_Id", V(vendaBPe)}, {"CodigoAutorizacao", V(codigo)},
                                                         {"DataRegistro", V("2027-06-10")}});
    dados->Inserir("VRK.AcertoTEF", {{"Venda_Id", V(vendaAntiga)}, {"CodigoAutorizacao", V(outro)},
                                     {"DataRegistro", V("2027-06-10")}});

    // An unknown code changes nothing: the result is false and the explanation comes in the out
    // parameter, not as an error.
    auto r = Pdv.Call(Classe, "AlterarCodigoAutorizacaoTEF", {dados->Codigo("X"), novo, 3002});
    EXPECT_EQ(r.Result, json::value(false));
    EXPECT_EQ(r.Out, (json::array{"Não foi encontrado nenhum acerto tef com este código informado!"}));
    r = Pdv.Call(Classe, "AlterarCodigoAutorizacaoTEF", {codigo, novo, 3002});
    EXPECT_EQ(r.Result, json::value(true));
    EXPECT_EQ(Valor("SELECT CodigoAutorizacao FROM AcertoTEF WHERE Id = " + Id(tef)), novo);

    // From 2027-01-01: the BP-e sale through its procedure, the older item's through the
    // procedure's table; from 2028-01-01 nothing.
    const auto pbpe = velumar::test::PacoteDe(Chamar("ConsultarPassagensPorCodigoAutorizacaoTEF", {novo, 46388.0, 3002}));
    EXPECT_GE(pbpe->RowCount(), 1u);
    const auto pantiga =
        velumar::test::PacoteDe(Chamar("ConsultarPassagensPorCodigoAutorizacaoTEF", {outro, 46388.0, 3002}));
    ASSERT_EQ(pantiga->RowCount(), 1u);
    EXPECT_EQ(pantiga->Value(0, pantiga->FieldIndex("Id")).AsInteger(), antiga.Id);
    // 46753 is 2028-01-01, after the payment, so nothing qualifies. The answer is then the
    // "unassigned" object and not a packet without rows, and it must not be passed to PacoteDe.
    EXPECT_EQ(Chamar("ConsultarPassagensPorCodigoAutorizacaoTEF", {outro, 46753.0, 3002}),
              (json::value{{"unassigned", true}}));
}

// ---- ALP numbering -------------------------------------------------------------------------

// One numbering for the support correction and the ALP module's confirmation: the kind's
// greatest number plus one, taken under the kind's database lock. Two support terminals
// and a confirmation through the same numbering, at once, hand out three numbers, none in
// use before; a kind that is not numbered gets 0 every time.
TEST_F(ManutencaoSuporteTest, AlpNumbersComeFromTheOneAlpNumberingAcrossTerminals) {
    const std::string tipo = "Remessa";
    auto outro = Terminal(3002, "admin");
    // A race may go well by luck, so it is repeated three times with new ALPs. Each round starts
    // from the greatest number that the round before left.
    for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE("rodada " + std::to_string(rodada));
        const int32_t a = dados->Inserir("VRK.ALP", {{"Tipo", V(tipo)}, {"Confirmada", V(0)}});
        const int32_t b = dados->Inserir("VRK.ALP", {{"Tipo", V(tipo)}, {"Confirmada", V(0)}});
        const int32_t c = dados->Inserir("VRK.ALP", {{"Tipo", V(tipo)}, {"Confirmada", V(0)}});
        // Without any numbered ALP of this kind the result is -1, so that the check for new
        // numbers further down also holds when the first number given is 0.
        const int antes = std::stoi(Valor("SELECT COALESCE(MAX(Numero), -1) FROM ALP WHERE Tipo = 'Remessa'"));
        std::vector<std::thread> ts;
        for (auto [cliente, alp] : {std::pair<RpcClient*, int32_t>{&Pdv, a}, {outro.get(), b}})
            ts.emplace_back([&, cliente, alp] {
                try {
                    EXPECT_TRUE(Chamar(*cliente, "GerarNumeroEConfirmarALP", {alp, tipo}).Result.as_bool());
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                }
            });
        // The ALP module's confirmation, on a connection of its own, holding its number a while.
        ts.emplace_back([&] {
            try {
                auto conexao = velumar::test::OpenTestDb();
                // Declared before the transaction on purpose. Locals are destroyed in reverse
                // order, so numeracao outlives t and the number is committed before the numbering
                // object goes away. If the lock ended before the commit, another terminal could
                // still read the old maximum and hand out the same number.
                const TNumeracaoALP numeracao(*conexao, tipo);
                platform::Transaction t(*conexao);
                const int32_t numero = numeracao.Proximo();
                // Widens the gap between choosing the number and writing it. A terminal that did
                // not wait for the lock would very likely read the old maximum in this time and
                // show up as a repeated number.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                conexao->ExecSQL("UPDATE VRK.ALP SET Numero = " + std::to_string(numero) +
                                 ", Confirmada = 1 WHERE Id = " + Id(c));
                t.Commit();
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        });
        for (auto& t : ts) t.join();
        const std::string ids = Id(a) + "," + Id(b) + "," + Id(c);
        // COUNT(DISTINCT) skips NULLs, so 3 means that the three ALPs are confirmed, numbered and
        // all different. If the maximum was 41 they hold 42, 43 and 44, in whatever order the
        // threads got through.
        EXPECT_EQ(Valor("SELECT COUNT(DISTINCT Numero) FROM ALP WHERE Confirmada = 1 AND Id IN (" + ids + ")"), "3");
        EXPECT_EQ(Valor("SELECT MIN(Numero) > " + std::to_string(antes) + " FROM ALP WHERE Id IN (" + ids + ")"), "1");
    }

    // A kind outside the four numbered ones.
    const std::string outroTipo = dados->Codigo("T");
    // Done twice to show that 0 is a fixed answer for such a kind and not the start of a count:
    // the second ALP would otherwise get 1.
    for (int i = 0; i < 2; ++i) {
        const int32_t alp = dados->Inserir("VRK.ALP", {{"Tipo", V(outroTipo)}, {"Confirmada", V(0)}});
        ASSERT_TRUE(Chamar(Pdv, "GerarNumeroEConfirmarALP", {alp, outroTipo}).Result.as_bool());
        EXPECT_EQ(Valor("SELECT CONCAT(Confirmada, '/', Numero) FROM ALP WHERE Id = " + Id(alp)), "1/0");
    }
    // The kind sent must be the one stored on the ALP. When it is not, the ALP stays unconfirmed
    // and without a number, "0/-", so a wrong kind cannot draw from another kind's numbering.
    const int32_t c = dados->Inserir("VRK.ALP", {{"Tipo", V(outroTipo)}, {"Confirmada", V(0)}});
    EXPECT_EQ(Erro("GerarNumeroEConfirmarALP", {c, "Outro tipo"}),
              "Erro ao gerar número e confirmar ALP: O tipo informado não é o tipo da ALP.");
    EXPECT_EQ(Valor("SELECT CONCAT(Confirmada, '/', COALESCE(Numero, '-')) FROM ALP WHERE Id = " + Id(c)), "0/-");
}

// The counterpart of an ALP moves to the agent and agency given; another ALP's stays.
TEST_F(ManutencaoSuporteTest, CounterpartMovesOnlyForTheNamedAlp) {
    const int32_t alp = dados->Inserir("VRK.ALP", {{"Tipo", V("Agência")}, {"Confirmada", V(0)}});
    const int32_t outra = dados->Inserir("VRK.ALP", {{"Tipo", V("Agência")}, {"Confirmada", V(0)}});
    const int32_t cp = dados->Inserir("VRK.AlpContraPartida", {{"Alp_Id", V(alp)}, {"Pessoa_Id_AgenteEmitente", V(3001)},
                                                               {"Seccionamento_Id_AgenciaEmitente", V(1)}});
    const int32_t cpOutra = dados->Inserir("VRK.AlpContraPartida", {{"Alp_Id", V(outra)},
                                                                    {"Pessoa_Id_AgenteEmitente", V(3001)},
                                                                    {"Seccionamento_Id_AgenciaEmitente", V(1)}});
    // The parameters are the ALP, the new agent and the new agency. The row is found through its
    // Alp_Id, so the identical counterpart of the other ALP shows whether the update reached too
    // far.
    Chamar("AtualizarContraPartida", {alp, 3003, agencia.Id});
    auto linha = [&](int32_t id) {
        return Valor("SELECT CONCAT(Pessoa_Id_AgenteEmitente, '/', Seccionamento_Id_AgenciaEmitente) FROM "
                     "AlpContraPartida WHERE Id = " + Id(id));
    };
    EXPECT_EQ(linha(cp), "3003/" + Id(agencia.Id));
    EXPECT_EQ(linha(cpOutra), "3001/1");
}

// ---- November 2019 web tickets -------------------------------------------------------------

// The two fixed lists: web tickets sold from 1 to 28 November 2019 for trips from the 29th,
// valid, not reservations, of the web agencies, by trip and time; the second only those
// issued from an ALP reservation, with the rows of the issue.
TEST_F(ManutencaoSuporteTest, NovemberWebListsKeepTheirFixedFilter) {
    struct Caso {
        const char* nome;
        const char* ajuste;  // SET clause on the ticket
        bool listada;
    };
    // The first entry meets the whole filter. Those expected to be left out change a single
    // condition from it, so a failure points to one part of the filter. The last one changes the
    // agency and the trip date and must still be listed.
    const std::vector<Caso> casos = {
        {"in the list", "", true},
        {"sold on the 29th", ", Venda = '2019-11-29'", false},
        {"sold in October", ", Venda = '2019-10-31'", false},
        {"trip on the 28th", ", Viagem = '2019-11-28'", false},
        {"not a web ticket", ", TipoBilh = '01'", false},
        {"cancelled", ", SitBilh = 'C'", false},
        {"a reservation", ", Modelo = '   RESERVA'", false},
        {"not a web agency", ", CodAgExt = '0001'", false},
        {"another web agency, earlier trip", ", CodAgExt = '9990', Viagem = '2019-11-29'", true},
    };
    std::vector<int32_t> ids;
    for (const Caso& c : casos) {
        const Bilhete b = Passagem(agencia, "15");
        // The adjustment is appended after the base values, so a column can be assigned twice. In
        // a single-table UPDATE MySQL applies assignments from left to right and the later one
        // wins: Venda is first 2019-11-10 and then 2019-11-29.
        db->ExecSQL(std::string("UPDATE DaROD.MSGPA50 SET Venda = '2019-11-10', Viagem = '2019-12-01', HorPart = "
                                "'08:00:00', CodAgExt = '9998'") + c.ajuste + " WHERE Id = " + Id(b.Id));
        // The ids keep the order of casos, so ids[0] is the ticket in the list and ids.back() the
        // one with the earlier trip.
        ids.push_back(b.Id);
    }
    // The first ticket was issued from an ALP reservation.
    const int32_t alp = dados->Inserir("VRK.ALP", {{"Tipo", V("Web")}});
    const int32_t itinerario = dados->Inserir("VRK.ALPPassagem", {{"ALP_Id", V(alp)}});
    dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(ids[0])}});
    dados->Inserir("VRK.ALPPassagemEmitida", {{"ALPPassagem_Id", V(itinerario)}, {"MSGPA50_Id", V(ids[0])}});

    // The lists cover the whole database, so the answer is reduced to this test's tickets, in the
    // order received. Rows of ours must also arrive with Selecao 0.
    auto nossos = [&](const json::value& resposta) {
        const auto p = velumar::test::PacoteDe(resposta);
        std::vector<int32_t> r;
        for (size_t i = 0; i < p->RowCount(); ++i) {
            const int32_t id = p->Value(i, p->FieldIndex("Id")).AsInteger();
            if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
                EXPECT_EQ(p->Value(i, p->FieldIndex("Selecao")).AsInteger(), 0);
                r.push_back(id);
            }
        }
        return r;
    };
    // The earlier trip comes first.
    EXPECT_EQ(nossos(Chamar("CarregarPassagensWebCancelar")), (std::vector<int32_t>{ids.back(), ids[0]}));
    const auto emitidas = Chamar("CarregarPassagensWebEmitidasBPE");
    // The ticket with the earlier trip passes the same date and agency filter but was given no
    // issue rows, so it is missing from this second list.
    EXPECT_EQ(nossos(emitidas), std::vector<int32_t>{ids[0]});
    const auto p = velumar::test::PacoteDe(emitidas);
    EXPECT_GE(p->FieldIndex("ALPPassagem_Id"), 0);
    EXPECT_GE(p->FieldIndex("ALP_Id"), 0);
}

// ---- BP-e contingency and users ------------------------------------------------------------

TEST_F(ManutencaoSuporteTest, ContingencySwitchIsWhatTheEventsModuleLists) {
    // The code falls between 8000 and 8998 and the abbreviation is Z plus a letter: 8000 leaves 18
    // when divided by 26, which gives "ZS". No Brazilian state abbreviation begins with Z, so the
    // real rows are not touched.
    const int codigo = 8000 + int(std::random_device{}() % 999);
    const std::string sigla = std::string("Z") + char('A' + codigo % 26);
    dados->Inserir("BPe.UF", {{"Sigla", V(sigla)}, {"CodigoIBGE", V(codigo)}, {"Nome", V("Estado Teste")}});
    dados->Inserir("BPe.WebService", {{"UF_CodigoIBGE", V(codigo)}, {"ContingenciaManual", V(0)}});
    // Asks the events module, through the same terminal, whether it lists the state. The switch is
    // thus judged by what another module sees and not only by the column it writes.
    auto contingencia = [&] {
        const auto p = velumar::test::PacoteDe(Pdv.Call("TSMEvento", "UF_ContingenciaManual", {}).Result);
        const int c = p->FieldIndex("Sigla");
        for (size_t i = 0; i < p->RowCount(); ++i)
            if (p->Value(i, c).AsString() == sigla) return true;
        return false;
    };
    EXPECT_TRUE(Chamar("HabilitarDesabilitarModoContingenciaUF", {codigo, true}).as_bool());
    EXPECT_TRUE(contingencia());
    const auto ufs = velumar::test::PacoteDe(Chamar("CarregarUFsHabilitadas"));
    bool achou = false;
    for (size_t i = 0; i < ufs->RowCount(); ++i)
        if (ufs->Value(i, ufs->FieldIndex("UF_CodigoIBGE")).AsInteger() == codigo) {
            achou = true;
            EXPECT_EQ(ufs->Value(i, ufs->FieldIndex("UF")).AsString(), "Estado Teste - " + sigla);
            EXPECT_EQ(ufs->Value(i, ufs->FieldIndex("Contingencia")).AsInteger(), 1);
        }
    EXPECT_TRUE(achou);
    EXPECT_TRUE(Chamar("HabilitarDesabilitarModoContingenciaUF", {codigo, false}).as_bool());
    EXPECT_FALSE(contingencia());
    // Adding 1000 gives 9000 to 9998, outside the range this test draws from, so a state left over
    // from another run of it cannot match.
    EXPECT_EQ(Erro("HabilitarDesabilitarModoContingenciaUF", {codigo + 1000, true}),
              "Erro ao habilitar/desabilitar modo contingência: UF não encontrada: " + Id(codigo + 1000));
}

TEST_F(ManutencaoSuporteTest, AgencyCodeIsWrittenWithFourDigits) {
    // The test needs this exact code, because its leading zero is the point. If the agency already
    // exists, its own users would upset the count below, so the test is skipped.
    if (Valor("SELECT COUNT(*) FROM VRK.Seccionamento WHERE Codigo = '0973'") != "0")
        GTEST_SKIP() << "agência 0973 já existe";
    const int32_t ag = dados->Inserir("VRK.Seccionamento", {{"Codigo", V("0973")}, {"Nome", V("Agencia Doze")}});
    dados->Inserir("VRK.Usuarios", {{"Login", V(dados->Codigo("U"))}, {"Nome", V("Usuario Doze")}, {"Tipo", V("U")},
                                    {"Ativo", V(1)}, {"Seccionamento_Id", V(ag)}});
    dados->Inserir("VRK.Usuarios", {{"Login", V(dados->Codigo("I"))}, {"Nome", V("Inativo Doze")}, {"Tipo", V("U")},
                                    {"Ativo", V(0)}, {"Seccionamento_Id", V(ag)}});
    // The agency goes in as the integer 973 and has to be looked up as "0973". The inactive user
    // of the same agency must not appear, which leaves one row.
    const auto p = velumar::test::PacoteDe(Chamar("CarregarUsuariosAtivosPorAgencia", {973}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, p->FieldIndex("Nome")).AsString(), "Usuario Doze");
    EXPECT_EQ(p->Value(0, p->FieldIndex("agencia")).AsString(), "Agencia Doze");
}

// ---- Issued web ticket back to its ALP -----------------------------------------------------

TEST_F(ManutencaoSuporteTest, IssuedWebTicketGoesBackToItsAlpAllOrNothing) {
    // The clone takes its series from this counter row for the agency, company and model RESERVA,
    // which is why "77" is expected on the reservation below.
    dados->Inserir("VRK.SerieBilheteContador", {{"Agencia", V(agencia.Codigo)}, {"Empresa", V("00001")},
                                                {"Modelo", V("RESERVA")}, {"Serie", V("77")}, {"UltimoBilhete", V(0)}});
    const int32_t alp = dados->Inserir("VRK.ALP", {{"Tipo", V("Web")}});
    const int32_t alpPassagem = dados->Inserir("VRK.ALPPassagem", {{"ALP_Id", V(alp)}});
    // Makes a ticket with the two rows that tie it to the ALP: its complement and its issue
    // record. It is used twice, for the clone that succeeds and for the one that is rejected.
    auto emitida = [&] {
        struct R {
            Bilhete b;
            int32_t complemento, emissao;
        } r;
        // The zero date is deliberate: the reservation must receive NULL in DataCaixa, not a copy
        // of '0000-00-00'.
        r.b = Passagem(agencia, "15", ", DataCaixa, HorInic", ", '0000-00-00', '08:00:00'");
        r.complemento = dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(r.b.Id)}});
        r.emissao = dados->Inserir("VRK.ALPPassagemEmitida", {{"ALPPassagem_Id", V(alpPassagem)},
                                                              {"MSGPA50_Id", V(r.b.Id)}});
        return r;
    };
    std::vector<int32_t> cancelados;
    bool recusar = false;
    // Starts from the original hooks, so that Cancelamento is the only one replaced. The
    // replacement records the ticket it is called for, or throws when recusar is set, which stands
    // for the service rejecting the event.
    auto eventos = eventosOriginais;
    eventos.Cancelamento = [&](int32_t passagem, std::string&, std::string&) {
        if (recusar) throw platform::Exception("Evento rejeitado pelo serviço");
        cancelados.push_back(passagem);
    };
    vendasganchos::DefinirEventosBPe(eventos);

    const auto ok = emitida();
    EXPECT_TRUE(Chamar("ClonarPassagemEmitidaEmReserva", {ok.b.Id, ok.complemento, ok.emissao, alpPassagem}).as_bool());
    // The reservation keeps the number of the issued ticket and changes only the model, so this
    // search finds it.
    const std::string reserva = Valor("SELECT Id FROM DaROD.MSGPA50 WHERE Modelo = '   RESERVA' AND Bilhete = LPAD('" +
                                      ok.b.Numero + "', 10, '0')");
    ASSERT_NE(reserva, "<none>");
    EXPECT_EQ(Valor("SELECT CONCAT(Serie, '/', TipoBilh, '/', HorInic, '/', COALESCE(DataCaixa, 'nulo'), '/', "
                    "NomePass) FROM DaROD.MSGPA50 WHERE Id = " + reserva),
              "77/15/08:00:00/nulo/PASSAGEIRO SUPORTE");
    // The complement row is moved, not copied: the same row now points to the reservation.
    EXPECT_EQ(Valor("SELECT MSGPA50_Id FROM DaROD.MSGPA50Complemento WHERE Id = " + Id(ok.complemento)), reserva);
    EXPECT_EQ(Contar("FROM ALPPassagemReserva WHERE AlpPassagem_Id = " + Id(alpPassagem) + " AND MSGPA50_Id = " +
                     reserva), 1);
    EXPECT_EQ(Contar("FROM ALPPassagemEmitida WHERE Id = " + Id(ok.emissao)), 0);
    // The cancellation event was sent once, for the issued ticket and not for the reservation.
    EXPECT_EQ(cancelados, std::vector<int32_t>{ok.b.Id});
    // The issued ticket itself is cancelled separately.
    EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + Id(ok.b.Id)), "N");
    EXPECT_TRUE(Chamar("AtualizarPassagemWebCancelar", {ok.b.Id}).as_bool());
    EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + Id(ok.b.Id)), "C");

    recusar = true;
    const auto recusada = emitida();
    // The exception thrown by the hook reaches the terminal as the text of the error, behind
    // "Erro: ".
    EXPECT_EQ(Erro("ClonarPassagemEmitidaEmReserva",
                   {recusada.b.Id, recusada.complemento, recusada.emissao, alpPassagem}),
              "Erro: Evento rejeitado pelo serviço");
    // After the rejection nothing may remain half done: no reservation exists, the complement
    // still points to the ticket and the issue record is still there. The event therefore belongs
    // to the same unit of work as the rows.
    EXPECT_EQ(Contar("FROM DaROD.MSGPA50 WHERE Modelo = '   RESERVA' AND Bilhete = LPAD('" + recusada.b.Numero +
                     "', 10, '0')"), 0);
    EXPECT_EQ(Valor("SELECT MSGPA50_Id FROM DaROD.MSGPA50Complemento WHERE Id = " + Id(recusada.complemento)),
              Id(recusada.b.Id));
    EXPECT_EQ(Contar("FROM ALPPassagemEmitida WHERE Id = " + Id(recusada.emissao)), 1);
    // This one row is the reservation from the successful clone. Both tickets use the same
    // ALPPassagem, so a 2 would mean that the rejected one left its row behind.
    EXPECT_EQ(Contar("FROM ALPPassagemReserva WHERE AlpPassagem_Id = " + Id(alpPassagem)), 1);
}

}  // namespace
