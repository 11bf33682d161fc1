// The classic shipment module over TCP: agent shipments confirmed, received and reversed,
// conductor shipments confirmed and given their conductor, the receipt of every kind
// (also by two terminals at once), and the listings that split items by lost forms, list
// shipments to receive, registers and stock intervals.
#include <thread>

#include "base/uTipo_Agencia.h"
#include "stock/EstoqueTeste.h"

namespace estoquetest {
namespace {

using platform::Variant;

// Each test works in three steps: the helpers write rows straight into the database, a method of
// the module is called through an RPC session, and plain SQL then reads back what changed. Because
// the helpers go around the module, they move no forms: a test that starts from a shipment already
// sent must also put its forms in transit itself.
class RemessaClassicaTest : public EstoqueTest {
protected:
    RemessaClassicaTest() : EstoqueTest("TSMRemessaEstoque") {}

    // An employee of its own (person and employee code); its person id.
    int32_t NovoFuncionario(std::string* codigo = nullptr) {
        // The generated code serves as Codigo and CodigoSAT and is also part of both names, so one
        // value ties the person row to its employee row.
        const std::string c = CodigoUnico("F", 8);
        const int32_t id = Inserir("INSERT INTO VRK.Pessoa (Nome, NomeUsual) VALUES ('Agente " + c + "', 'Ag " + c + "')");
        Inserir("INSERT INTO VRK.PessoaFuncionario (Pessoa_Id, Codigo, CodigoSAT) VALUES (" + std::to_string(id) + ", '" +
                c + "', '" + c + "')");
        // The employee row refers to the person, so its delete is queued ahead of the person's.
        // With the two swapped, the person would be deleted while still referred to.
        Limpeza.push_back("DELETE FROM VRK.PessoaFuncionario WHERE Pessoa_Id = " + std::to_string(id));
        Limpeza.push_back("DELETE FROM VRK.Pessoa WHERE Id = " + std::to_string(id));
        if (codigo) *codigo = c;
        return id;
    }
    // Gives an id as SQL text, with 0 standing for no one: Id(61501) is "61501" and Id(0) is
    // "NULL". This is why the builders below take 0 for a shipment without an agent or conductor.
    static std::string Id(int32_t v) { return v ? std::to_string(v) : "NULL"; }
    // Connects the client as the demo plain operator (no back-office permission), at agency
    // 0001 or at the agency given.
    void ConectarOperador(velumar::test::RpcClient& cliente, int32_t agencia = kAgencia) {
        // Works on a copy, so the fixture's own Operador keeps its user and agency. The agency's
        // id and code are set together, because a session with the id of one agency and the code
        // of another would blur what the agency checks are tested on. Calls made through this
        // session pass 3004 as their user.
        platform::rpc::Principal operador = Operador;
        operador.Usuario_Id = 3004;
        operador.Usuario_Login = "operador";
        operador.Seccionamento_Id = agencia;
        operador.Seccionamento_Codigo = CodigoAgencia(agencia);
        Conectar(cliente, operador);
    }

