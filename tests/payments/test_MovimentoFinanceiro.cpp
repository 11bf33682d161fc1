// The agents' cash movements over TCP against the private database: opening, closing,
// items, the open movement, the summary per document kind and the item lists.
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "base/uTipo_Agencia.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Transfer.h"
#include "payments/PagamentosTeste.h"
#include "sales/VendasTeste.h"

namespace movimentofinanceirotest {
namespace {

namespace json = boost::json;
using horariostest::TDados;
using horariostest::V;

// Wraps a double as a Variant, so that money columns can stand beside the V(...) values in the
// field lists given to dados->Inserir.
platform::Variant D(double v) { return platform::Variant(v); }

// Two ways of writing data meet here. Abrir and Item go through the service by Chamar and so pass
// its checks, while Passagem and the direct dados->Inserir calls write rows the service is then
// asked about.
class MovimentoFinanceiroTest : public pagamentostest::AgenciaPropriaTest {
protected:
    MovimentoFinanceiroTest() : AgenciaPropriaTest("TSMMovimentoFinanceiro", "Agência caixa") {}
    void SetUp() override {
        AgenciaPropriaTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // test the code below would go on with an agency that may not have been created.
        if (HasFatalFailure()) return;
        const std::string a = std::to_string(agencia);
        // Items are queued ahead of their movements because the subselect finds them through the
        // movement rows; with those gone it would match nothing.
        Limpeza.push_back("DELETE FROM VRK.MovimentoFinanceiroItem WHERE MovimentoFinanceiro_Id IN (SELECT Id FROM "
                          "VRK.MovimentoFinanceiro WHERE Seccionamento_Id = " + a + ")");
        Limpeza.push_back("DELETE FROM VRK.MovimentoFinanceiro WHERE Seccionamento_Id = " + a);
    }
    // The items go while their movements still name the agency: the rows the test data
    // wrote (a movement among them) go before the list above runs.
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp stopped on a fatal failure, so the connection
        // may be null or the agency still 0 here.
        if (db && agencia != 0)
            db->ExecSQL("DELETE I FROM VRK.MovimentoFinanceiroItem I JOIN VRK.MovimentoFinanceiro M ON M.Id = "
                        "I.MovimentoFinanceiro_Id WHERE M.Seccionamento_Id = " + std::to_string(agencia));
        AgenciaPropriaTest::TearDown();
    }
    // Opens a movement through the service and returns its id. The insertion answers only true, so
    // the id comes from asking for the open movement afterwards. The expectation is not fatal:
    // after a refused opening the caller gets the id of whichever movement was already open, or 0.
    int32_t Abrir(const std::string& observacao = "") {
        TMovimentoFinanceiroAbertura m;
        m.Seccionamento_Id = agencia;
        m.Usuario_Id = Operador.Usuario_Id;
        m.Observacao = observacao;
        EXPECT_EQ(Chamar("InserirMovimentoFinanceiro", {platform::rpc::TransferToJson(m)}), json::value(true));
        return int32_t(Chamar("MovimentoFinanceiroEmAberto", {agencia, Operador.Usuario_Id}).to_number<int64_t>());
    }
    // Records one item through the service and expects it to be accepted; refusals are checked
    // with Erro instead. The amounts are ordered entry first, exit second.
    void Item(int32_t movimento, int kind, int32_t documento, double entrada, double saida) {
        EXPECT_EQ(Chamar("GravarMovimentoFinanceiroItem", {movimento, kind, documento, entrada, saida}), json::value(true));
    }
    // Inserts a ticket directly and returns its id. The boarding tax is fixed at 5 and the other
    // charges at 0, so a ticket is worth its fare plus 5: Passagem("N", 100) goes with an item of
    // 105, and a fare of 14.8 with one of 19.8. The number comes from a counter, so two tickets of
    // one test differ.
    int32_t Passagem(const char* sit, double tarifa) {
        return dados->Inserir("DaROD.MSGPA50",
                              {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V("   VOUCHER")},
                               {"Serie", V("1")}, {"Bilhete", V(dados->Codigo(std::to_string(++bilhetes)))},
                               {"Tarifa", D(tarifa)}, {"TaxaEmb", D(5)}, {"Seguro", D(0)}, {"Pedagio", D(0)},
                               {"Balsa", D(0)}, {"TipoBilh", V("01")}, {"SitBilh", V(sit)}, {"NomePass", V("RUI")}});
    }
    // GoogleTest builds a new fixture for each test, so the count restarts and the first ticket of
    // a test is number 1, which the summary test relies on when it checks the ticket's text.
    int bilhetes = 0;
};

