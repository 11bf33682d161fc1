// Who may move a shipment along draft -> confirmed -> received, over TCP: the sending agency
// makes, edits and confirms a shipment of its forms, the receiving agency receives a
// confirmed one, and a confirmed or received shipment never changes. Each refusal is read
// back by SQL: shipments, items, receipt rows and forms as they were. The flow these
// refusals guard keeps working: the sender confirms, the receiver receives in one step or
// in stages.
#include "stock/EstoqueTeste.h"

namespace estoquetest {
namespace {

using platform::Variant;

// These texts are compared whole with the server's reply through EXPECT_EQ, so a changed word,
// accent or full stop on either side fails the cases. Texts expected by several cases are named
// here; those expected in only one place are written where they are used.
constexpr const char* kSentidoSoOrigem = "Operação recusada: só o seccionamento de origem cria, altera e confirma a remessa.";
constexpr const char* kSentidoSoDestino = "Operação recusada: só o seccionamento de destino recebe a remessa.";
// Expected when the receiving agency, or Pdv in one case, acts on a draft: the caller is then not
// the obstacle, the missing confirmation is.
constexpr const char* kSentidoNaoConfirmada =
    "Operação recusada: os impressos só mudam de seccionamento com a remessa confirmada.";
constexpr const char* kSentidoImutavel = "Operação recusada: uma remessa confirmada não pode ser alterada.";
// Covers two ways of reaching into another shipment: a new item carrying the other shipment's key,
// and an existing item named by its own id.
constexpr const char* kSentidoOutraRemessa = "Operação recusada: o item pertence a outra remessa.";

// Adds two agencies and two logged-in connections to the base fixture. Recebe speaks for Destino
// and Envia for kAgencia, both as the same user, while Pdv comes from the base. Terceira is
// neither sender nor receiver of the saved shipments; it serves as the foreign agency in the
// refused ones.
class RemessaSentidoTest : public EstoqueTest {
protected:
    void SetUp() override {
        EstoqueTest::SetUp();
        Destino = NovaAgencia("Agência");
        Terceira = NovaAgencia("Agência");
        // Plain operators (no back-office permission) of the receiving and the sending agency.
        platform::rpc::Principal p = Operador;
        // One principal serves both connections: the user is set once and only the agency fields
        // are replaced before the second Conectar. Recebe and Envia therefore differ by agency
        // alone, so different answers to them cannot come from the user.
        p.Usuario_Id = kOperador;
        p.Usuario_Login = "operador";
        p.Seccionamento_Id = Destino;
        p.Seccionamento_Codigo = CodigoAgencia(Destino);
        Conectar(Recebe, p);
        p.Seccionamento_Id = kAgencia;
        p.Seccionamento_Codigo = "0001";
        Conectar(Envia, p);
    }
    void TearDown() override {
        // The two extra connections are closed before the base tears down its own part, in the
        // reverse order of SetUp.
        Recebe.Close();
        Envia.Close();
        EstoqueTest::TearDown();
    }

    // Used for the logins of Recebe and Envia, for the user written in the objects they send and
    // for the receipt's user. LimparRecebidos also picks history rows by it, so the three uses
    // have to stay the same number.
    static constexpr int32_t kOperador = 3004;