    // A shipment of the kind written directly (`confirmada` as given) with these items.
    int32_t Agente(int32_t agencia, int32_t origem, int32_t destino,
                   const std::vector<std::tuple<int32_t, int, int>>& itens, bool confirmada = false) {
        // Writes the header as given and checks nothing. With `confirmada` true it only sets the
        // flag, and the forms stay where Formas put them. An origin or destination of 0 is stored
        // as NULL, meaning the agency's stock for the origin and no named agent for the
        // destination.
        const int32_t id = Inserir("INSERT INTO VRK.RemessaEstoqueAgente (Tipo, Seccionamento_Id, Pessoa_Id_AgenteOrigem, "
                                   "Pessoa_Id_AgenteDestino, DataRemessa, HoraRemessa, Confirmada) VALUES ('Remessa', " +
                                   std::to_string(agencia) + ", " + Id(origem) + ", " + Id(destino) +
                                   ", CURRENT_DATE, CURRENT_TIME, " + (confirmada ? "1" : "0") + ")");
        const std::string s = std::to_string(id);
        // These four deletes are registered from the header down to the receipt rows, and Primeiro
        // puts each one ahead of those before it, so they run the other way round. The receipt
        // rows must go first because their delete finds them by joining the items; once the items
        // are gone it would match nothing.
        Limpeza.Primeiro("DELETE FROM VRK.RemessaEstoqueAgente WHERE Id = " + s);
        Limpeza.Primeiro("DELETE FROM VRK.EstornoRemessaEstoqueAgente WHERE RemessaEstoqueAgente_Id = " + s);
        Limpeza.Primeiro("DELETE FROM VRK.RemessaEstoqueAgenteItem WHERE RemessaEstoqueAgente_Id = " + s);
        Limpeza.Primeiro("DELETE R FROM VRK.RemessaEstoqueAgenteItemRec R JOIN VRK.RemessaEstoqueAgenteItem I ON I.Id = "
                         "R.RemessaEstoqueAgenteItem_Id WHERE I.RemessaEstoqueAgente_Id = " + s);
        // Items are stored without checking for overlap, order or existing forms, which lets tests
        // build shipments that compete for the same numbers. An empty list leaves a header with no
        // items, enough for the listing tests.
        for (const auto& [p, ini, fim] : itens)
            Inserir("INSERT INTO VRK.RemessaEstoqueAgenteItem (RemessaEstoqueAgente_Id, Produto_Id, NumeroInicial, "
                    "NumeroFinal) VALUES (" + s + ", " + std::to_string(p) + ", " + std::to_string(ini) + ", " +
                    std::to_string(fim) + ")");
        return id;
    }
    // Differs from Agente in two ways to watch when calling it: it takes both an origin and a
    // destination agency, and it is confirmed unless told otherwise. The flag again moves no form,
    // so a confirmed shipment from here can still have all its forms in stock.
    int32_t Cobrador(int32_t origem, int32_t destino, int32_t cobrador,
                     const std::vector<std::tuple<int32_t, int, int>>& itens, bool confirmada = true) {
        const int32_t id = Inserir("INSERT INTO VRK.RemessaEstoqueCob (Seccionamento_Id_Origem, Seccionamento_Id_Destino, "
                                   "Pessoa_Id_Cobrador, DataRemessa, HoraRemessa, Confirmada) VALUES (" +
                                   std::to_string(origem) + ", " + std::to_string(destino) + ", " + Id(cobrador) +
                                   ", CURRENT_DATE, CURRENT_TIME, " + (confirmada ? "1" : "0") + ")");
        const std::string s = std::to_string(id);
        Limpeza.Primeiro("DELETE FROM VRK.RemessaEstoqueCob WHERE Id = " + s);
        Limpeza.Primeiro("DELETE FROM VRK.EstornoRemessaEstoqueCob WHERE RemessaEstoqueCob_Id = " + s);
        Limpeza.Primeiro("DELETE FROM VRK.RemessaEstoqueCobItem WHERE RemessaEstoqueCob_Id = " + s);
        // Registered last so that it runs first: it reaches the receipt rows through the item
        // table, which the delete registered just before it empties.
        Limpeza.Primeiro("DELETE R FROM VRK.RemessaEstoqueCobItemRec R JOIN VRK.RemessaEstoqueCobItem I ON I.Id = "
                         "R.RemessaEstoqueCobItem_Id WHERE I.RemessaEstoqueCob_Id = " + s);
        for (const auto& [p, ini, fim] : itens)
            Inserir("INSERT INTO VRK.RemessaEstoqueCobItem (RemessaEstoqueCob_Id, Produto_Id, NumeroInicial, NumeroFinal) "
                    "VALUES (" + s + ", " + std::to_string(p) + ", " + std::to_string(ini) + ", " + std::to_string(fim) + ")");
        return id;
    }
    // Writes a shipment between agencies that is confirmed in every case. A test that needs a
    // draft, a received shipment or missing agencies changes the row afterwards with an UPDATE.
    int32_t Agencia(int32_t origem, int32_t destino, const std::vector<std::tuple<int32_t, int, int>>& itens) {
        const int32_t id = Inserir("INSERT INTO VRK.RemessaEstoque (Lote, Seccionamento_Id_Origem, Seccionamento_Id_Destino, "
                                   "DataRemessa, HoraRemessa, Confirmada) VALUES ('Lote', " + std::to_string(origem) +
                                   ", " + std::to_string(destino) + ", CURRENT_DATE, CURRENT_TIME, 1)");
        const std::string s = std::to_string(id);
        // The fixture's cleanup for the shipment is registered first, and the delete of receipt
        // rows is then put ahead of it, since that one needs the items to still be there for its
        // join.
        LimparRemessa(id);
        Limpeza.Primeiro("DELETE R FROM VRK.RemessaEstoqueItemRec R JOIN VRK.RemessaEstoqueItem I ON I.Id = "
                         "R.RemessaEstoqueItem_Id WHERE I.RemessaEstoque_Id = " + s);
        for (const auto& [p, ini, fim] : itens)
            Inserir("INSERT INTO VRK.RemessaEstoqueItem (RemessaEstoque_Id, Produto_Id, NumeroInicial, NumeroFinal) VALUES (" +
                    s + ", " + std::to_string(p) + ", " + std::to_string(ini) + ", " + std::to_string(fim) + ")");
        return id;
    }
    // Where the product's forms lie: "agency|holder|in transit" per distinct state, by number.
    std::string Onde(const TProdutoTeste& p) {
        // Transit is summed and not grouped, so one holder's forms at one agency give one entry
        // even if only some are in transit. "1|61501|10|10;1|-|0|60;" reads: at agency 1,
        // conductor 61501 holds 10 forms, all in transit, and 60 more have no holder and none in
        // transit. Ordering by the lowest number keeps the text stable whatever the ids are.
        return Linhas("SELECT Seccionamento_Id, IFNULL(Pessoa_Id_Funcionario, '-'), SUM(EmTransito), COUNT(*) FROM "
                      "VRK.ProdutoIndividual WHERE Produto_Id = " + std::to_string(p.Id) +
                      " GROUP BY Seccionamento_Id, Pessoa_Id_Funcionario ORDER BY MIN(Numero)");
    }
};

// Each case builds a shipment of forms 1 to 10 and confirms it, then looks at the forms and the
// header's flag together. Both must change or neither: a refusal that had already moved some forms
// would show as something other than "0/10".
TEST_F(RemessaClassicaTest, AnAgentConfirmationNeedsEveryNumberAtTheAgencyInTheOriginAgentsHands) {
    const int32_t outra = NovaAgencia("Agência");
    const int32_t agente = NovoFuncionario(), outroAgente = NovoFuncionario();
    struct Caso {
        const char* nome;
        int32_t origem;          // the shipment's origin agent (0: the agency's stock)
        std::string erro;        // "" when it confirms
    };
    const Caso casos[] = {
        {"estoque da agência", 0, ""},
        {"agente de origem", agente, ""},
        {"número em outra agência", 0, "Produto individual não pertence ao seccionamento!"},
        {"impressos com outro agente", outroAgente, "Impressos indisponíveis"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const TProdutoTeste p = NovoProduto(10);
        // Only the second case puts the forms in an agent's hands. In the last case they stay in
        // the agency's stock while the shipment names outroAgente as its origin, so it is the
        // mismatch between the holder and the named origin that is refused.
        const bool deAgente = c.origem == agente;
        Formas(p, 1, 10, kAgencia, deAgente ? agente : 0);
        // One form out of ten is moved away, number 7 in the middle of the interval. Checking only
        // the first and last numbers would miss it, and the whole shipment has to be refused for
        // it.
        if (std::string(c.nome) == "número em outra agência") ExecutarFormas(
            "UPDATE VRK.ProdutoIndividual SET Seccionamento_Id = " + std::to_string(outra) + " WHERE Produto_Id = " +
            std::to_string(p.Id) + " AND Numero = 7");
        const int32_t r = Agente(kAgencia, c.origem, NovoFuncionario(), {{p.Id, 1, 10}});
        const std::string erro = Erro("ConfirmarRemessaEstoqueAgente", {r});
        if (c.erro.empty()) {
            EXPECT_EQ(erro, "");
            EXPECT_EQ(Transito(p), "10/10");
            EXPECT_EQ(Valor("SELECT IF(Confirmada, 1, 0) FROM VRK.RemessaEstoqueAgente WHERE Id = " + std::to_string(r)), "1");
        } else {
            // Only the opening of the message is compared, so that any detail after it, such as
            // the product and interval, does not have to be repeated in the table of cases.
            EXPECT_EQ(erro.substr(0, c.erro.size()), c.erro);
            EXPECT_EQ(Transito(p), "0/10");
            EXPECT_EQ(Valor("SELECT IF(Confirmada, 1, 0) FROM VRK.RemessaEstoqueAgente WHERE Id = " + std::to_string(r)), "0");
        }
    }
}

TEST_F(RemessaClassicaTest, TwoTerminalsConfirmingOverlappingAgentShipmentsMoveEachFormOnce) {
    velumar::test::RpcClient outro;
    Conectar(outro);
    // Which terminal gets there first differs from run to run, so the race is repeated. Each round
    // has its own product, which keeps its form counts apart from those of earlier rounds.
    for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE(rodada);
        const TProdutoTeste p = NovoProduto(10);
        Formas(p, 1, 30);
        // The two shipments share forms 11 to 20 and each has ten of its own: 1 to 10 for the
        // first, 21 to 30 for the second. They name the shared interval as their second item, so
        // the loser may already have handled its own ten forms when it meets the conflict.
        const int32_t a = Agente(kAgencia, 0, NovoFuncionario(), {{p.Id, 1, 10}, {p.Id, 11, 20}});
        const int32_t b = Agente(kAgencia, 0, NovoFuncionario(), {{p.Id, 21, 30}, {p.Id, 11, 20}});
        std::string ea, eb;
        // Each thread uses its own connection and writes its own string. Both strings are read
        // only after the join, which is what makes reading `eb` from this thread valid.
        std::thread t([&] { eb = Erro(outro, "ConfirmarRemessaEstoqueAgente", {b}); });
        ea = Erro("ConfirmarRemessaEstoqueAgente", {a});
        t.join();
        // Exactly one call must succeed, but which one is left open. The winner moves 20 of the 30
        // forms. A total of 30 would mean that the loser's own ten stayed in transit after its
        // refusal, or that both confirmations went through.
        EXPECT_TRUE(ea.empty() != eb.empty()) << ea << " / " << eb;
        EXPECT_EQ(Transito(p), "20/30");
        EXPECT_EQ(Valor("SELECT SUM(Confirmada) FROM VRK.RemessaEstoqueAgente WHERE Id IN (" + std::to_string(a) + ", " +
                        std::to_string(b) + ")"), "1");
    }
    outro.Close();
}

TEST_F(RemessaClassicaTest, ReceiptPutsTheFormsWhereEachKindSaysAndASecondReceiptIsRefused) {
    // Agency and conductor shipments come from another agency to the session's, which
    // receives them.
    const int32_t origem = NovaAgencia("Agência");
    const int32_t agente = NovoFuncionario();
    struct Caso {
        const char* nome;
        const char* tipo;
        int32_t agenteDestino;
    };
    // The agent kind appears twice because its result depends on the shipment: with a destination
    // agent the forms end in that agent's hands, without one they end in the agency's stock.
    const Caso casos[] = {{"agente sem destino", "ctAgente", 0},
                          {"agente com destino", "ctAgente", agente},
                          {"cobrador", "ctCobrador", 0},
                          {"agência", "ctAgencia", 0}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const TProdutoTeste p = NovoProduto(10);
        const bool cobrador = std::string(c.tipo) == "ctCobrador";
        // Inside the loop this flag hides the employee id of the same name declared above it. The
        // destination agent's id must therefore be taken from `c.agenteDestino`; writing `agente`
        // here would give true or false.
        const bool agente = std::string(c.tipo) == "ctAgente";
        // The forms start as a sent shipment leaves them. An agent shipment stays within the
        // session's agency, so its forms are already there; the other kinds start at the sending
        // agency, and the conductor's forms are also in the hands of 61501.
        Formas(p, 1, 20, agente ? kAgencia : origem, cobrador ? 61501 : 0, "EmTransito = 1");
        int32_t r = 0;
        std::string esperado;
        if (agente) {
            r = Agente(kAgencia, 0, c.agenteDestino, {{p.Id, 1, 10}, {p.Id, 11, 20}}, true);
            // Forms 1 to 10 and 11 to 20 come from two items but end with the same agency and
            // holder, so they read as one entry of 20 forms with none in transit.
            esperado = "1|" + (c.agenteDestino ? std::to_string(c.agenteDestino) : std::string("-")) + "|0|20;";
        } else if (cobrador) {
            r = Cobrador(origem, kAgencia, 61501, {{p.Id, 1, 10}, {p.Id, 11, 20}});
            esperado = "1|61501|0|20;";
        } else {
            r = Agencia(origem, kAgencia, {{p.Id, 1, 10}, {p.Id, 11, 20}});
            esperado = "1|-|0|20;";
        }
        EXPECT_EQ(Erro("BaixarRemessaEstoqueRec", {r, kUsuario, c.tipo}), "");
        EXPECT_EQ(Onde(p), esperado);
        // The same refusal is expected from the receipt itself and from the separate check, so a
        // caller that asks VerificarRemessaEstoque first gets the answer the receipt would give.
        EXPECT_EQ(Erro("BaixarRemessaEstoqueRec", {r, kUsuario, c.tipo}), "Esta remessa já foi recebida.");
        EXPECT_EQ(Erro("VerificarRemessaEstoque", {r, c.tipo}), "Esta remessa já foi recebida.");
        const std::string s = std::to_string(r);
        // The three kinds name their tables alike: the items add "Item", the receipt rows add
        // "ItemRec", and the key columns are the table name followed by "_Id". One base name is
        // therefore enough to build the queries below for any kind.
        const std::string tabela = cobrador ? "RemessaEstoqueCob" : std::string(c.tipo) == "ctAgente" ? "RemessaEstoqueAgente"
                                                                                                        : "RemessaEstoque";
        // Two items must give two receipt rows. The count is taken after the refused second
        // receipt, so it also shows that the refusal added none; a repeated receipt would give 4.
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK." + tabela + "ItemRec R JOIN VRK." + tabela + "Item I ON I.Id = R." +
                        tabela + "Item_Id WHERE I." + tabela + "_Id = " + s),
                  "2");
        EXPECT_EQ(Valor("SELECT Usuario_Id_Recebimento FROM VRK." + tabela + " WHERE Id = " + s), std::to_string(kUsuario));
    }
    // An unknown kind has to be refused whatever the id. The text of the refusal is not fixed
    // here, only that there is one.
    EXPECT_NE(Erro("BaixarRemessaEstoqueRec", {1, kUsuario, "ctOutro"}), "");
}