// Opening (refused while the agent has an open movement there), the open movement (0
// without one, the newest of two a database may hold from before), items with a value or a
// document of 0 stored as NULL, closing, and another agent's movement refused.
TEST_F(MovimentoFinanceiroTest, OpeningItemsAndClosing) {
    EXPECT_EQ(Chamar("MovimentoFinanceiroEmAberto", {agencia, Operador.Usuario_Id}), json::value(0));
    const int32_t primeiro = Abrir();
    TMovimentoFinanceiroAbertura outra;
    outra.Seccionamento_Id = agencia;
    outra.Usuario_Id = Operador.Usuario_Id;
    outra.Observacao = "Segunda abertura";
    // The message must carry the id of the movement already open, and the count that follows shows
    // that the refused call left no second row.
    EXPECT_EQ(Erro("InserirMovimentoFinanceiro", {platform::rpc::TransferToJson(outra)}),
              "O agente já tem o movimento financeiro " + std::to_string(primeiro) +
                  " aberto nesta agência: feche-o antes de abrir outro.");
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.MovimentoFinanceiro WHERE Seccionamento_Id = " + std::to_string(agencia)),
              "1;");
    // Written directly because the service has just refused a second opening; this is the only way
    // here to have two movements open at once.
    const int32_t segundo = dados->Inserir("VRK.MovimentoFinanceiro", {{"Seccionamento_Id", V(agencia)},
                                                                        {"Usuario_Id", V(Operador.Usuario_Id)},
                                                                        {"Observacao", V("Turno da tarde")}});
    EXPECT_EQ(Chamar("MovimentoFinanceiroEmAberto", {agencia, Operador.Usuario_Id}), json::value(segundo));
    // Confirms that the later row has the higher id, so the answer above really is the newest and
    // not the first found.
    EXPECT_GT(segundo, primeiro);
    // An empty observation is expected back as NULL, shown as <vazio>. The direct row gave no
    // opening time, yet it must have one too.
    EXPECT_EQ(Linhas("SELECT IFNULL(Observacao, '<vazio>'), DataHoraAbertura IS NOT NULL FROM VRK.MovimentoFinanceiro "
                     "WHERE Seccionamento_Id = " + std::to_string(agencia) + " ORDER BY Id"),
              "<vazio>|1;Turno da tarde|1;");
    // The agent comes before the agency here, the reverse of MovimentoFinanceiroEmAberto. Both are
    // plain integers, so a swap would still compile.
    auto aberto = velumar::test::PacoteDe(Chamar("VerificarMovimentoFinanceiroAberto",
                                                 {Operador.Usuario_Id, agencia, platform::Now().Value}));
    ASSERT_EQ(aberto->RowCount(), 1u);
    EXPECT_EQ(aberto->Value(0, "Id").AsLargeInt(), segundo);
    // The date matters as well: asked for a day in 2020, before either movement was opened, the
    // same agent and agency get no row.
    EXPECT_EQ(velumar::test::PacoteDe(Chamar("VerificarMovimentoFinanceiroAberto",
                                             {Operador.Usuario_Id, agencia, platform::EncodeDate(2020, 1, 1).Value}))
                  ->RowCount(),
              0u);

    Item(segundo, 1, 0, 50, 0);
    // A refund of this test's own: the validation looks the document up in every movement.
    const int32_t devolucao =
        dados->Inserir("VRK.DevolucaoPassagem", {{"Seccionamento_Id_AgenciaEmitente", V(agencia)}});
    Item(segundo, 3, devolucao, 0, 12.5);
    // Linhas gives columns split by | and ends each row with a semicolon. The sale keeps only its
    // entry of 50 and the refund only its exit of 12.5; each 0 passed above must read back as
    // NULL.
    EXPECT_EQ(Linhas("SELECT DocumentoFinanceiro_Id, IFNULL(DocumentoFinanceiro_Documento_Id, 'NULL'), "
                     "IFNULL(ValorEntrada, 'NULL'), IFNULL(ValorSaida, 'NULL') FROM VRK.MovimentoFinanceiroItem "
                     "WHERE MovimentoFinanceiro_Id = " + std::to_string(segundo) + " ORDER BY Id"),
              "1|NULL|50.0000|NULL;3|" + std::to_string(devolucao) + "|NULL|12.5000;");
    auto validos = velumar::test::PacoteDe(Chamar("ValidarItemMovimentoFinanceiro", {3, devolucao}));
    ASSERT_EQ(validos->RowCount(), 1u);
    // The Id returned is that of the movement holding the document, not that of the item.
    EXPECT_EQ(validos->Value(0, "Id").AsLargeInt(), segundo);

    EXPECT_EQ(Chamar("FecharMovimentoFinanceiro", {segundo}), json::value(true));
    // Closing the newer movement leaves the older one open, so it becomes the answer again.
    EXPECT_EQ(Chamar("MovimentoFinanceiroEmAberto", {agencia, Operador.Usuario_Id}), json::value(primeiro));

    // Another agent's movement and another agency's opening are refused.
    const int32_t alheio = dados->Inserir("VRK.MovimentoFinanceiro", {{"Seccionamento_Id", V(agencia)},
                                                                       {"Usuario_Id", V(1)}});
    const std::string recusa = "Operação recusada: a sessão pertence a outro usuário.";
    // The closing puts its own prefix before the refusal, while recording an item returns the bare
    // text.
    EXPECT_EQ(Erro("FecharMovimentoFinanceiro", {alheio}), "Erro ao fechar movimento financeiro: " + recusa);
    EXPECT_EQ(Erro("GravarMovimentoFinanceiroItem", {alheio, 1, 1, 1, 0}), recusa);
    TMovimentoFinanceiroAbertura m;
    // The user is the session's own and only the agency is foreign, so the refusal can't come from
    // the user check. Only the presence of an error is checked, not its wording.
    m.Seccionamento_Id = 1;
    m.Usuario_Id = Operador.Usuario_Id;
    EXPECT_NE(Erro("InserirMovimentoFinanceiro", {platform::rpc::TransferToJson(m)}), "");
    // Two reads joined into one string: "0;" says the other agent's movement got no item, "1;"
    // that it is still open.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.MovimentoFinanceiroItem WHERE MovimentoFinanceiro_Id = " +
                     std::to_string(alheio)) +
                  Linhas("SELECT DataHoraFechamento IS NULL FROM VRK.MovimentoFinanceiro WHERE Id = " +
                         std::to_string(alheio)),
              "0;1;");
}