    // The server's error text of a call ("" when it answered).
    static std::string ErroEm(velumar::test::RpcClient& c, const char* classe, const char* metodo,
                              json::array args) {
        // Only RpcError is turned into text. Any other exception leaves the helper and fails the
        // test, so a different kind of failure cannot pass for a refusal. The result of a
        // successful call is dropped.
        try {
            c.Call(classe, metodo, std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }

    // A shipment of this test's batch, as the screen sends it, on behalf of `usuario`.
    TCLRemessaEstoque Nova(int32_t origem, int32_t destino, const std::vector<std::tuple<int32_t, int, int>>& itens,
                           int32_t usuario = kUsuario) {
        TCLRemessaEstoque r = Remessa(origem, destino, itens);
        // The batch code is what EstadoAgencia selects shipments by; a shipment without it would
        // be missing from the before and after snapshots.
        r.Lote = Lote;
        r.UsuarioHistorico = usuario;
        // The user goes on the items as well as on the header, so an object sent through Recebe
        // names kOperador throughout.
        for (auto& i : r.Itens) i->UsuarioHistorico = usuario;
        return r;
    }
    // Called as soon as a shipment has an id, before any receipt exists, so that the rows are
    // covered even if the test stops halfway. The DELETE finds receipt rows by joining them to
    // their items, so it must run while those items still exist.
    void LimparRecebidos(int32_t id) {
        Limpeza.Primeiro("DELETE R FROM VRK.RemessaEstoqueItemRec R JOIN VRK.RemessaEstoqueItem I ON I.Id = "
                         "R.RemessaEstoqueItem_Id WHERE I.RemessaEstoque_Id = " + std::to_string(id));
        // Limited to kOperador's entries for this shipment id, so history written under other
        // users is left alone.
        Limpeza.Primeiro("DELETE FROM Historico.Historico WHERE Usuario = " + std::to_string(kOperador) +
                         " AND Entidade IN ('RemessaEstoque', 'RemessaEstoqueItem') AND Chave = " + std::to_string(id));
    }

    // Everything the agency shipments of this test and the product's forms hold.
    std::string EstadoAgencia(const TProdutoTeste& p) {
        const std::string prod = std::to_string(p.Id);
        // Joins four parts with "#": shipments, items, receipt rows and forms. Shipments are
        // picked by batch but items and receipts by product, so an item that a refused call
        // attached to some other shipment, or to none, would still change the text. IFNULL turns a
        // null into "-", which makes a column going from null to a value visible.
        return Linhas("SELECT Id, Seccionamento_Id_Origem, Seccionamento_Id_Destino, IF(Confirmada,1,0), "
                      "IFNULL(DataRecebimento, '-'), IFNULL(Usuario_Id_Recebimento, '-') FROM VRK.RemessaEstoque "
                      "WHERE Lote = '" + Lote + "' ORDER BY Id") +
               "#" + Linhas("SELECT Id, IFNULL(RemessaEstoque_Id, '-'), NumeroInicial, NumeroFinal FROM "
                            "VRK.RemessaEstoqueItem WHERE Produto_Id = " + prod + " ORDER BY Id") +
               "#" + Linhas("SELECT R.NumeroInicial, R.NumeroFinal FROM VRK.RemessaEstoqueItemRec R JOIN "
                            "VRK.RemessaEstoqueItem I ON I.Id = R.RemessaEstoqueItem_Id WHERE I.Produto_Id = " + prod) +
               "#" + OndeEstao(p);
    }
    // Where the product's forms lie: "agency|holder|in transit|count" per run.
    std::string OndeEstao(const TProdutoTeste& p) {
        // Each row is a group of equal agency, holder and transit flag, ordered by its lowest form
        // number; separate ranges in the same state share one row. As the flag is part of the
        // grouping, the sum is either 0 or the whole count. With forms 1 to 50 idle and 51 to 100
        // in transit at agency 1, the text is "1|-|0|50;1|-|50|50;".
        return Linhas("SELECT Seccionamento_Id, IFNULL(Pessoa_Id_Funcionario, '-'), SUM(EmTransito), COUNT(*) FROM "
                      "VRK.ProdutoIndividual WHERE Produto_Id = " + std::to_string(p.Id) +
                      " GROUP BY Seccionamento_Id, Pessoa_Id_Funcionario, EmTransito ORDER BY MIN(Numero)");
    }

    int32_t Destino = 0, Terceira = 0;
    // GoogleTest builds a new fixture object for each test, so each test gets its own batch code.
    std::string Lote = CodigoUnico("R", 20);
    velumar::test::RpcClient Recebe, Envia;
};

// Builds one draft, one confirmed and one reversed shipment, then runs a table of calls that must
// all be refused. Since a refusal changes nothing, the cases can share these shipments.
TEST_F(RemessaSentidoTest, OnlyTheSenderMakesAndConfirmsAndOnlyTheReceiverReceivesAConfirmedShipment) {
    const TProdutoTeste p = NovoProduto(50);
    Formas(p, 1, 100);                 // the sender's
    Formas(p, 101, 150, Terceira);     // another agency's
    // The draft takes forms 1 to 50 and the confirmed shipment 51 to 100, leaving 1 to 50 out of
    // transit and usable in the altered objects below.
    const TCLRemessaEstoque rascunho = Salvar(Nova(kAgencia, Destino, {{p.Id, 1, 50}}));
    LimparRecebidos(rascunho.Id);
    const TCLRemessaEstoque confirmada = Salvar(Nova(kAgencia, Destino, {{p.Id, 51, 100}}));
    LimparRecebidos(confirmada.Id);
    // The local object is const and was returned before this step, so it still describes the
    // shipment as a draft. Cases that send it again can only be refused from what the database
    // holds.
    ASSERT_TRUE(Confirmar(confirmada).Ok);
    const TCLRemessaEstoque estornada = Salvar(Nova(kAgencia, Destino, {{p.Id, 1, 50}}));
    // The reversed shipment names the same forms as the draft. Its local object also predates the
    // reversal, so the later refusal to confirm it rests on the stored state.
    ASSERT_EQ(Chamar("EstornarRemessaEstoque", {platform::rpc::TransferToJson(estornada), "engano"}).as_bool(), true);

    // Takes the shipment by value, so each change is made on a copy and rascunho and confirmada
    // can be reused by the next objects.
    auto objeto = [](TCLRemessaEstoque r, const std::function<void(TCLRemessaEstoque&)>& mudar) {
        mudar(r);
        return platform::rpc::TransferToJson(r);
    };
    // Forms 101 to 150 really are with Terceira, so the range gives no other ground for refusal:
    // what is wrong is that Recebe, logged in at Destino, writes a shipment whose origin is
    // Terceira.
    const json::value deOutraParaSi = objeto(Nova(Terceira, Destino, {{p.Id, 101, 150}}, kOperador),
                                             [](TCLRemessaEstoque& r) { r.Confirmada = 1; });
    const json::value rascunhoDeOutra = objeto(Nova(Terceira, Destino, {{p.Id, 101, 150}}, kOperador), [](auto&) {});
    const json::value jaConfirmada = objeto(Nova(kAgencia, Destino, {{p.Id, 1, 50}}),
                                            [](TCLRemessaEstoque& r) { r.Confirmada = 1; });
    const json::value jaRecebida = objeto(Nova(kAgencia, Destino, {{p.Id, 1, 50}}),
                                          [](TCLRemessaEstoque& r) { r.DataRecebimento = platform::Today(); });
    // Keeps the id of the confirmed shipment while changing its destination and adding forms 1 to
    // 50, which the sender does have.
    const json::value confirmadaMudada = objeto(confirmada, [&](TCLRemessaEstoque& r) {
        r.Seccionamento_Id_Destino = Terceira;
        auto& i = r.Itens.Add();
        i.Produto_Id = p.Id;
        i.NumeroInicial = 1;
        i.NumeroFinal = 50;
    });
    // The origin sent is overwritten with Destino, the caller's own agency. A check that compared
    // the caller only with the object would let this through; the expected refusal needs the
    // origin stored with the draft.
    const json::value rascunhoPeloDestino = objeto(rascunho, [](TCLRemessaEstoque& r) {
        r.UsuarioHistorico = kOperador;
        r.Seccionamento_Id_Origem = r.Seccionamento_Id_Destino;
    });
    // A new shipment whose single item already carries the confirmed shipment's key, which would
    // add forms 1 to 50 to it.
    const json::value itemNaConfirmada = objeto(Nova(kAgencia, Destino, {{p.Id, 1, 50}}), [&](TCLRemessaEstoque& r) {
        r.Itens.at(0)->RemessaEstoque_Id = confirmada.Id;
    });
    // The item looks like part of the draft, but its id belongs to the confirmed shipment.
    // Accepting it would move that item over and change its range from 51-100 to 1-50.
    const json::value itemDaConfirmadaPeloId = objeto(rascunho, [&](TCLRemessaEstoque& r) {
        auto& i = r.Itens.Add();
        i.Id = confirmada.Itens.at(0)->Id;
        i.RemessaEstoque_Id = rascunho.Id;
        i.Produto_Id = p.Id;
        i.NumeroInicial = 1;
        i.NumeroFinal = 50;
    });
    const json::value semDestino = objeto(Nova(kAgencia, Destino, {{p.Id, 1, 50}}),
                                          [](TCLRemessaEstoque& r) { r.Seccionamento_Id_Destino = 2147000001; });
    // Unlike rascunhoPeloDestino, the true origin is kept here, since this object goes to the
    // confirmation and not to the save.
    const json::value rascunhoPeloDestinoParaConfirmar =
        objeto(rascunho, [](TCLRemessaEstoque& r) { r.UsuarioHistorico = kOperador; });

    const char* oo = "TSMRemessaEstoqueOO";
    const char* classico = "TSMRemessaEstoque";
    struct Caso {
        const char* nome;
        velumar::test::RpcClient* cliente;
        const char* classe;
        const char* metodo;
        json::array args;
        std::string erro;
    };
    // Each row fixes who calls, what is sent and the exact refusal. Where a call breaks more than
    // one rule, the text also fixes which rule is reported.
    const std::vector<Caso> casos = {
        {"o destino faz uma remessa confirmada de outra agência para si", &Recebe, oo, "Execute", {deOutraParaSi},
         kSentidoSoOrigem},
        {"o destino faz um rascunho de outra agência para si", &Recebe, oo, "Execute", {rascunhoDeOutra}, kSentidoSoOrigem},
        {"a origem grava uma remessa já confirmada", &Pdv, oo, "Execute", {jaConfirmada},
         "Operação recusada: a remessa é confirmada pela confirmação, que confere os seus impressos."},
        {"a origem grava uma remessa já recebida", &Pdv, oo, "Execute", {jaRecebida},
         "Operação recusada: a remessa é recebida pelo recebimento, no seccionamento de destino."},
        {"a origem regrava a confirmada com outro destino e mais impressos", &Pdv, oo, "Execute", {confirmadaMudada},
         kSentidoImutavel},
        {"o destino regrava o rascunho da origem", &Recebe, oo, "Execute", {rascunhoPeloDestino}, kSentidoSoOrigem},
        {"um item novo com a chave da remessa confirmada", &Pdv, oo, "Execute", {itemNaConfirmada}, kSentidoOutraRemessa},
        {"um item da remessa confirmada pelo seu id", &Pdv, oo, "Execute", {itemDaConfirmadaPeloId}, kSentidoOutraRemessa},
        {"um destino que não existe", &Pdv, oo, "Execute", {semDestino}, "Seccionamento de destino não encontrado."},
        {"o destino confirma o rascunho", &Recebe, oo, "ConfirmarRemessaEstoque", {rascunhoPeloDestinoParaConfirmar},
         kSentidoSoOrigem},
        {"a origem confirma de novo", &Pdv, oo, "ConfirmarRemessaEstoque", {platform::rpc::TransferToJson(confirmada)},
         "Esta remessa já foi confirmada."},
        {"a origem confirma a estornada", &Pdv, oo, "ConfirmarRemessaEstoque",
         {platform::rpc::TransferToJson(estornada)}, "Este registro já foi estornado."},
        {"o destino recebe o rascunho", &Recebe, classico, "BaixarRemessaEstoqueRec",
         {rascunho.Id, kOperador, "ctAgencia"}, kSentidoNaoConfirmada},
        {"a origem recebe a sua remessa", &Envia, classico, "BaixarRemessaEstoqueRec",
         {confirmada.Id, kOperador, "ctAgencia"}, kSentidoSoDestino},
        {"a origem muda os impressos de seccionamento", &Envia, classico, "AtualizarProdutoIndividual",
         {confirmada.Id, "ctAgencia"}, kSentidoSoDestino},
        {"o destino muda os impressos do rascunho", &Recebe, classico, "AtualizarProdutoIndividual",
         {rascunho.Id, "ctAgencia"}, kSentidoNaoConfirmada},
        {"a retaguarda muda os impressos do rascunho", &Pdv, classico, "AtualizarProdutoIndividual",
         {rascunho.Id, "ctAgencia"}, kSentidoNaoConfirmada},
        {"o destino copia os itens do rascunho", &Recebe, classico, "GerarRemessaEstoqueItemRec",
         {rascunho.Id, "ctAgencia"}, kSentidoNaoConfirmada},
        {"o destino dá o rascunho por recebido", &Recebe, classico, "AtualizarRemessaEstoque",
         {rascunho.Id, kOperador, "ctAgencia"}, kSentidoNaoConfirmada},
        {"a origem exclui um item da confirmada", &Pdv, oo, "ExcluirItemRemessaEstoque", {confirmada.Itens.at(0)->Id},
         kSentidoImutavel},
        {"o destino exclui um item do rascunho", &Recebe, oo, "ExcluirItemRemessaEstoque", {rascunho.Itens.at(0)->Id},
         kSentidoSoOrigem},
    };
    // The state is read afresh around each call, so a change is blamed on the case that made it.
    // EXPECT is used rather than ASSERT, which lets the remaining cases run after a failure.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string antes = EstadoAgencia(p);
        EXPECT_EQ(ErroEm(*c.cliente, c.classe, c.metodo, c.args), c.erro);
        EXPECT_EQ(EstadoAgencia(p), antes);
    }
    // The confirmed shipment still holds its forms in transit at the sender, the others none.
    EXPECT_EQ(OndeEstao(p), "1|-|0|50;1|-|50|50;" + std::to_string(Terceira) + "|-|0|50;");
}

TEST_F(RemessaSentidoTest, TheSenderConfirmsAndTheReceiverReceivesInOneStepOrInStages) {
    const TProdutoTeste p = NovoProduto(50);
    Formas(p, 1, 100);
    const std::string destino = std::to_string(Destino);
    struct Caso {
        const char* nome;
        int ini, fim;
        // The first argument is a 0 that the loop replaces with the shipment's id, which is not
        // known until the shipment has been saved.
        std::vector<std::pair<const char*, json::array>> passos;  // the receiver's calls
    };
    // The two cases use separate ranges of one product, so the second starts from forms the first
    // did not touch. The staged case copies the items into receipt rows, marks the shipment as
    // received and then moves the forms; both cases are held to the same end state.
    const Caso casos[] = {
        {"de uma vez", 1, 50, {{"BaixarRemessaEstoqueRec", {0, kOperador, "ctAgencia"}}}},
        {"em etapas",
         51,
         100,
         {{"GerarRemessaEstoqueItemRec", {0, "ctAgencia"}},
          {"AtualizarRemessaEstoque", {0, kOperador, "ctAgencia"}},
          {"AtualizarProdutoIndividual", {0, "ctAgencia"}}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TCLRemessaEstoque r = Salvar(Nova(kAgencia, Destino, {{p.Id, c.ini, c.fim}}));
        LimparRecebidos(r.Id);
        // The screen saves the draft again before it confirms it.
        r.Lote = Lote;
        // The cleanup was registered with the id from the first save, so it relies on this second
        // save updating the same shipment rather than making another.
        r = Salvar(r);
        ASSERT_TRUE(Confirmar(r).Ok);
        const std::string id = std::to_string(r.Id);
        // The binding copies the pair out of the const case, which is what allows args[0] to be
        // replaced without altering the table.
        for (auto [metodo, args] : c.passos) {
            args[0] = r.Id;
            EXPECT_EQ(ErroEm(Recebe, "TSMRemessaEstoque", metodo, args), "") << metodo;
        }
        // Gives "1|1|3004": still confirmed, received on the database's current date, and received
        // by the user passed in the call.
        EXPECT_EQ(Valor("SELECT CONCAT(IF(Confirmada,1,0), '|', DataRecebimento = CURRENT_DATE, '|', "
                        "Usuario_Id_Recebimento) FROM VRK.RemessaEstoque WHERE Id = " + id),
                  "1|1|" + std::to_string(kOperador));
        // One item must leave exactly one receipt row, whichever way it was received.
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.RemessaEstoqueItemRec R JOIN VRK.RemessaEstoqueItem I ON I.Id = "
                        "R.RemessaEstoqueItem_Id WHERE I.RemessaEstoque_Id = " + id), "1");
        // For the range received, "50|0|50" reads as 50 forms now at the destination, none in
        // transit and all 50 without a holder. A form left behind at the sender would lower the
        // first number.
        EXPECT_EQ(Valor("SELECT CONCAT(COUNT(*), '|', SUM(EmTransito), '|', SUM(Pessoa_Id_Funcionario IS NULL)) FROM "
                        "VRK.ProdutoIndividual WHERE Produto_Id = " + std::to_string(p.Id) + " AND Seccionamento_Id = " +
                        destino + " AND Numero BETWEEN " + std::to_string(c.ini) + " AND " + std::to_string(c.fim)),
                  "50|0|50");
        // Received: neither the sender's save nor a second receipt changes it.
        EXPECT_EQ(ErroEm(Pdv, "TSMRemessaEstoqueOO", "Execute", {platform::rpc::TransferToJson(r)}),
                  "Esta remessa já foi recebida.");
        // Expects the text about the receipt rather than the one about confirmation, although the
        // shipment is both confirmed and received.
        EXPECT_EQ(ErroEm(Recebe, "TSMRemessaEstoque", "BaixarRemessaEstoqueRec", {r.Id, kOperador, "ctAgencia"}),
                  "Esta remessa já foi recebida.");
    }
}

// Repeats the sender, receiver and draft rules for conductor shipments, which have their own
// tables and also carry trips.
TEST_F(RemessaSentidoTest, AConductorShipmentIsChangedByItsSenderOnlyWhileADraft) {
    const TProdutoTeste p = NovoProduto(50);
    Formas(p, 1, 100);
    // Saves a draft with one item and one trip, so that the confirmed shipment has both an item
    // and a trip for the deletion cases to aim at.
    auto cob = [&](int ini, int fim) {
        TCLRemessaEstoqueCob r;
        r.Seccionamento_Id_Origem = kAgencia;
        r.Seccionamento_Id_Destino = Destino;
        r.Destino_Codigo = CodigoAgencia(Destino);
        r.DataRemessa = platform::EncodeDate(2026, 3, 5);
        r.UsuarioHistorico = kUsuario;
        auto& i = r.Itens.Add();
        i.Produto_Id = p.Id;
        i.NumeroInicial = ini;
        i.NumeroFinal = fim;
        r.Viagens.Add().Viagem_Id = 4001;
        return SalvarCob(r);
    };
    const TCLRemessaEstoqueCob rascunho = cob(1, 50);
    const TCLRemessaEstoqueCob confirmada = cob(51, 100);
    ASSERT_TRUE(Pdv.Call(Classe, "ConfirmarRemessaEstoqueCob", {platform::rpc::TransferToJson(confirmada)})
                    .Result.as_bool());
    // Both ids are covered, the draft's too: its receipt should be refused, but if it were
    // accepted the rows would still be removed.
    for (int32_t id : {rascunho.Id, confirmada.Id})
        Limpeza.Primeiro("DELETE R FROM VRK.RemessaEstoqueCobItemRec R JOIN VRK.RemessaEstoqueCobItem I ON I.Id = "
                         "R.RemessaEstoqueCobItem_Id WHERE I.RemessaEstoqueCob_Id = " + std::to_string(id));
    // Works on a copy because confirmada is needed unchanged later, for its item and trip ids and
    // for the final receipt.
    TCLRemessaEstoqueCob mudada = confirmada;
    mudada.Seccionamento_Id_Destino = Terceira;
    auto& extra = mudada.Itens.Add();
    extra.Produto_Id = p.Id;
    extra.NumeroInicial = 1;
    extra.NumeroFinal = 50;
    // Forms 1 to 50 lie with kAgencia, not with Terceira, so the expected text also shows that the
    // wrong sender is reported ahead of any complaint about the forms.
    TCLRemessaEstoqueCob deOutra;
    deOutra.Seccionamento_Id_Origem = Terceira;
    deOutra.Seccionamento_Id_Destino = Destino;
    deOutra.UsuarioHistorico = kOperador;
    auto& item = deOutra.Itens.Add();
    item.Produto_Id = p.Id;
    item.NumeroInicial = 1;
    item.NumeroFinal = 50;

    // Selects by destination instead of batch, which works because both agencies are created in
    // SetUp; Terceira is included because mudada is redirected there. Each row holds the header,
    // the items as id:first-last, the trip count and the receipt count, so the confirmed shipment
    // ends in ":51-100|1|0" before it is received.
    const std::string estado =
        "SELECT CONCAT_WS('|', R.Id, R.Seccionamento_Id_Origem, IF(R.Confirmada,1,0), IFNULL(R.DataRecebimento, '-'), "
        "IFNULL(R.Pessoa_Id_Cobrador, '-'), (SELECT GROUP_CONCAT(CONCAT(I.Id, ':', I.NumeroInicial, '-', I.NumeroFinal)) "
        "FROM VRK.RemessaEstoqueCobItem I WHERE I.RemessaEstoqueCob_Id = R.Id), (SELECT COUNT(*) FROM "
        "VRK.RemessaEstoqueCobViagem V WHERE V.RemessaEstoqueCob_Id = R.Id), (SELECT COUNT(*) FROM "
        "VRK.RemessaEstoqueCobItemRec X JOIN VRK.RemessaEstoqueCobItem I ON I.Id = X.RemessaEstoqueCobItem_Id WHERE "
        "I.RemessaEstoqueCob_Id = R.Id)) FROM VRK.RemessaEstoqueCob R WHERE R.Seccionamento_Id_Destino IN (" +
        std::to_string(Destino) + ", " + std::to_string(Terceira) + ") ORDER BY R.Id";
    const char* classico = "TSMRemessaEstoque";
    struct Caso {
        const char* nome;
        velumar::test::RpcClient* cliente;
        const char* classe;
        const char* metodo;
        json::array args;
        std::string erro;
    };
    // Calls through both RPC classes are covered, as either could change a conductor shipment. On
    // the draft, Recebe is refused as not being the sender when it confirms or sets the conductor,
    // but for the missing confirmation when it receives.
    const std::vector<Caso> casos = {
        {"a origem regrava a confirmada com outro destino e mais impressos", &Pdv, Classe.c_str(),
         "ExecuteRemessaEstoqueCOb", {platform::rpc::TransferToJson(mudada)}, kSentidoImutavel},
        {"o destino faz uma remessa de outra agência", &Recebe, Classe.c_str(), "ExecuteRemessaEstoqueCOb",
         {platform::rpc::TransferToJson(deOutra)}, kSentidoSoOrigem},
        {"a origem exclui a viagem da confirmada", &Pdv, Classe.c_str(), "ExcluirViagemRemessaEstoqueCob",
         {confirmada.Viagens.at(0)->Id}, kSentidoImutavel},
        {"a origem exclui o item da confirmada", &Pdv, Classe.c_str(), "ExcluirItemRemessaEstoqueCob",
         {confirmada.Itens.at(0)->Id}, kSentidoImutavel},
        {"o destino põe os impressos do rascunho em trânsito", &Recebe, classico, "ConfirmarRemessaEstoqueCobrador",
         {rascunho.Id, true}, kSentidoSoOrigem},
        {"o destino dá o cobrador", &Recebe, classico, "GravarCobrador", {rascunho.Id, 61501}, kSentidoSoOrigem},
        {"o destino recebe o rascunho", &Recebe, classico, "BaixarRemessaEstoqueRec",
         {rascunho.Id, kOperador, "ctCobrador"}, kSentidoNaoConfirmada},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The query reads only the shipment tables, so the forms are added to catch a refused call
        // that moved them or put them in transit.
        const std::string antes = Linhas(estado) + "#" + OndeEstao(p);
        EXPECT_EQ(ErroEm(*c.cliente, c.classe, c.metodo, c.args), c.erro);
        EXPECT_EQ(Linhas(estado) + "#" + OndeEstao(p), antes);
    }
    // The receiver receives the confirmed one: the conductor still holds the forms there.
    EXPECT_EQ(ErroEm(Recebe, classico, "BaixarRemessaEstoqueRec", {confirmada.Id, kOperador, "ctCobrador"}), "");
    // Forms 51 to 100 have moved to Destino and left transit, while the draft's 1 to 50 are still
    // idle at agency 1.
    EXPECT_EQ(OndeEstao(p), "1|-|0|50;" + std::to_string(Destino) + "|-|0|50;");
}

}  // namespace
}  // namespace estoquetest