// Both terminals ask for the same receipt at the same moment. Checking the receipt date and then
// writing it in two separate steps could let both through, which would show as a second receipt
// row for the single item.
TEST_F(RemessaClassicaTest, TwoTerminalsReceivingOneShipmentReceiveItOnce) {
    velumar::test::RpcClient outro;
    Conectar(outro);
    const int32_t origem = NovaAgencia("Agência");
    for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE(rodada);
        const TProdutoTeste p = NovoProduto(10);
        Formas(p, 1, 10, origem, 61501, "EmTransito = 1");
        const int32_t r = Cobrador(origem, kAgencia, 61501, {{p.Id, 1, 10}});
        std::string ea, eb;
        std::thread t([&] { eb = Erro(outro, "BaixarRemessaEstoqueRec", {r, kUsuario, "ctCobrador"}); });
        ea = Erro("BaixarRemessaEstoqueRec", {r, kUsuario, "ctCobrador"});
        t.join();
        // If this terminal's call succeeded, the other's must carry the refusal, and if it failed,
        // its own must. Two successes fail here, because the chosen text would be empty. Two
        // refusals would pass here and are caught by the next check, so the pair together proves
        // exactly one success.
        EXPECT_EQ(ea.empty() ? eb : ea, "Esta remessa já foi recebida.");
        EXPECT_TRUE(ea.empty() || eb.empty());
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.RemessaEstoqueCobItemRec R JOIN VRK.RemessaEstoqueCobItem I ON I.Id = "
                        "R.RemessaEstoqueCobItem_Id WHERE I.RemessaEstoqueCob_Id = " + std::to_string(r)),
                  "1");
    }
    outro.Close();
}