// A closed movement takes nothing and is not closed again; an open one takes only values
// on the side its kind moves, never negative. Each refusal writes nothing (read back); the
// open movement beside them takes its entry, its exit and its one closing.
TEST_F(MovimentoFinanceiroTest, ClosedMovementIsImmutableAndValuesKeepTheirSide) {
    const int32_t fechado = Abrir("Turno da manhã");
    Item(fechado, 1, 0, 40, 0);
    EXPECT_EQ(Chamar("FecharMovimentoFinanceiro", {fechado}), json::value(true));
    // This opening is accepted only because the first movement is already closed; Abrir would
    // otherwise meet the one-open-movement rule.
    const int32_t aberto = Abrir("Turno da tarde");
    const std::string f = std::to_string(fechado), a = std::to_string(aberto);
    // The closing time is read in the format the refusal message uses, so that the expected text
    // can be built from the stored value.
    const std::string quando =
        Linhas("SELECT DATE_FORMAT(DataHoraFechamento, '%d/%m/%Y %H:%i:%s') FROM VRK.MovimentoFinanceiro WHERE Id = " + f);
    // One row per movement with its id, its closing time or 'aberto', and its number of items. An
    // item that slipped in, or a second closing that moved the time, would change this text.
    const std::string estado = "SELECT CONCAT(M.Id, '|', IFNULL(M.DataHoraFechamento, 'aberto'), '|', (SELECT "
                               "COUNT(*) FROM VRK.MovimentoFinanceiroItem I WHERE I.MovimentoFinanceiro_Id = M.Id)) "
                               "FROM VRK.MovimentoFinanceiro M WHERE M.Id IN (" + f + ", " + a + ") ORDER BY M.Id";
    const std::string antes = Linhas(estado);

    // The last character of the read is the row's semicolon, which must not enter the message.
    const std::string fechadoEm = "O movimento financeiro " + f + " foi fechado em " +
                                  quando.substr(0, quando.size() - 1) + ": nada mais pode ser lançado nele nem alterado.";
    const std::string negativo = "Valor negativo não é aceito no movimento financeiro: a entrada e a saída são "
                                 "lançadas cada uma com o seu valor, sem sinal.";
    // One call that must be refused, with its exact error; oque only labels the case in a failure
    // report.
    struct Caso {
        const char* oque;
        const char* metodo;
        json::array args;
        std::string erro;
    };
    // Each case breaks one rule at a time. The items aimed at the closed movement would fit an
    // open one, as the accepted calls further down show. The negative amounts use kind 4, which
    // may move both sides, so the side rule can't be what refuses them. Kind 11 is one past the
    // last valid kind.
    const std::vector<Caso> casos{
        {"item num movimento fechado", "GravarMovimentoFinanceiroItem", {fechado, 1, 0, 100, 0}, fechadoEm},
        {"devolução num movimento fechado", "GravarMovimentoFinanceiroItem", {fechado, 3, 4242, 0, 25}, fechadoEm},
        {"fechar de novo", "FecharMovimentoFinanceiro", {fechado}, "Erro ao fechar movimento financeiro: " + fechadoEm},
        {"entrada negativa", "GravarMovimentoFinanceiroItem", {aberto, 4, 0, -1000, 0}, negativo},
        {"saída negativa", "GravarMovimentoFinanceiroItem", {aberto, 4, 0, 0, -0.01}, negativo},
        {"passagem vendida com saída", "GravarMovimentoFinanceiroItem", {aberto, 1, 0, 0, 50},
         "Passagem vendida só lança entrada no movimento financeiro."},
        {"devolução com entrada", "GravarMovimentoFinanceiroItem", {aberto, 3, 0, 50, 0},
         "Devolução de passagem só lança saída no movimento financeiro."},
        {"tipo sem documento", "GravarMovimentoFinanceiroItem", {aberto, 11, 0, 5, 0},
         "Tipo de documento financeiro inválido: 11 (os tipos vão de 1 a 10)."},
        {"movimento inexistente", "GravarMovimentoFinanceiroItem", {0, 1, 0, 5, 0},
         "Movimento financeiro não encontrado: 0"},
    };
    for (const Caso& c : casos) EXPECT_EQ(Erro(c.metodo, c.args), c.erro) << c.oque;
    EXPECT_EQ(Linhas(estado), antes);

    // The open movement goes on: an entry, a refund's exit, a substitution both ways, one closing.
    Item(aberto, 1, 0, 100, 0);
    // Nothing in this test creates a refund 4242; the point is the side, since the same kind of
    // item was refused in the closed movement and is taken here.
    Item(aberto, 3, 4242, 0, 30);
    Item(aberto, 4, 0, 10, 5);
    EXPECT_EQ(Chamar("FecharMovimentoFinanceiro", {aberto}), json::value(true));
    // Three items: entries 100 + 10 = 110, exits 30 + 5 = 35.
    EXPECT_EQ(Linhas("SELECT CONCAT(COUNT(*), '|', SUM(IFNULL(ValorEntrada, 0)), '|', SUM(IFNULL(ValorSaida, 0))) FROM "
                     "VRK.MovimentoFinanceiroItem WHERE MovimentoFinanceiro_Id = " + a),
              "3|110.0000|35.0000;");
    EXPECT_EQ(Chamar("MovimentoFinanceiroEmAberto", {agencia, Operador.Usuario_Id}), json::value(0));
}