TEST_F(RemessaClassicaTest, AnAgentMayNotReceiveNumbersBelowItsLowestAvailableForm) {
    std::string codigo;
    const int32_t agente = NovoFuncionario(&codigo);
    struct Caso {
        int emMaos;   // the lowest available form the agent holds (0: none)
        int recebe;   // the shipment's first number
        bool recusa;
    };
    // An agent holding 61 to 70 is refused forms starting at 1, since 1 is below 61. One holding 1
    // to 10 may take 21 to 30. In the last case the agent's only form is number 91, already used:
    // if it counted, 1 would be below 91 and the receipt would be refused.
    for (const Caso& c : {Caso{61, 1, true}, Caso{1, 21, false}, Caso{0, 1, false}}) {
        SCOPED_TRACE(std::to_string(c.emMaos) + " / " + std::to_string(c.recebe));
        const TProdutoTeste p = NovoProduto(10);
        Formas(p, c.recebe, c.recebe + 9, kAgencia, 0, "EmTransito = 1");
        // Forms used or held by another agent never count.
        Formas(p, 91, 91, kAgencia, agente, "Utilizado = 1");
        if (c.emMaos) Formas(p, c.emMaos, c.emMaos + 9, kAgencia, agente);
        const int32_t r = Agente(kAgencia, 0, agente, {{p.Id, c.recebe, c.recebe + 9}}, true);
        const std::string erro = Erro("BaixarRemessaEstoqueRec", {r, kUsuario, "ctAgente"});
        if (c.recusa) {
            EXPECT_EQ(erro, "Você já possui uma remessa de estoque do mesmo produto!\rO Número do bilhete à receber é "
                            "menor que o seu atual disponível!");
            // Valor shows an SQL NULL as "<null>", so this says that the refused receipt left no
            // date and the shipment can still be received.
            EXPECT_EQ(Valor("SELECT DataRecebimento FROM VRK.RemessaEstoqueAgente WHERE Id = " + std::to_string(r)),
                      "<null>");
        } else {
            EXPECT_EQ(erro, "");
        }
    }
}

TEST_F(RemessaClassicaTest, AnAgentReversalTakesTheFormsOutOfTransitOnceAndOnlyForTheSessionsUser) {
    const TProdutoTeste p = NovoProduto(10);
    Formas(p, 1, 10, kAgencia, 0, "EmTransito = 1");
    const int32_t r = Agente(kAgencia, 0, NovoFuncionario(), {{p.Id, 1, 10}}, true);
    // The user id passed in must be that of the connected session. Here 3001 is not, so the call
    // is refused, and the next check shows that the forms are still in transit.
    EXPECT_NE(Erro("EstornarRemessaEstoqueAgente", {r, 3001, "outro"}), "");
    EXPECT_EQ(Transito(p), "10/10");
    EXPECT_EQ(Erro("EstornarRemessaEstoqueAgente", {r, kUsuario, "enviada errada"}), "");
    EXPECT_EQ(Transito(p), "0/10");
    EXPECT_EQ(Valor("SELECT CONCAT(Usuario_Id, '|', Obs) FROM VRK.EstornoRemessaEstoqueAgente WHERE "
                    "RemessaEstoqueAgente_Id = " + std::to_string(r)),
              std::to_string(kUsuario) + "|enviada errada");
    EXPECT_EQ(Erro("EstornarRemessaEstoqueAgente", {r, kUsuario, "de novo"}), "Este registro já foi estornado.");
    // Once reversed, a shipment can no longer be received. Its forms are back in stock, and a
    // receipt would hand out forms that may have been sent elsewhere.
    EXPECT_EQ(Erro("BaixarRemessaEstoqueRec", {r, kUsuario, "ctAgente"}), "Este registro já foi estornado.");

    // A received shipment is not reversed; the conductor reversal likewise, its text bound.
    const TProdutoTeste q = NovoProduto(10);
    Formas(q, 1, 10, kAgencia, 61501, "EmTransito = 1");
    const int32_t cob = Cobrador(kAgencia, kAgencia, 61501, {{q.Id, 1, 10}});
    // The text holds both kinds of quote, so it would break an SQL statement that was built by
    // joining strings. It must come back from the table unchanged.
    EXPECT_EQ(Erro("GerarEstornoRemessaEstoqueCobrador", {cob, kUsuario, "it's \"quoted\""}), "");
    EXPECT_EQ(Valor("SELECT Obs FROM VRK.EstornoRemessaEstoqueCob WHERE RemessaEstoqueCob_Id = " + std::to_string(cob)),
              "it's \"quoted\"");
    EXPECT_EQ(Erro("GerarEstornoRemessaEstoqueCobrador", {cob, kUsuario, "x"}), "Este registro já foi estornado.");
    const int32_t recebida = Agente(kAgencia, 0, 0, {{q.Id, 1, 10}}, true);
    // The date is written directly, without a receipt, so that date is the one thing setting this
    // shipment apart from one that may be reversed.
    db->ExecSQL("UPDATE VRK.RemessaEstoqueAgente SET DataRecebimento = CURRENT_DATE WHERE Id = " + std::to_string(recebida));
    EXPECT_EQ(Erro("EstornarRemessaEstoqueAgente", {recebida, kUsuario, "tarde"}), "Esta remessa já foi recebida.");
}

TEST_F(RemessaClassicaTest, AConductorIsAssignedOnceBeforeReceiptAndTakesTheForms) {
    const int32_t novo = NovoFuncionario();
    struct Caso {
        const char* nome;
        int32_t cobrador;   // the shipment's conductor
        bool recebida;
        std::string erro;
    };
    // The second case asks for the conductor the shipment already has, so even an assignment that
    // would change nothing is refused. The third has no conductor but was received, so the receipt
    // alone is enough to refuse it.
    const Caso casos[] = {{"sem cobrador", 0, false, ""},
                          {"mesmo cobrador", novo, false, "Não é permitido alterar."},
                          {"recebida", 0, true, "Esta remessa já foi recebida."}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const TProdutoTeste p = NovoProduto(10);
        Formas(p, 1, 10, kAgencia, c.cobrador, "EmTransito = 1");
        const int32_t r = Cobrador(kAgencia, 2203, c.cobrador, {{p.Id, 1, 10}});
        if (c.recebida)
            db->ExecSQL("UPDATE VRK.RemessaEstoqueCob SET DataRecebimento = CURRENT_DATE WHERE Id = " + std::to_string(r));
        EXPECT_EQ(Erro("GravarCobrador", {r, novo}), c.erro);
        // The conductor ends as `novo` in two cases for different reasons: the first because the
        // call set it, the second because it was there from the start. The received shipment keeps
        // none, shown as "-".
        EXPECT_EQ(Valor("SELECT IFNULL(Pessoa_Id_Cobrador, '-') FROM VRK.RemessaEstoqueCob WHERE Id = " + std::to_string(r)),
                  c.erro.empty() || c.cobrador ? std::to_string(novo) : "-");
        // The forms follow the header: whoever it names holds all ten. They stay at the sending
        // agency and in transit ("10|10"), since assigning a conductor is not a receipt.
        EXPECT_EQ(Onde(p), "1|" + (c.erro.empty() || c.cobrador ? std::to_string(novo) : std::string("-")) + "|10|10;");
    }
    EXPECT_EQ(Erro("GravarCobrador", {999999999, novo}), "Nenhum registro encontrado.");
}