// The summary per kind leaves out a ticket in "E" and takes a substitution's cash from its
// sale; the item lists: one row per ticket of a two-ticket refund, each with the refund's
// header values, the new and replaced tickets of a substitution; Null outside kinds 1..10.
TEST_F(MovimentoFinanceiroTest, SummaryAndItemLists) {
    const int32_t movimento = Abrir();
    const int32_t vendida = Passagem("N", 100);
    // A ticket in "E" worth 70 + 5 = 75. Its item is recorded like the other, so the summary and
    // the item list can be seen to treat it differently.
    const int32_t emitindo = Passagem("E", 70);
    Item(movimento, 1, vendida, 105, 0);
    Item(movimento, 1, emitindo, 75, 0);
    const int32_t cliente = dados->Inserir("VRK.Pessoa", {{"Nome", V("Cliente devolução")}});
    // The refund gives the boarding tax back and charges no penalty, which fixes the amounts
    // expected per ticket below.
    const int32_t devolucao = dados->Inserir(
        "VRK.DevolucaoPassagem", {{"Numero", V(9001)}, {"Situacao", V("Devolução")}, {"Pessoa_Id_Cliente", V(cliente)},
                                  {"ValorRestituirViaAgencia", D(150)}, {"DevolverTaxaEmb", V(1)}, {"CobrarMulta", V(0)}});
    const int32_t d1 = Passagem("D", 80), d2 = Passagem("D", 90);
    // Only the first ticket carries a commission, so the two rows of the item list must show
    // different amounts returned.
    dados->Inserir("VRK.DevolucaoPassagemItem", {{"DevolucaoPassagem_Id", V(devolucao)}, {"MSGPA50_Id", V(d1)},
                                                 {"Comissao", D(3)}});
    dados->Inserir("VRK.DevolucaoPassagemItem", {{"DevolucaoPassagem_Id", V(devolucao)}, {"MSGPA50_Id", V(d2)}});
    // A single item covers the whole refund of 150, though the refund has two tickets.
    Item(movimento, 3, devolucao, 0, 150);

    // A substitution, exempt from the fee, whose new sale took 30,00 in cash.
    const int32_t velha = Passagem("S", 60), nova = Passagem("N", 65);
    // The principal ticket is the replaced one and the linked ticket the new one; the list later
    // shows them as Tarifa 60 and Nova_Tarifa 65.
    const int32_t vinculo = dados->Inserir(
        "VRK.PassagemVinculo", {{"Passagem_Id_Principal", V(velha)}, {"Passagem_Id_Vinculada", V(nova)}, {"Tipo", V(3)}});
    const int32_t vendaNova = dados->Inserir("VRK.Venda", {{"Confirmada", V(1)}, {"Seccionamento_Id", V(agencia)}});
    dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(vendaNova)}, {"Tipo", V("Dinheiro")}, {"Valor", D(30)}});
    const int32_t substituicao = dados->Inserir(
        "VRK.VendaSubstituicao",
        {{"PassagemVinculo_Id", V(vinculo)}, {"Venda_Id", V(vendaNova)}, {"SubstituicaoIsencao_Id", V(5)}});
    // The document of a kind 4 item is the substitution row, not either of its tickets.
    Item(movimento, 4, substituicao, 30, 0);

    auto resumo = velumar::test::PacoteDe(Chamar("ListarMovimentoFinanceiro", {agencia, Operador.Usuario_Id}));
    // Fatal, because the rows are read by index below. They are expected in order of kind: 1, 3,
    // 4.
    ASSERT_EQ(resumo->RowCount(), 3u);
    EXPECT_EQ(resumo->Value(2, "DocumentoFinanceiro_Id").AsLargeInt(), 4);
    EXPECT_DOUBLE_EQ(resumo->Value(2, "SubstituicaoTotalDinheiro").AsFloat(), 30.0);
    auto trocas = velumar::test::PacoteDe(Chamar("ListarItensMovimentoFinanceiro", {movimento, 4}));
    ASSERT_EQ(trocas->RowCount(), 1u);
    EXPECT_EQ(trocas->Value(0, "Isenta").AsString(), "SIM");
    EXPECT_DOUBLE_EQ(trocas->Value(0, "Nova_Tarifa").AsFloat(), 65.0);
    EXPECT_DOUBLE_EQ(trocas->Value(0, "Tarifa").AsFloat(), 60.0);
    EXPECT_EQ(resumo->Value(0, "DocumentoFinanceiro_Id").AsLargeInt(), 1);
    // Two items of kind 1 were recorded, but the ticket in "E" is left out: the count is 1 and the
    // entry 105, not 180.
    EXPECT_EQ(resumo->Value(0, "Qtd").AsLargeInt(), 1);
    EXPECT_DOUBLE_EQ(resumo->Value(0, "ValorEntrada").AsFloat(), 105.0);
    EXPECT_EQ(resumo->Value(0, "DocumentoFinanceiro_Descricao").AsString(), "Passagem vendida");
    EXPECT_EQ(resumo->Value(1, "DocumentoFinanceiro_Id").AsLargeInt(), 3);
    EXPECT_DOUBLE_EQ(resumo->Value(1, "ValorSaida").AsFloat(), 150.0);

    auto itens = velumar::test::PacoteDe(Chamar("ListarItensMovimentoFinanceiro", {movimento, 3}));
    ASSERT_EQ(itens->RowCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(itens->Value(i, "Numero").AsLargeInt(), 9001);
        EXPECT_EQ(itens->Value(i, "Nome").AsString(), "Cliente devolução");
        // Both rows repeat the refund's full 150, so adding this column over the list would count
        // the refund twice.
        EXPECT_DOUBLE_EQ(itens->Value(i, "ValorSaida").AsFloat(), 150.0);
    }
    // Fare 80 and boarding tax 5 given back, less the commission of 3.
    EXPECT_DOUBLE_EQ(itens->Value(0, "ValorDevolvido").AsFloat(), 82.0);
    // The second ticket has no commission: 90 + 5 = 95.
    EXPECT_DOUBLE_EQ(itens->Value(1, "ValorDevolvido").AsFloat(), 95.0);

    auto vendidas = velumar::test::PacoteDe(Chamar("ListarItensMovimentoFinanceiro", {movimento, 1}));
    // Unlike the summary, the item list keeps the ticket in "E", hence two rows.
    ASSERT_EQ(vendidas->RowCount(), 2u);
    // The model is stored with leading spaces and must come back without them.
    EXPECT_EQ(vendidas->Value(0, "Passagem").AsString(),
              "00001 | VOUCHER | 1 | " + dados->Codigo("1"));
    EXPECT_DOUBLE_EQ(vendidas->Value(0, "Total").AsFloat(), 105.0);
    // Kinds with no items in this movement must still answer with an object, so a caller can tell
    // an empty list from an invalid kind.
    for (int kind = 2; kind <= 10; ++kind)
        EXPECT_TRUE(Chamar("ListarItensMovimentoFinanceiro", {movimento, kind}).is_object()) << kind;
    for (int kind : {0, 11, -1}) EXPECT_TRUE(Chamar("ListarItensMovimentoFinanceiro", {movimento, kind}).is_null()) << kind;
}