// The conductor's forms go into transit with a confirmed shipment, once, and only the
// receipt takes them out: a draft's forms stay in the sender's stock, and a confirmed
// shipment's stay in transit whatever the sender asks. A refusal writes nothing.
TEST_F(RemessaClassicaTest, AConductorConfirmationPutsAConfirmedShipmentsFormsInTransitOnce) {
    velumar::test::RpcClient caixa;
    ConectarOperador(caixa);
    const TProdutoTeste p = NovoProduto(10);
    Formas(p, 1, 70);
    // Both shipments claim forms 1 to 10, and the second also claims 11 to 20. Once the first is
    // confirmed, the second finds only 10 of its 20 forms free, which is the number its refusal
    // reports.
    const int32_t a = Cobrador(kAgencia, 2203, 61501, {{p.Id, 1, 10}});
    const int32_t sobreposta = Cobrador(kAgencia, 2203, 61501, {{p.Id, 1, 20}});
    const int32_t rascunho = Cobrador(kAgencia, 2203, 61501, {{p.Id, 21, 70}}, false);
    // The state after the first case, which the others must leave untouched: 10 forms in transit
    // with conductor 61501 and the other 60 of the 70 in stock without a holder.
    const std::string noCobrador = "1|61501|10|10;1|-|0|60;";
    const struct Caso {
        const char* nome;
        int32_t remessa;
        bool emTransito;
        std::string erro, onde;
    } casos[] = {
        {"a confirmada entra em trânsito", a, true, "", noCobrador},
        {"a sobreposta não acha os impressos", sobreposta, true,
         "Impressos indisponíveis para a remessa: produto " + p.Codigo + ", 1 a 20 (10 disponíveis).", noCobrador},
        {"o rascunho não entra em trânsito", rascunho, true,
         "Operação recusada: os impressos só entram em trânsito com a remessa do cobrador confirmada.",
         noCobrador},
        {"a confirmada não sai de trânsito", a, false,
         "Operação recusada: os impressos de uma remessa confirmada só saem de trânsito com o seu recebimento.",
         noCobrador},
        // The draft put nothing in transit: the confirmed shipment's forms it names stay there.
        {"o rascunho nada tira de trânsito", Cobrador(kAgencia, 2203, 0, {{p.Id, 1, 10}}, false), false, "",
         noCobrador},
    };
    // The cases share one product and depend on their order. The first puts the forms in transit
    // and the rest run against that state, so moving a case to the front would change what it
    // tests.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Erro(caixa, "ConfirmarRemessaEstoqueCobrador", {c.remessa, c.emTransito}), c.erro);
        EXPECT_EQ(Onde(p), c.onde);
    }
    caixa.Close();
}

// Compares the rows the module returns for one item of ten forms, each written as first number,
// last number and a 1 when the run is lost. The runs must cover the interval in order, without a
// gap or a form counted twice.
TEST_F(RemessaClassicaTest, ItemsAreSplitIntoRunsOfLostAndKeptForms) {
    struct Caso {
        int perdidoIni, perdidoFim;  // 0: none lost
        std::string runs;
    };
    // With 4 to 6 lost, the item 1 to 10 splits into 1 to 3, 4 to 6 and 7 to 10. Losses at either
    // edge give two runs and not three: with 1 and 2 lost, no empty run may come before them, and
    // with 10 lost, none may follow.
    const Caso casos[] = {{0, 0, "1|10|0;"},
                          {4, 6, "1|3|0;4|6|1;7|10|0;"},
                          {1, 2, "1|2|1;3|10|0;"},
                          {10, 10, "1|9|0;10|10|1;"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.runs);
        const TProdutoTeste p = NovoProduto(10);
        Formas(p, 1, 10, kAgencia, 0, "EmTransito = 1");
        if (c.perdidoIni)
            ExecutarFormas("UPDATE VRK.ProdutoIndividual SET Extraviado = 1 WHERE Produto_Id = " + std::to_string(p.Id) +
                           " AND Numero BETWEEN " + std::to_string(c.perdidoIni) + " AND " + std::to_string(c.perdidoFim));
        const int32_t r = Agencia(kAgencia, 2203, {{p.Id, 1, 10}});
        auto pacote = PacoteDe(Chamar("CarregarItensRemessa", {r, "ctAgencia"}));
        std::string s;
        for (size_t i = 0; i < pacote->RowCount(); ++i)
            s += pacote->Value(i, "NumeroInicial").AsString() + "|" + pacote->Value(i, "NumeroFinal").AsString() + "|" +
                 (pacote->Value(i, "Extraviado").AsBoolean() ? "1" : "0") + ";";
        EXPECT_EQ(s, c.runs);
        EXPECT_EQ(pacote->Value(0, "Codigo").AsString(), p.Codigo);
    }
}

TEST_F(RemessaClassicaTest, ShipmentsToReceiveForAnAgentOrForNoAgent) {
    std::string codigoAgencia, codigoAgente;
    const int32_t agencia = NovaAgencia("Agência", false, &codigoAgencia);
    const int32_t agente = NovoFuncionario(&codigoAgente);
    // This shipment has an origin agent but no destination agent. It is listed under the blank
    // agent code below, which shows that the listing goes by the destination and not by the
    // origin.
    const int32_t semDestino = Agente(agencia, agente, 0, {}, true);
    const int32_t paraAgente = Agente(agencia, 0, agente, {}, true);
    Agente(agencia, 0, 0, {}, false);  // not confirmed: never listed
    // A blank agent code asks for shipments with no destination agent, not for those of all
    // agents: the first check returns only `semDestino` even though `paraAgente` is also waiting.
    // The new agency's code keeps other tests' shipments out of the answer.
    auto ids = [&](const std::string& agenteCodigo) {
        return Texto(PacoteDe(Chamar("CarregarRemessa", {"", codigoAgencia, agenteCodigo, "", "ctAgente"})), {"Id"});
    };
    EXPECT_EQ(ids(""), std::to_string(semDestino) + ";");
    EXPECT_EQ(ids(codigoAgente), std::to_string(paraAgente) + ";");
    db->ExecSQL("UPDATE VRK.RemessaEstoqueAgente SET DataRecebimento = CURRENT_DATE WHERE Id = " + std::to_string(paraAgente));
    EXPECT_EQ(ids(codigoAgente), "");
}

TEST_F(RemessaClassicaTest, TheRegisterIgnoresReceiptDatesUnlessReceivedIsAsked) {
    std::string destino;
    const int32_t d = NovaAgencia("Agência", false, &destino);
    const int32_t r = Agencia(kAgencia, d, {});
    // A fixed shipping date gives the last check of this test a known day to fall after.
    db->ExecSQL("UPDATE VRK.RemessaEstoque SET DataRemessa = '2026-02-10' WHERE Id = " + std::to_string(r));
    TRemessaEstoqueClass f;
    f.Agencia_Destino_Codigo = destino;
    f.Confirmada = -1;
    f.Estornada = -1;
    // The shipment has no receipt date, so this interval in 2030 would hide it wherever it was
    // applied. It must have no effect for 0 and -1, and must leave the list empty for 1.
    f.DataRecInicial = platform::EncodeDate(2030, 1, 1);
    f.DataRecFinal = platform::EncodeDate(2030, 1, 2);
    struct Caso {
        int recebido;
        bool listada;
    };
    for (const Caso& c : {Caso{0, true}, Caso{-1, true}, Caso{1, false}}) {
        SCOPED_TRACE(c.recebido);
        f.Recebido = c.recebido;
        EXPECT_EQ(Texto(PacoteDe(Chamar("CarregarConsRemessaEstoque", {platform::rpc::TransferToJson(f)})), {"Id"}),
                  c.listada ? std::to_string(r) + ";" : "");
    }
    f.Recebido = 0;
    // The start moves to one day after the shipping date of 10 February, with Recebido back at 0.
    // The shipment now drops out, so ignoring the receipt dates does not mean ignoring the
    // shipping dates as well.
    f.DataRemessaInicial = platform::EncodeDate(2026, 2, 11);
    EXPECT_EQ(Texto(PacoteDe(Chamar("CarregarConsRemessaEstoque", {platform::rpc::TransferToJson(f)})), {"Id"}), "");
}