// A sale of two tickets paid by card is one settlement: the summary's card totals count it
// once however many of its tickets are items; a second sale adds its own, whatever form its
// tickets were sold on (BP-e, printed form, fiscal printer).
TEST_F(MovimentoFinanceiroTest, CardTotalsCountEachSaleOnce) {
    const int32_t movimento = Abrir();
    // Makes a sale with up to two card payments, CC for credit and CD for debit, and records each
    // of its tickets as an item of 19.8. An amount of 0 writes no payment row. The last argument
    // picks the table that ties tickets to the sale. The bilhetes parameter hides the fixture's
    // counter, which Passagem still advances.
    auto venda = [&](double credito, double debito, int bilhetes, const char* itens = "VRK.VendaItemBPe") {
        const int32_t v = dados->Inserir("VRK.Venda", {{"Confirmada", V(1)}, {"Seccionamento_Id", V(agencia)}});
        if (credito > 0)
            dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(v)}, {"Tipo", V("CC")}, {"Valor", D(credito)}});
        if (debito > 0)
            dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(v)}, {"Tipo", V("CD")}, {"Valor", D(debito)}});
        for (int i = 0; i < bilhetes; ++i) {
            const int32_t p = Passagem("N", 14.8);
            dados->Inserir(itens, {{"Venda_Id", V(v)}, {"MSGPA50_Id", V(p)}});
            Item(movimento, 1, p, 19.8, 0);
        }
    };
    venda(39.6, 0, 2);
    auto resumo = velumar::test::PacoteDe(Chamar("ListarMovimentoFinanceiro", {agencia, Operador.Usuario_Id}));
    ASSERT_EQ(resumo->RowCount(), 1u);
    EXPECT_EQ(resumo->Value(0, "Qtd").AsLargeInt(), 2);
    // Two tickets of 19.8 were paid by one card payment of 39.6. Adding the payment once per
    // ticket would give 79.2.
    EXPECT_DOUBLE_EQ(resumo->Value(0, "TotalCartaoCredito").AsFloat(), 39.6);
    EXPECT_DOUBLE_EQ(resumo->Value(0, "TotalCartaoDebito").AsFloat(), 0.0);
    venda(0, 20, 1);
    // A sale split over both cards, with three tickets: each payment must enter its own total
    // once.
    venda(10, 9.8, 3);
    resumo = velumar::test::PacoteDe(Chamar("ListarMovimentoFinanceiro", {agencia, Operador.Usuario_Id}));
    ASSERT_EQ(resumo->RowCount(), 1u);
    EXPECT_EQ(resumo->Value(0, "Qtd").AsLargeInt(), 6);
    // Credit 39.6 + 10 = 49.6 and debit 20 + 9.8 = 29.8, over 2 + 1 + 3 = 6 tickets.
    EXPECT_DOUBLE_EQ(resumo->Value(0, "TotalCartaoCredito").AsFloat(), 49.6);
    EXPECT_DOUBLE_EQ(resumo->Value(0, "TotalCartaoDebito").AsFloat(), 29.8);
    venda(12.5, 0, 1, "VRK.VendaItem");
    venda(0, 7.5, 2, "VRK.VendaItemECF");
    resumo = velumar::test::PacoteDe(Chamar("ListarMovimentoFinanceiro", {agencia, Operador.Usuario_Id}));
    ASSERT_EQ(resumo->RowCount(), 1u);
    EXPECT_EQ(resumo->Value(0, "Qtd").AsLargeInt(), 9);
    // The two sales from the other tables add to the same totals: credit 49.6 + 12.5 = 62.1, debit
    // 29.8 + 7.5 = 37.3, with 9 tickets in all. A summary that looked only in VRK.VendaItemBPe
    // would stay at the earlier amounts.
    EXPECT_DOUBLE_EQ(resumo->Value(0, "TotalCartaoCredito").AsFloat(), 62.1);
    EXPECT_DOUBLE_EQ(resumo->Value(0, "TotalCartaoDebito").AsFloat(), 37.3);
}

// The demo movement of agency 5601 answers the summary with its three kinds.
TEST_F(MovimentoFinanceiroTest, DemoMovementAnswers) {
    // Reads rows that must already be in the database, as nothing in this test writes them;
    // changing that data changes these expectations.
    auto resumo = velumar::test::PacoteDe(Chamar("ListarMovimentoFinanceiro", {56001, 3002}));
    ASSERT_EQ(resumo->RowCount(), 3u);
    EXPECT_EQ(resumo->Value(2, "DocumentoFinanceiro_Id").AsLargeInt(), 9);
    // The first argument is a movement id here, although the same number was passed as the agency
    // in the call above.
    auto tef = velumar::test::PacoteDe(Chamar("ListarItensMovimentoFinanceiro", {56001, 9}));
    ASSERT_EQ(tef->RowCount(), 1u);
    EXPECT_EQ(tef->Value(0, "TipoCartao").AsString(), "Crédito");
}

}  // namespace
}  // namespace movimentofinanceirotest