TEST_F(RemessaClassicaTest, StockIntervalsGroupRunsUnderTheirProductOrAgency) {
    std::string codigo;
    const int32_t agencia = NovaAgencia("Agência", false, &codigo);
    const TProdutoTeste a = NovoProduto(10), b = NovoProduto(10);
    // The gap from 11 to 20 splits this product into two runs. In the other product, number 7
    // follows 5 and 6 directly but is used, so whether it joins their run depends on the filter.
    Formas(a, 1, 10, agencia);
    Formas(a, 21, 25, agencia);
    Formas(b, 5, 6, agencia);
    Formas(b, 7, 7, agencia, 0, "Utilizado = 1");
    TConsEstoqueIntervalo f;
    f.Seccionamento_Codigo = codigo;
    f.Tipo = "ctAgencia";
    // Calls through Pdv directly because the method hands back two packets, the master rows and
    // their runs, as separate out values.
    auto r = Pdv.Call(Classe, "CarregarConsEstoqueIntervalo", {platform::rpc::TransferToJson(f)});
    auto mestre = PacoteDe(r.Out.at(1)), detalhe = PacoteDe(r.Out.at(2));
    // The agency code column is four characters wide.
    EXPECT_EQ(Texto(mestre, {"Agencia_Codigo"}), codigo.substr(0, 4) + ";");
    // Products in code order inside the agency.
    const bool aPrimeiro = a.Codigo < b.Codigo;
    // The quantity counts both ends: 21 to 25 is 25 - 21 + 1 = 5. No filter on use is set yet, so
    // the used form 7 joins 5 and 6 in one run of 3. The slashes are a blank validity date.
    const std::string runsA = "1|10|10|  /  /    ;21|25|5|  /  /    ;", runsB = "5|7|3|  /  /    ;";
    EXPECT_EQ(Texto(detalhe, {"NumeroInicial", "Numerofinal", "Quantidade", "Validade"}),
              aPrimeiro ? runsA + runsB : runsB + runsA);

    f.Tipo = "ctProduto";
    // With the filter switched on and set to unused, form 7 drops out: the second product's run
    // shrinks from 5 to 7 to 5 to 6.
    f.UtilizadoSet = true;
    f.Utilizado = false;
    r = Pdv.Call(Classe, "CarregarConsEstoqueIntervalo", {platform::rpc::TransferToJson(f)});
    EXPECT_EQ(Texto(PacoteDe(r.Out.at(1)), {"Produto_Codigo"}),
              aPrimeiro ? a.Codigo + ";" + b.Codigo + ";" : b.Codigo + ";" + a.Codigo + ";");
    EXPECT_EQ(Texto(PacoteDe(r.Out.at(2)), {"NumeroInicial", "Numerofinal"}),
              aPrimeiro ? "1|10;21|25;5|6;" : "5|6;1|10;21|25;");

    // The summary gives one total per product instead of its runs: 10 + 5 = 15 for the first and 2
    // for the second, under the same filter.
    auto resumo = PacoteDe(Chamar("ImprimirConsEstoqueIntervalo", {platform::rpc::TransferToJson(f)}));
    EXPECT_EQ(Texto(resumo, {"Utilizado", "Cancelado", "Quantidade"}), aPrimeiro ? "Não||15;Não||2;" : "Não||2;Não||15;");
}


// The first ERROR_MESSAGE of an apply answer, nested rows included ("" when none).
std::string ErroAplicacao(const platform::DataPacket& p) {
    for (size_t r = 0; r < p.RowCount(); ++r) {
        // A column that is not in the packet is recognised by an index not below the field count,
        // so the test on the index has to come before the value is read. A row's own message wins
        // over those nested beneath it.
        if (p.FieldIndexOf("ERROR_MESSAGE") < p.FieldCount() && !p.Value(r, "ERROR_MESSAGE").IsEmpty())
            return p.Value(r, "ERROR_MESSAGE").AsString();
        // Errors on items sit in a packet nested inside the master row, so each field that holds
        // one is searched the same way, to any depth, until a message turns up.
        for (size_t f = 0; f < p.FieldCount(); ++f)
            if (auto n = p.Nested(r, f)) {
                const std::string e = ErroAplicacao(*n);
                if (!e.empty()) return e;
            }
    }
    return {};
}

TEST_F(RemessaClassicaTest, TheAgentProviderChecksEachItemRowAndHandsBackNewKeys) {
    const TProdutoTeste p = NovoProduto(10);
    const int32_t r = Agente(kAgencia, 0, 0, {{p.Id, 1, 10}});
    // The shipment is read through the provider first because the changes sent back must have its
    // exact field layout, including that of the nested items.
    auto lido = PacoteDe(
        Pdv.Call(Classe, "AS_GetRecords", {"dspRemessaAgente", -1, 0, "", json::array{r}, nullptr}).Result);
    ASSERT_EQ(lido->RowCount(), 1u);
    const size_t campoItens = lido->FieldIndexOf("QRemessaAgenteItens");
    ASSERT_EQ(Texto(lido->Nested(0, campoItens), {"Produto_Codigo", "NumeroInicial", "NumeroFinal"}),
              p.Codigo + "|1|10;");
    const auto& camposItem = lido->Field(campoItens).Fields;
    // Builds a row as wide as the layout, with null in every field not named. A name that the
    // layout lacks is passed over without an error, so a misspelt field would be sent as null.
    auto linha = [](const std::vector<platform::PacketField>& campos, std::vector<std::pair<std::string, Variant>> v) {
        std::vector<Variant> l(campos.size(), Variant::Null());
        for (auto& [nome, valor] : v)
            for (size_t i = 0; i < campos.size(); ++i)
                if (campos[i].Name == nome) l[i] = valor;
        return l;
    };
    // The shipment already holds 1 to 10. The interval 5 to 14 collides on 5 to 10, while 11 to 20
    // only touches its end and is accepted. The accepted one comes last, because the refused cases
    // expect the item count to be still 1.
    struct Caso {
        int ini, fim;
        std::string erro;
    };
    // A reversed interval that also overlaps is refused as invalid: that test comes first.
    const Caso casos[] = {{10, 5, "Intervalo inválido."}, {5, 14, "O intervalo informado está duplicado."}, {11, 20, ""}};
    const std::string itens = "SELECT COUNT(*) FROM VRK.RemessaEstoqueAgenteItem WHERE RemessaEstoqueAgente_Id = " +
                              std::to_string(r);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.erro);
        auto novos = std::make_shared<platform::DataPacket>(camposItem);
        // The new item goes in with -1 as a temporary key and 0 in pId. After the insert, the
        // provider's answer gives the real key in pId, which lets the client match its row to the
        // stored one.
        novos->AppendRow(linha(camposItem, {{"Id", Variant(int64_t(-1))},
                                            {"RemessaEstoqueAgente_Id", Variant(int64_t(r))},
                                            {"Produto_Id", Variant(int64_t(p.Id))},
                                            {"NumeroInicial", Variant(int64_t(c.ini))},
                                            {"NumeroFinal", Variant(int64_t(c.fim))},
                                            {"pId", Variant(int64_t(0))}}),
                         platform::RowState::Inserted);
        platform::DataPacket delta(lido->Fields());
        // The header itself does not change, so its row is marked unmodified and carries just its
        // key and the nested items. It is there to tell the provider which shipment the inserted
        // item belongs to.
        delta.AppendRow(linha(lido->Fields(),
                              {{"Id", Variant(int64_t(r))},
                               {"QRemessaAgenteItens",
                                Variant(std::shared_ptr<const platform::DataPacket>(std::move(novos)))}}),
                        platform::RowState::Unmodified);
        auto resposta = Pdv.Call(Classe, "AS_ApplyUpdates",
                                 {"dspRemessaAgente", json::object{{"packet", delta.ToXml()}}, 0, nullptr});
        // An answer need not contain a packet. The pointer is then null, and the assertions below
        // stop the test before it is used.
        auto pacote = resposta.Result.is_object() && resposta.Result.as_object().contains("packet")
                          ? PacoteDe(resposta.Result)
                          : nullptr;
        if (c.erro.empty()) {
            EXPECT_EQ(resposta.Out.at(0).as_int64(), 0);
            EXPECT_EQ(Valor(itens), "2");
            // The item just inserted has the highest id of this shipment, and the key handed back
            // in pId must be that one.
            const std::string novo = Valor("SELECT MAX(Id) FROM VRK.RemessaEstoqueAgenteItem WHERE "
                                           "RemessaEstoqueAgente_Id = " + std::to_string(r));
            ASSERT_TRUE(pacote);
            auto itensVolta = pacote->Nested(0, pacote->FieldIndexOf("QRemessaAgenteItens"));
            ASSERT_TRUE(itensVolta);
            EXPECT_EQ(Texto(itensVolta, {"pId"}), novo + ";");
        } else {
            EXPECT_EQ(resposta.Out.at(0).as_int64(), 1);
            ASSERT_TRUE(pacote);
            EXPECT_EQ(ErroAplicacao(*pacote), c.erro);
            EXPECT_EQ(Valor(itens), "1");
        }
    }
}

// The provider edits an agent shipment while it is a draft only, and never confirms or
// receives it: ConfirmarRemessaEstoqueAgente counts and moves its forms, the receipt moves
// them again. A refused change writes nothing.
TEST_F(RemessaClassicaTest, TheAgentProviderChangesOnlyADraftAndNeverConfirmsOrReceivesIt) {
    const TProdutoTeste p = NovoProduto(10);
    Formas(p, 1, 20);
    const struct Caso {
        const char* nome;
        bool confirmada;
        const char* campo;  // the header field changed; "" for a new item 11..20
        Variant valor;
        std::string erro;
    } casos[] = {
        {"item novo numa remessa confirmada", true, "", Variant(),
         "Operação recusada: uma remessa confirmada não pode ser alterada."},
        {"rascunho dado por confirmado", false, "Confirmada", Variant(int64_t(1)),
         "Operação recusada: a remessa é confirmada pela confirmação, que confere os seus impressos."},
        {"rascunho dado por recebido", false, "DataRecebimento", Variant(platform::EncodeDate(2026, 3, 5)),
         "Operação recusada: a remessa é recebida pelo recebimento, no seccionamento de destino."},
        // The edit it must keep allowing.
        {"item novo num rascunho", false, "", Variant(), ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case has a shipment of its own with item 1 to 10, so a case that succeeds leaves
        // nothing behind for the next. The product and its 20 forms are shared, since no case may
        // move them.
        const int32_t r = Agente(kAgencia, 0, 0, {{p.Id, 1, 10}}, c.confirmada);
        auto lido = PacoteDe(
            Pdv.Call(Classe, "AS_GetRecords", {"dspRemessaAgente", -1, 0, "", json::array{r}, nullptr}).Result);
        ASSERT_EQ(lido->RowCount(), 1u);
        const size_t campoItens = lido->FieldIndexOf("QRemessaAgenteItens");
        platform::DataPacket delta(lido->Fields());
        // Copies every field as it was read, except the nested items, which are left null. This is
        // the "before" half that a change to a header field needs.
        std::vector<Variant> original(lido->FieldCount(), Variant::Null());
        for (size_t f = 0; f < lido->FieldCount(); ++f)
            if (f != campoItens) original[f] = lido->Value(0, lido->Fields()[f].Name);
        if (*c.campo) {
            // A changed header travels as two rows, the original and then the modified one. In the
            // second, only the changed field is given a value; the rest keep a default Variant,
            // not the Variant::Null() used elsewhere, so they are not sent as fields set to null.
            std::vector<Variant> novo(lido->FieldCount());
            novo[lido->FieldIndexOf(c.campo)] = c.valor;
            delta.AppendRow(original, platform::RowState::Original);
            delta.AppendRow(novo, platform::RowState::Modified);
        } else {
            const auto& camposItem = lido->Field(campoItens).Fields;
            auto novos = std::make_shared<platform::DataPacket>(camposItem);
            std::vector<Variant> item(camposItem.size(), Variant::Null());
            for (auto [nome, valor] : std::vector<std::pair<std::string, Variant>>{
                     {"Id", Variant(int64_t(-1))}, {"RemessaEstoqueAgente_Id", Variant(int64_t(r))},
                     {"Produto_Id", Variant(int64_t(p.Id))}, {"NumeroInicial", Variant(int64_t(11))},
                     {"NumeroFinal", Variant(int64_t(20))}, {"pId", Variant(int64_t(0))}})
                for (size_t i = 0; i < camposItem.size(); ++i)
                    if (camposItem[i].Name == nome) item[i] = valor;
            novos->AppendRow(item, platform::RowState::Inserted);
            std::vector<Variant> mestre(lido->FieldCount(), Variant::Null());
            mestre[lido->FieldIndexOf("Id")] = Variant(int64_t(r));
            mestre[campoItens] = Variant(std::shared_ptr<const platform::DataPacket>(std::move(novos)));
            delta.AppendRow(mestre, platform::RowState::Unmodified);
        }
        // Reads the whole state of the shipment as one text: the confirmed flag, the receipt date
        // or "-", and the number of items. "0|-|2;" is a draft, not received, with two items.
        const std::string estado = "SELECT IF(Confirmada,1,0), IFNULL(DataRecebimento, '-'), (SELECT COUNT(*) FROM "
                                   "VRK.RemessaEstoqueAgenteItem I WHERE I.RemessaEstoqueAgente_Id = R.Id) FROM "
                                   "VRK.RemessaEstoqueAgente R WHERE R.Id = " + std::to_string(r);
        // Taken before the change is sent, together with where the forms lie. A refused case must
        // give exactly the same text afterwards, so a half-written change would show whichever
        // part it touched.
        const std::string antes = Linhas(estado) + Onde(p);
        auto resposta = Pdv.Call(Classe, "AS_ApplyUpdates",
                                 {"dspRemessaAgente", json::object{{"packet", delta.ToXml()}}, 0, nullptr});
        auto pacote = resposta.Result.is_object() && resposta.Result.as_object().contains("packet")
                          ? PacoteDe(resposta.Result)
                          : nullptr;
        if (c.erro.empty()) {
            EXPECT_EQ(resposta.Out.at(0).as_int64(), 0);
            EXPECT_EQ(Linhas(estado), "0|-|2;");
        } else {
            EXPECT_EQ(resposta.Out.at(0).as_int64(), 1);
            ASSERT_TRUE(pacote);
            EXPECT_EQ(ErroAplicacao(*pacote), c.erro);
            EXPECT_EQ(Linhas(estado) + Onde(p), antes);
        }
    }
}

// The staged receipt's form step moves forms to the shipment's destination: only for a
// shipment that was sent (confirmed) or received and not reversed, whoever asks, and only by
// the receiving agency; the back office may move the forms of any agency's sent shipment to
// mend its receipt. A refusal moves no form.
TEST_F(RemessaClassicaTest, FormsMoveOnlyWithASentShipmentByItsReceiverOrByTheBackOffice) {
    velumar::test::RpcClient caixa;
    ConectarOperador(caixa);
    const int32_t destino = NovaAgencia("Agência"), outra = NovaAgencia("Agência");
    const std::string naoConfirmada =
        "Operação recusada: os impressos só mudam de seccionamento com a remessa confirmada.";
    const std::string soDestino = "Operação recusada: só o seccionamento de destino recebe a remessa.";
    const std::string o = std::to_string(outra), d = std::to_string(destino);
    // Each refused case breaks one rule, and the last three must pass. A shipment that was
    // received counts as sent even with its confirmed flag at 0. The back office may stand in for
    // the receiving agency, but it is still refused when the shipment was neither confirmed nor
    // received.
    const struct Caso {
        const char* nome;
        // Kept as SQL text and not as numbers so that a case can write NULL for an agency.
        std::string origem, destinoSql;  // the shipment's agencies as written
        int confirmada;
        bool recebida, estornada, retaguarda;
        std::string erro;
    } casos[] = {
        {"nem confirmada nem recebida", o, "1", 0, false, false, false, naoConfirmada},
        {"estornada", o, "1", 1, false, true, false, "Este registro já foi estornado."},
        {"pela agência que envia", "1", d, 1, false, false, false, soDestino},
        {"entre outras agências", o, d, 1, false, false, false, soDestino},
        {"sem agências", "NULL", "NULL", 1, false, false, false, soDestino},
        {"nem confirmada, pela retaguarda", "1", d, 0, false, false, true, naoConfirmada},
        // The flows it must not break.
        {"confirmada, pela agência que recebe", o, "1", 1, false, false, false, ""},
        {"recebida, pela agência que recebe", o, "1", 0, true, false, false, ""},
        {"confirmada entre outras agências, pela retaguarda", o, d, 1, false, false, true, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const TProdutoTeste p = NovoProduto(50);
        // The forms start at the sending agency. When that is NULL there is no number to convert,
        // and std::stoi would throw, so they are put at the session's agency.
        Formas(p, 1, 50, c.origem == "NULL" ? kAgencia : std::stoi(c.origem), 0, "EmTransito = 1");
        const int32_t r = Agencia(kAgencia, destino, {{p.Id, 1, 50}});
        const std::string id = std::to_string(r);
        // The builder writes only confirmed shipments between two real agencies. The case's own
        // agencies, flag and receipt date are therefore set over them here.
        db->ExecSQL("UPDATE VRK.RemessaEstoque SET Seccionamento_Id_Origem = " + c.origem +
                    ", Seccionamento_Id_Destino = " + c.destinoSql + ", Confirmada = " + std::to_string(c.confirmada) +
                    (c.recebida ? ", DataRecebimento = CURRENT_DATE" : "") + " WHERE Id = " + id);
        if (c.estornada) Inserir("INSERT INTO VRK.EstornoRemessaEstoque (RemessaEstoque_Id, Usuario_Id) VALUES (" + id + ", 3002)");
        const std::string antes = Onde(p);
        EXPECT_EQ(Erro(c.retaguarda ? Pdv : caixa, "AtualizarProdutoIndividual", {r, "ctAgencia"}), c.erro);
        // After a successful step all 50 forms lie at the destination, with no holder and out of
        // transit. After a refusal the text must equal the one taken before the call.
        EXPECT_EQ(Onde(p), c.erro.empty() ? c.destinoSql + "|-|0|50;" : antes);
    }
    caixa.Close();
}

// The staged form step moves the forms its shipment put in transit, however often the
// receiver runs it: forms that reached the receiver and went back to the sender with
// another shipment stay with the sender.
TEST_F(RemessaClassicaTest, ARepeatedFormStepLeavesFormsThatWentOnWithAnotherShipment) {
    const int32_t destino = NovaAgencia("Agência");
    velumar::test::RpcClient caixa, recebe;
    ConectarOperador(caixa);
    ConectarOperador(recebe, destino);
    const TProdutoTeste p = NovoProduto(50);
    Formas(p, 1, 50, kAgencia, 0, "EmTransito = 1");  // sent with `ida`, confirmed
    const int32_t ida = Agencia(kAgencia, destino, {{p.Id, 1, 50}});
    const std::string d = std::to_string(destino);
    // The receipt in two stages: this call handles the shipment and the next moves its forms. The
    // user passed is 3004, the one this session is connected as.
    EXPECT_EQ(Erro(recebe, "AtualizarRemessaEstoque", {ida, 3004, "ctAgencia"}), "");
    EXPECT_EQ(Erro(recebe, "AtualizarProdutoIndividual", {ida, "ctAgencia"}), "");
    EXPECT_EQ(Onde(p), d + "|-|0|50;");
    // The receiver sends them back; the sender receives them.
    const int32_t volta = Agencia(destino, kAgencia, {{p.Id, 1, 50}});
    // Puts the forms in transit by hand, as sending them back would, so that the sender has
    // something to receive with `volta`.
    ExecutarFormas("UPDATE VRK.ProdutoIndividual SET EmTransito = 1 WHERE Produto_Id = " + std::to_string(p.Id));
    EXPECT_EQ(Erro(caixa, "BaixarRemessaEstoqueRec", {volta, 3004, "ctAgencia"}), "");
    EXPECT_EQ(Onde(p), "1|-|0|50;");
    // By now the forms are back at the agency `ida` was sent from, so their agency alone no longer
    // tells them from forms still on their way. They are out of transit, though, so the repeated
    // step answers without an error and moves none of them.
    EXPECT_EQ(Erro(recebe, "AtualizarProdutoIndividual", {ida, "ctAgencia"}), "");
    EXPECT_EQ(Onde(p), "1|-|0|50;");
    caixa.Close();
    recebe.Close();
}

TEST_F(RemessaClassicaTest, TheMethodsAnswerOverRestToo) {
    // The demo conductor shipment: forms 21-40 with form 25 lost.
    const auto r = Rest("CarregarItensRemessa/62501/ctCobrador");
    EXPECT_EQ(r.Status, 200) << r.Corpo;
    // With form 25 lost, the interval 21 to 40 splits into 21 to 24, 25 alone and 26 to 40. The
    // numbers 24 and 26 are the bounds that exist only because of the split, so finding both in
    // the body shows that it was made.
    EXPECT_NE(r.Corpo.find("24"), std::string::npos) << r.Corpo;
    EXPECT_NE(r.Corpo.find("26"), std::string::npos) << r.Corpo;
}

}  // namespace
}  // namespace estoquetest
