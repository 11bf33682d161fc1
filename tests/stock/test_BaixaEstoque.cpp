// Stock write-offs over TCP: saving with the item checks, the availability count per kind,
// confirming and reversing each kind, the cancellation of passenger-ticket forms and their
// ticket records, two terminals writing off one form, and the write-off in a number's
// movements.
#include <functional>
#include <thread>

#include "base/uTipo_Agencia.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "stock/EstoqueTeste.h"
#include "stock/tbBaixaEstoque.h"

namespace estoquetest {
namespace {

using platform::Variant;

// Write-off builders and calls on top of EstoqueTest. The usual path is Baixa (in memory), Salvar
// (stored, with keys), Confirmar or Cancelar, then Estornar; Flag and Bilhetes read the database
// directly, so the checks don't rely on the server's own answers. Salvar and Confirmar hide the
// base class's shipment versions of the same names.
class BaixaEstoqueTest : public EstoqueTest {
protected:
    // The name given here becomes Classe, the server class the calls of this fixture are sent to.
    BaixaEstoqueTest() : EstoqueTest("TSMBaixaEstoqueOO") {}

    // Builds an unsaved, unconfirmed write-off; each tuple is product, first and last number. The
    // fixed date 2026-03-05 and the operator code "OP61" are compared later with what a
    // cancellation writes into the ticket records, so changing them here breaks that test.
    TCLBaixaEstoque Baixa(const std::vector<std::tuple<int32_t, int, int>>& itens, int32_t agencia = kAgencia) {
        TCLBaixaEstoque b;
        b.Seccionamento_Id = agencia;
        b.Obs = "baixa de teste";
        b.DataBaixa = platform::EncodeDate(2026, 3, 5);
        b.UsuarioHistorico = kUsuario;
        b.Funcionario_CodigoSAT = "OP61";
        for (const auto& [p, ini, fim] : itens) {
            auto& i = b.Itens.Add();
            i.Produto_Id = p;
            i.NumeroInicial = ini;
            i.NumeroFinal = fim;
        }
        return b;
    }
    // Sends the write-off through Execute and returns the server's copy from the first out value.
    // Use the returned object afterwards: it has the id that later saves, confirmations and
    // reversals refer to, while the argument stays as it was.
    TCLBaixaEstoque Salvar(const TCLBaixaEstoque& b, velumar::test::RpcClient* cliente = nullptr) {
        auto r = (cliente ? *cliente : Pdv).Call(Classe, "Execute", {platform::rpc::TransferToJson(b)});
        TCLBaixaEstoque salva;
        platform::rpc::TransferFromJson(r.Out.at(0), salva);
        // Registered as soon as the id is known, so the rows are removed even when a later check
        // in the test fails.
        Limpar(salva.Id);
        return salva;
    }
    // Works by id over the header, items, reversals and history. Saving the same write-off twice
    // registers it twice, which does no harm since the second delete finds nothing.
    void Limpar(int32_t id) {
        const std::string s = std::to_string(id);
        Limpeza.Primeiro("DELETE FROM VRK.BaixaEstoque WHERE Id = " + s);
        Limpeza.Primeiro("DELETE FROM VRK.BaixaEstoqueItem WHERE BaixaEstoque_Id = " + s);
        Limpeza.Primeiro("DELETE FROM VRK.EstornoBaixaEstoque WHERE BaixaEstoque_Id = " + s);
        Limpeza.Primeiro("DELETE FROM Historico.Historico WHERE Entidade IN ('BaixaEstoque', 'BaixaEstoqueItem') AND "
                         "Chave = " + s);
    }
    // Confirms by kind and returns only the yes or no. A test that needs the tickets that stopped
    // a confirmation must call the method itself and read its out packet.
    bool Confirmar(const TCLBaixaEstoque& b, const std::string& tipo, velumar::test::RpcClient* cliente = nullptr) {
        return (cliente ? *cliente : Pdv)
            .Call(Classe, "BaseConfirmarBaixaEstoque", {platform::rpc::TransferToJson(b), tipo, false})
            .Result.as_bool();
    }
    // Gives back the whole reply, not just the result, because a refused cancellation lists the
    // tickets in its way in the first out value.
    velumar::test::RpcReply Cancelar(const TCLBaixaEstoque& b, bool permitirRequisitada = false) {
        // The client's write-off date is kept (2026-03-05).
        return Pdv.Call(Classe, "ConfirmarBaixaEstoqueCancelamento",
                        {platform::rpc::TransferToJson(b), true, permitirRequisitada});
    }
    // Returns the error text, which is empty when the reversal was accepted. `usuario` can differ
    // from the session's user, to check that such a reversal is refused.
    std::string Estornar(int32_t baixa, const std::string& tipo, int32_t usuario = kUsuario) {
        TCLEstornoBaixaEstoque e;
        e.BaixaEstoque_Id = baixa;
        e.Usuario_Id = usuario;
        e.Obs = "estorno de teste";
        return Erro("EstornarBaixa", {platform::rpc::TransferToJson(e), tipo});
    }
    // The count of forms with the flag set, over all the product's forms: "set/all".
    std::string Flag(const TProdutoTeste& p, const std::string& flag) {
        // The flag is a column name pasted into the query. Ten forms with three flagged give
        // "3/10"; a product without forms gives "<null>", since the sum over no rows is NULL.
        return Valor("SELECT CONCAT(SUM(" + flag + "), '/', COUNT(*)) FROM VRK.ProdutoIndividual WHERE Produto_Id = " +
                     std::to_string(p.Id));
    }
    // A ticket record on the form `numero` of the product; its id.
    int32_t Bilhete(const TProdutoTeste& p, int numero, const std::string& tipo = "01",
                    const std::string& dataCaixa = "NULL") {
        // Ten digits and the terminator: form 2 becomes "0000000002", the width in which ticket
        // numbers are stored.
        char b[11];
        std::snprintf(b, sizeof b, "%010d", numero);
        // Model and series are padded with blanks on the left to 10 and 5 characters, as the
        // ticket key holds them, so the eight-character model gets two blanks. `dataCaixa` goes
        // into the SQL as it stands, so a caller must bring its own quotes around a date.
        const int32_t id = Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, TipoBilh, SitBilh, Tarifa, "
                                   "Venda, Hora, DataCaixa) VALUES ('00001', LPAD('" + p.Modelo + "', 10, ' '), LPAD('" +
                                   p.Serie + "', 5, ' '), '" + b + "', '" + tipo + "', 'N', 10, CURRENT_DATE, "
                                   "CURRENT_TIME, " + dataCaixa + ")");
        LimparBilhetes(p);
        return id;
    }
    // Deletes by company, model and series and not by id, so ticket and history records the server
    // itself writes on these forms go as well. That works because each product has a model and
    // series of its own.
    void LimparBilhetes(const TProdutoTeste& p) {
        // Begins in the middle of a condition, with the company's value, and is meant to follow
        // "WHERE Codigo = ".
        const std::string chave = "'00001' AND Modelo = LPAD('" + p.Modelo + "', 10, ' ') AND Serie = LPAD('" + p.Serie +
                                  "', 5, ' ')";
        Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50 WHERE Codigo = " + chave);
        Limpeza.Primeiro("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cMod = LPAD('" + p.Modelo +
                         "', 10, ' ') AND cSerie = LPAD('" + p.Serie + "', 5, ' ')");
    }
    // Reads the product's tickets as "number|type|situation;" in number order. An empty text means
    // that there are none.
    std::string Bilhetes(const TProdutoTeste& p) {
        return Linhas("SELECT Bilhete, TipoBilh, SitBilh FROM DaROD.MSGPA50 WHERE Codigo = '00001' AND Modelo = LPAD('" +
                      p.Modelo + "', 10, ' ') AND Serie = LPAD('" + p.Serie + "', 5, ' ') ORDER BY Bilhete");
    }
    // NovoProduto always writes Consumivel as 0, so the flag is set afterwards. The package is
    // divisible and the form type is not a ticket.
    TProdutoTeste Consumivel() {
        TProdutoTeste p = NovoProduto(10, true, false, "Outros");
        db->ExecSQL("UPDATE VRK.Produto SET Consumivel = 1 WHERE Id = " + std::to_string(p.Id));
        return p;
    }
};

// Saves a write-off, saves it again with a repeated item, and then tries new ones with a bad
// second item. The repeated item is dropped quietly, while a bad one refuses the whole save.
TEST_F(BaixaEstoqueTest, SavingSkipsARepeatedItemAndRefusesAnOverlappingOneWritingNothing) {
    const TProdutoTeste p = NovoProduto(10);
    TCLBaixaEstoque b = Salvar(Baixa({{p.Id, 1, 10}}));
    ASSERT_GT(b.Id, 0);
    // Has the same product and range as the stored item but no id of its own, so the server can
    // recognise the repetition only by its content.
    auto& repetido = b.Itens.Add();
    repetido.Produto_Id = p.Id;
    repetido.NumeroInicial = 1;
    repetido.NumeroFinal = 10;
    b = Salvar(b);
    const std::string itens = "SELECT NumeroInicial, NumeroFinal FROM VRK.BaixaEstoqueItem WHERE BaixaEstoque_Id = " +
                              std::to_string(b.Id) + " ORDER BY Id";
    EXPECT_EQ(Linhas(itens), "1|10;");

    struct Caso {
        int ini, fim;
        std::string erro;
    };
    // Each range breaks one rule beside the valid item 21 to 30. 21 to 40 is two whole packages
    // but overlaps it, 20 to 11 runs backwards, and 11 to 15 is half of an indivisible package of
    // ten.
    const Caso casos[] = {{21, 40, "O intervalo informado está duplicado."},
                          {20, 11, "Intervalo inválido."},
                          {11, 15, "O intervalo informado não corresponde a embalagem ou bloco completo."}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.erro);
        TCLBaixaEstoque nova = Baixa({{p.Id, 21, 30}, {p.Id, c.ini, c.fim}});
        // A refused save returns no id, so a unique text is the way to look for a header left
        // behind.
        nova.Obs = CodigoUnico("O", 20);
        EXPECT_EQ(Erro("Execute", {platform::rpc::TransferToJson(nova)}), c.erro);
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.BaixaEstoque WHERE Obs = '" + nova.Obs + "'"), "0");
    }
    // The write-off stored earlier must come through the three refusals unchanged.
    EXPECT_EQ(Linhas(itens), "1|10;");
}

// ProdutoDisponivel returns how many forms of the range can't be written off, so 0 means that all
// are available. The cases compare a normal product with two cancelled forms and a consumable one
// with every form used.
TEST_F(BaixaEstoqueTest, TheAvailabilityCountDependsOnTheKindAndTheProduct) {
    const TProdutoTeste normal = NovoProduto(10), consumivel = Consumivel();
    Formas(normal, 1, 10);
    ExecutarFormas("UPDATE VRK.ProdutoIndividual SET Cancelado = 1 WHERE Produto_Id = " + std::to_string(normal.Id) +
                   " AND Numero IN (3, 4)");
    Formas(consumivel, 1, 10, kAgencia, 0, "Utilizado = 1");
    struct Caso {
        const TProdutoTeste* produto;
        const char* tipo;
        int indisponiveis;
    };
    // For the normal product a cancellation counts forms 3 and 4, already cancelled, in either
    // letter case of the kind; consumption rejects all ten, as the product is not consumable; loss
    // and destruction accept even the cancelled ones. The used consumable forms are unavailable
    // for every kind.
    const Caso casos[] = {
        {&normal, "mtCancelamento", 2},  {&normal, "MTCANCELAMENTO", 2}, {&normal, "mtConsumo", 10},
        {&normal, "mtExtravio", 0},      {&normal, "mtDestruicao", 0},   {&consumivel, "mtCancelamento", 10},
        {&consumivel, "mtConsumo", 10},  {&consumivel, "mtExtravio", 10}, {&consumivel, "mtDestruicao", 10},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.tipo) + (c.produto == &normal ? " normal" : " consumível"));
        EXPECT_EQ(Chamar("ProdutoDisponivel", {c.produto->Id, 1, 10, kAgencia, c.tipo}).as_int64(), c.indisponiveis);
    }
    // Another agency holds none of them.
    EXPECT_EQ(Chamar("ProdutoDisponivel", {normal.Id, 1, 10, 2203, "mtExtravio"}).as_int64(), 10);
    // An unknown kind is an error, not a count, so a misspelt kind can't pass for "all available".
    EXPECT_NE(Erro("ProdutoDisponivel", {normal.Id, 1, 10, kAgencia, "mtOutro"}), "");
}

// Takes each kind through its whole life: save, confirm, confirm again, two reversals that must
// fail, the right reversal, and a second one. Cancellation is left to tests of its own because it
// also touches ticket records.
TEST_F(BaixaEstoqueTest, EachKindSetsItsFlagAndItsReversalClearsItOnceAndOnlyAsThatKind) {
    struct Caso {
        const char* tipo;
        const char* motivo;
        const char* flag;
        bool consumivel;
    };
    // Ties the kind sent by the client to the reason stored in the header and the flag column set
    // on the forms. Consumption needs a consumable product, or no form would be available.
    const Caso casos[] = {{"mtConsumo", "Consumo", "Utilizado", true},
                          {"mtExtravio", "Extravio", "Extraviado", false},
                          {"mtDestruicao", "Destruição", "Destruido", false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipo);
        const TProdutoTeste p = c.consumivel ? Consumivel() : NovoProduto(10);
        Formas(p, 1, 10);
        const TCLBaixaEstoque b = Salvar(Baixa({{p.Id, 1, 10}}));
        EXPECT_TRUE(Confirmar(b, c.tipo));
        EXPECT_EQ(Flag(p, c.flag), "10/10");
        // The header must agree with the forms: confirmed, and with the reason that belongs to the
        // kind.
        EXPECT_EQ(Valor("SELECT CONCAT(Confirmada, '|', Motivo) FROM VRK.BaixaEstoque WHERE Id = " + std::to_string(b.Id)),
                  std::string("1|") + c.motivo);
        // Confirming again finds the forms written off.
        EXPECT_FALSE(Confirmar(b, c.tipo));

        // Any kind other than the one confirmed will do; consumption is tried against destruction
        // and the others against consumption.
        const char* outro = std::string(c.tipo) == "mtConsumo" ? "mtDestruicao" : "mtConsumo";
        EXPECT_NE(Estornar(b.Id, outro), "");
        // User 3001 is not the user of the session, 3002, so this reversal is refused although its
        // kind is right.
        EXPECT_NE(Estornar(b.Id, c.tipo, 3001), "");
        // Neither refused reversal may have cleared a flag. Checked before the valid reversal,
        // which would hide such a change.
        EXPECT_EQ(Flag(p, c.flag), "10/10");
        EXPECT_EQ(Estornar(b.Id, c.tipo), "");
        EXPECT_EQ(Flag(p, c.flag), "0/10");
        // The second reversal is stopped by the recorded first one, with a message of its own.
        EXPECT_EQ(Estornar(b.Id, c.tipo), "Este registro já foi estornado.");
    }
}

// Confirms a loss over forms that carry sold tickets. The first half checks the history text
// written for each ticket, the second that one refunded ticket holds back the whole write-off.
TEST_F(BaixaEstoqueTest, ALossIsWrittenIntoEachTicketsHistoryAndARefundedTicketStopsIt) {
    const TProdutoTeste p = NovoProduto(10);
    // The forms are marked as used, as they are once tickets have been sold on them; the tickets
    // themselves are added next, on numbers 2 and 5.
    Formas(p, 1, 10, kAgencia, 0, "Utilizado = 1");
    const int32_t a = Bilhete(p, 2), b = Bilhete(p, 5);
    const TCLBaixaEstoque baixa = Salvar(Baixa({{p.Id, 1, 10}}));
    EXPECT_TRUE(Confirmar(baixa, "mtExtravio"));
    for (int32_t id : {a, b}) {
        // History rows carry no ticket id; they are joined by the four parts of the ticket key:
        // company, model, series and number.
        const std::string texto = Valor("SELECT H.mOp FROM DaROD.MSATA63 H JOIN DaROD.MSGPA50 M ON H.cCodigo = M.Codigo "
                                        "AND H.cMod = M.Modelo AND H.cSerie = M.Serie AND H.cBilhet = M.Bilhete WHERE "
                                        "M.Id = " + std::to_string(id));
        // rfind with position 0 can match only at the start, so this checks that the text begins
        // with these lines. The date and time after them vary and are left out.
        EXPECT_EQ(texto.rfind("Operação.....: EXTRAVIO! Entre em contato com a central\r\nData e hora..: ", 0), 0u) << texto;
        EXPECT_NE(texto.find("\r\nSeccionamento: 0001 - "), std::string::npos) << texto;
    }

    // A refunded ticket on the forms: nothing is written, the ticket comes back.
    const TProdutoTeste q = NovoProduto(10);
    Formas(q, 1, 10, kAgencia, 0, "Utilizado = 1");
    const int32_t devolvido = Bilhete(q, 3);
    // A ticket counts as refunded through a confirmed refund header and an item that points to it,
    // so both rows are needed.
    const int32_t dev = Inserir("INSERT INTO VRK.DevolucaoPassagem (Confirmada) VALUES (1)");
    Limpeza.Primeiro("DELETE FROM VRK.DevolucaoPassagem WHERE Id = " + std::to_string(dev));
    Inserir("INSERT INTO VRK.DevolucaoPassagemItem (DevolucaoPassagem_Id, MSGPA50_Id) VALUES (" + std::to_string(dev) +
            ", " + std::to_string(devolvido) + ")");
    Limpeza.Primeiro("DELETE FROM VRK.DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = " + std::to_string(dev));
    const TCLBaixaEstoque outra = Salvar(Baixa({{q.Id, 1, 10}}));
    // Called directly and not through Confirmar, because the out packet with the ticket in the way
    // is checked too.
    auto r = Pdv.Call(Classe, "BaseConfirmarBaixaEstoque", {platform::rpc::TransferToJson(outra), "mtExtravio", false});
    EXPECT_FALSE(r.Result.as_bool());
    EXPECT_EQ(Texto(PacoteDe(r.Out.at(0)), {"Produto_Numero"}), "3;");
    // Only form 3 has the refund, yet none of the ten is flagged: the write-off goes through whole
    // or not at all.
    EXPECT_EQ(Flag(q, "Extraviado"), "0/10");
}

// A confirmed write-off has taken its forms and is kept as it was: confirming it again (the
// old path re-saved it as a cancellation dated by the client), saving it or dropping one of
// its items is refused. A write-off is its agency's: another agency's, or one recording no
// agency, is refused by every writer. Nothing is written by a refusal; the agency's own
// open write-off still confirms.
TEST_F(BaixaEstoqueTest, AConfirmedWriteOffIsNeverRewrittenAndOnlyItsAgencyWritesOne) {
    const std::string confirmada = "Esta baixa já foi confirmada e não pode ser alterada.";
    const std::string alheia = "Operação recusada: a baixa de estoque pertence a outro seccionamento.";
    const int32_t outra = NovaAgencia("Agência");
    // Shortens the cases below. Inside this test the name hides the `json` namespace alias.
    auto json = [](const TCLBaixaEstoque& b) { return platform::rpc::TransferToJson(b); };
    // Each write-off of this test has a single item, so the lowest id is that item. It is read
    // when the case runs, as the table is built before any write-off exists.
    auto item = [&](const TCLBaixaEstoque& b) {
        return std::stoi(Valor("SELECT MIN(Id) FROM VRK.BaixaEstoqueItem WHERE BaixaEstoque_Id = " + std::to_string(b.Id)));
    };
    // A template for the reversal cases; the one that uses it copies it and fills in the
    // write-off's id.
    TCLEstornoBaixaEstoque estorno;
    estorno.Usuario_Id = kUsuario;
    estorno.Obs = "estorno";
    enum Estado { Aberta, Confirmada };
    // One row per way of writing to a write-off. `estado` and `agencia` say how it is prepared,
    // `escrever` performs the write and returns the error text, and `erro` is the text expected,
    // empty when the write must succeed.
    const struct Caso {
        const char* nome;
        Estado estado;
        const char* agencia;  // the header's agency as written after saving ("" keeps it)
        std::function<std::string(const TCLBaixaEstoque&)> escrever;
        std::string erro;
    } casos[] = {
        {"confirmar de novo", Confirmada, "",
         [&](const TCLBaixaEstoque& b) {
             // Sends another date on purpose. If the confirmation rewrote the header, the 2020
             // date would show in the comparison with the earlier state.
             TCLBaixaEstoque c = b;
             c.DataBaixa = platform::EncodeDate(2020, 1, 1);
             return Erro("ConfirmarBaixaEstoque", {json(c), true});
         },
         confirmada},
        {"salvar a confirmada", Confirmada, "",
         [&](const TCLBaixaEstoque& b) {
             // Changes the note and drops the items, so a rewrite of the header and a loss of its
             // items would both show in the comparison.
             TCLBaixaEstoque c = b;
             c.Obs = "reescrita";
             c.Itens.clear();
             return Erro("Execute", {json(c)});
         },
         confirmada},
        {"excluir item da confirmada", Confirmada, "",
         [&](const TCLBaixaEstoque& b) { return Erro("ExcluirBaixaEstoqueItem", {item(b)}); }, confirmada},
        {"confirmar a de outra agência", Aberta, "outra",
         [&](const TCLBaixaEstoque& b) { return Erro("ConfirmarBaixaEstoque", {json(b), false}); }, alheia},
        {"confirmar a sem agência", Aberta, "NULL",
         [&](const TCLBaixaEstoque& b) { return Erro("ConfirmarBaixaEstoque", {json(b), false}); }, alheia},
        {"confirmar como destruição a de outra agência", Aberta, "outra",
         [&](const TCLBaixaEstoque& b) {
             return Erro("BaseConfirmarBaixaEstoque", {json(b), "mtDestruicao", false});
         },
         alheia},
        {"excluir item da de outra agência", Aberta, "outra",
         [&](const TCLBaixaEstoque& b) { return Erro("ExcluirBaixaEstoqueItem", {item(b)}); }, alheia},
        {"estornar a de outra agência", Confirmada, "outra",
         [&](const TCLBaixaEstoque& b) {
             TCLEstornoBaixaEstoque e = estorno;
             e.BaixaEstoque_Id = b.Id;
             return Erro("EstornarBaixa", {platform::rpc::TransferToJson(e), "mtDestruicao"});
         },
         alheia},
        // The flow it must not break: the agency's own open write-off is confirmed.
        {"confirmar a própria aberta", Aberta, "",
         [&](const TCLBaixaEstoque& b) { return Erro("ConfirmarBaixaEstoque", {json(b), true}); }, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Every case gets a product and a write-off of its own, so a case that succeeds can't
        // affect the next.
        const TProdutoTeste p = NovoProduto(10);
        Formas(p, 1, 10);
        const TCLBaixaEstoque b = Salvar(Baixa({{p.Id, 1, 10}}));
        // Must come before the agency is changed below, since the session can't confirm another
        // agency's write-off. Confirming as destruction is why the Destruido flag is the one
        // watched.
        if (c.estado == Confirmada) ASSERT_TRUE(Confirmar(b, "mtDestruicao"));
        const std::string id = std::to_string(b.Id);
        // Written straight into the table after saving, which gives the stored write-off an owner
        // other than the session's agency while the client's object still names the original one.
        if (*c.agencia)
            db->ExecSQL("UPDATE VRK.BaixaEstoque SET Seccionamento_Id = " +
                        (std::string(c.agencia) == "outra" ? std::to_string(outra) : std::string("NULL")) +
                        " WHERE Id = " + id);
        // Puts all that a write could change into one text: confirmed, reason, date, note, number
        // of items and number of reversals. IFNULL is needed because CONCAT gives NULL as soon as
        // one part is NULL, and an open write-off may have no reason yet.
        const std::string cabecalho = "SELECT CONCAT(IF(Confirmada, 1, 0), '|', IFNULL(Motivo, '-'), '|', DataBaixa, "
                                      "'|', Obs, '|', (SELECT COUNT(*) FROM VRK.BaixaEstoqueItem WHERE BaixaEstoque_Id = "
                                      "B.Id), '|', (SELECT COUNT(*) FROM VRK.EstornoBaixaEstoque WHERE BaixaEstoque_Id = "
                                      "B.Id)) FROM VRK.BaixaEstoque B WHERE Id = " + id;
        // Taken after the preparation above, so only the write under test can make a difference.
        const std::string antes = Valor(cabecalho);
        const std::string flags = Flag(p, "Destruido");
        EXPECT_EQ(c.escrever(b), c.erro);
        if (c.erro.empty()) {
            // ConfirmarBaixaEstoque records the reason as a cancellation. Date, note and the one
            // item stay as they were saved, and no reversal appears.
            EXPECT_EQ(Valor(cabecalho), "1|Cancelamento|2026-03-05|baixa de teste|1|0");
        } else {
            EXPECT_EQ(Valor(cabecalho), antes);
            EXPECT_EQ(Flag(p, "Destruido"), flags);
        }
    }
}

// Tries to get a confirmed write-off in through Execute, first as a new one and then by changing a
// stored open one. Both must be refused without leaving a trace.
TEST_F(BaixaEstoqueTest, SavingAWriteOffAsConfirmedIsRefusedNewOrOpen) {
    // Saved confirmed, a write-off would hold forms it never counted nor flagged, and its
    // reversal would clear the flags another write-off set.
    const std::string recusa = "Operação recusada: a baixa é confirmada pela confirmação, que confere os seus impressos.";
    const TProdutoTeste p = NovoProduto(10);
    Formas(p, 1, 10);
    const TCLBaixaEstoque aberta = Salvar(Baixa({{p.Id, 1, 10}}));
    const std::string id = std::to_string(aberta.Id);
    const struct Caso {
        const char* nome;
        bool nova;
    } casos[] = {{"nova", true}, {"a aberta", false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A copy in both cases: `aberta` stays unconfirmed in memory and is confirmed properly at
        // the end. The copy of the open one keeps its id, so that save is an update and not an
        // insert.
        TCLBaixaEstoque b = c.nova ? Baixa({{p.Id, 1, 10}}) : aberta;
        b.Confirmada = 1;
        b.Obs = "salva confirmada";
        EXPECT_EQ(Erro("Execute", {platform::rpc::TransferToJson(b)}), recusa);
        // Covers both cases with one count: a new header would be found by its note, and a changed
        // one by its id together with the confirmed mark.
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.BaixaEstoque WHERE Obs = 'salva confirmada' OR (Id = " + id +
                        " AND Confirmada)"),
                  "0");
        // The one item left is that of the open write-off; a second would mean that a refused save
        // had still stored its item.
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.BaixaEstoqueItem I JOIN VRK.BaixaEstoque B ON B.Id = "
                        "I.BaixaEstoque_Id WHERE I.Produto_Id = " + std::to_string(p.Id)),
                  "1");
    }
    // The open write-off is still confirmed the one way that counts its forms.
    EXPECT_TRUE(Confirmar(aberta, "mtDestruicao"));
    EXPECT_EQ(Flag(p, "Destruido"), "10/10");
}

// A cancellation has to go through its own method, which also handles ticket records. The generic
// one answers false for that kind, without an error, and leaves forms, tickets and header as they
// were.
TEST_F(BaixaEstoqueTest, TheGenericConfirmationNeverCancels) {
    const TProdutoTeste p = NovoProduto(10);
    Formas(p, 1, 10);
    const TCLBaixaEstoque b = Salvar(Baixa({{p.Id, 1, 10}}));
    EXPECT_FALSE(Confirmar(b, "mtCancelamento"));
    EXPECT_EQ(Flag(p, "Cancelado"), "0/10");
    EXPECT_EQ(Bilhetes(p), "");
    EXPECT_EQ(Valor("SELECT IF(Confirmada, 1, 0) FROM VRK.BaixaEstoque WHERE Id = " + std::to_string(b.Id)), "0");
}

// Cancels ten forms of which one carries a sold ticket, checks the ticket records this leaves, and
// then reverses it. Forms without a ticket get a made-up cancelled record, so every number of the
// range is accounted for.
TEST_F(BaixaEstoqueTest, CancellingFormsCancelsTheirTicketsAndTheReversalRestoresThem) {
    const TProdutoTeste p = NovoProduto(10);
    Formas(p, 1, 10);
    // Form 2 carries a sold ticket of type "07"; the others never carried one.
    ExecutarFormas("UPDATE VRK.ProdutoIndividual SET Utilizado = 1 WHERE Produto_Id = " + std::to_string(p.Id) +
                   " AND Numero = 2");
    const int32_t vendido = Bilhete(p, 2);
    // Type "07" differs from the "01" that the cancellation writes, so the change of type on the
    // sold ticket can be seen.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET TipoBilh = '07' WHERE Id = " + std::to_string(vendido));
    const TCLBaixaEstoque b = Salvar(Baixa({{p.Id, 1, 10}}));
    auto r = Cancelar(b);
    ASSERT_TRUE(r.Result.as_bool());
    EXPECT_EQ(Flag(p, "Cancelado"), "10/10");
    // Builds the expected list for numbers 1 to 10, each as "0000000001|01|C;". Form 2 is no
    // exception: its sold ticket is now cancelled and of type "01" too.
    std::string cancelados;
    for (int n = 1; n <= 10; ++n) {
        char s[11];
        std::snprintf(s, sizeof s, "%010d", n);
        cancelados += std::string(s) + "|01|C;";
    }
    EXPECT_EQ(Bilhetes(p), cancelados);
    // Form 1 never had a ticket, so its record comes from the write-off: the date sent by the
    // client, the agency's code, the operator from Funcionario_CodigoSAT, and a fare of zero. The
    // model is unique to this test, so the series can be left out of the condition.
    EXPECT_EQ(Valor("SELECT CONCAT(Venda, '|', CodAgExt, '|', Operador, '|', Tarifa) FROM DaROD.MSGPA50 WHERE Codigo = "
                    "'00001' AND Modelo = LPAD('" + p.Modelo + "', 10, ' ') AND Bilhete = '0000000001'"),
              "2026-03-05|0001|OP61|0.00");

    // The reversal has to undo both sides, the flags on the forms and the ticket records.
    EXPECT_EQ(Estornar(b.Id, "mtCancelamento"), "");
    EXPECT_EQ(Flag(p, "Cancelado"), "0/10");
    // The made-up records go; the sold ticket stays, normal, and keeps "01".
    EXPECT_EQ(Bilhetes(p), "0000000002|01|N;");
}

// Two tickets already have a cash date, one of them of type "02". Either is enough to stop the
// cancellation of all ten forms, and the answer lists the tickets in the way.
TEST_F(BaixaEstoqueTest, ACancellationWithACashClosedTicketAnswersFalseAndChangesNothing) {
    const TProdutoTeste p = NovoProduto(10);
    Formas(p, 1, 10, kAgencia, 0, "Utilizado = 1");
    Bilhete(p, 4, "01", "'2026-03-01'");
    Bilhete(p, 6, "02", "'2026-03-01'");
    const TCLBaixaEstoque b = Salvar(Baixa({{p.Id, 1, 10}}));
    struct Caso {
        bool permitirRequisitada;
        std::string caixa;
    };
    // With permitirRequisitada the type "02" ticket on form 6 is no longer listed, but form 4
    // still stops everything. Both cases use one write-off, which is possible because a refusal
    // leaves it open.
    for (const Caso& c : {Caso{false, "4|01;6|02;"}, Caso{true, "4|01;"}}) {
        SCOPED_TRACE(c.permitirRequisitada);
        auto r = Cancelar(b, c.permitirRequisitada);
        EXPECT_FALSE(r.Result.as_bool());
        EXPECT_EQ(Texto(PacoteDe(r.Out.at(0)), {"Produto_Numero", "TipoBilh"}), c.caixa);
        EXPECT_EQ(Flag(p, "Cancelado"), "0/10");
        // No ticket is cancelled and none is made up for the forms without one.
        EXPECT_EQ(Bilhetes(p), "0000000004|01|N;0000000006|02|N;");
    }
    // This separate check lists only form 6, the type "02" ticket, and with true lists nothing.
    // The empty text stands for a packet without rows; a missing packet would read "<vazio>".
    EXPECT_EQ(Texto(PacoteDe(Chamar("VerificarBaixaPassagemCaixa", {b.Id, false})), {"Produto_Numero"}), "6;");
    EXPECT_EQ(Texto(PacoteDe(Chamar("VerificarBaixaPassagemCaixa", {b.Id, true})), {"Produto_Numero"}), "");
}

// Confirms two write-offs that share the forms 11 to 20 at the same time over two connections.
// Exactly one may win, and the loser must not keep even the forms that only it asked for.
TEST_F(BaixaEstoqueTest, TwoTerminalsWritingOffOneFormWriteItOffOnce) {
    // The second terminal needs its own connection, since the thread below and the main one call
    // at the same time.
    velumar::test::RpcClient outro;
    Conectar(outro);
    // Repeated because which confirmation comes first is left to chance; each round uses new
    // forms.
    for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE(rodada);
        const TProdutoTeste p = NovoProduto(10);
        Formas(p, 1, 30);
        // Each write-off has a package of its own first and the shared one second, so the loser
        // has something to give back when the clash is found.
        const TCLBaixaEstoque a = Salvar(Baixa({{p.Id, 1, 10}, {p.Id, 11, 20}}));
        const TCLBaixaEstoque b = Salvar(Baixa({{p.Id, 21, 30}, {p.Id, 11, 20}}));
        bool ra = false, rb = false;
        std::thread t([&] { rb = Confirmar(b, "mtDestruicao", &outro); });
        ra = Confirmar(a, "mtDestruicao");
        // `rb` is written by the thread, so it may be read only after the join.
        t.join();
        EXPECT_NE(ra, rb);
        // The winner flags its 20 forms. 30 would mean that the loser kept its own package, and
        // fewer than 20 that the winner lost some.
        EXPECT_EQ(Flag(p, "Destruido"), "20/30");
    }
    outro.Close();
}

// Reads a write-off that is part of the demonstration data, through the address made of method and
// id. Only a piece of its note is looked for, so the shape of the answer around it is not fixed
// here.
TEST_F(BaixaEstoqueTest, TheMethodsAnswerOverRestToo) {
    const auto r = Rest("BaixaEstoque/62501");
    EXPECT_EQ(r.Status, 200) << r.Corpo;
    EXPECT_NE(r.Corpo.find("Cancelamento de demonstra"), std::string::npos) << r.Corpo;
}

// The same stock builders as above, with the calls sent to TSMImpressos. Most tests here write
// rows straight into the tables, so a look-up can be checked against data with known keys and
// dates.
class ImpressosHistoricoTest : public EstoqueTest {
protected:
    ImpressosHistoricoTest() : EstoqueTest("TSMImpressos") {}
};

// Checks the run number the form list gives to neighbouring forms, and that it is worked out on
// the forms left after the filter.
TEST_F(ImpressosHistoricoTest, TheFormListNumbersRunsAndFiltersByState) {
    const TProdutoTeste p = NovoProduto(10);
    // One call for each number, because Formas fills a closed range and this test needs a gap
    // between 12 and 20.
    for (int n : {10, 11, 12, 20, 21}) Formas(p, n, n);
    ExecutarFormas("UPDATE VRK.ProdutoIndividual SET Utilizado = 1 WHERE Produto_Id = " + std::to_string(p.Id) +
                   " AND Numero = 11");
    TImpresso f;
    f.Produto_Codigo = p.Codigo;
    auto todos = PacoteDe(Chamar("CarregarProdutoIndividual", {platform::rpc::TransferToJson(f)}));
    // Runs are numbered from 0. 10, 11 and 12 follow one another and share 0; the jump to 20 opens
    // run 1.
    EXPECT_EQ(Texto(todos, {"Numero", "Intervalo"}), "10|0;11|0;12|0;20|1;21|1;");
    // With the Set mark on and Utilizado still false the filter asks for unused forms. Form 11
    // drops out and splits the first run, so 10 is run 0, 12 is run 1, and 20 and 21 move to run
    // 2.
    f.UtilizadoSet = true;
    auto livres = PacoteDe(Chamar("CarregarProdutoIndividual", {platform::rpc::TransferToJson(f)}));
    EXPECT_EQ(Texto(livres, {"Numero", "Intervalo"}), "10|0;12|1;20|2;21|2;");
    auto relatorio = PacoteDe(Chamar("RelatorioProdutoIndividual", {platform::rpc::TransferToJson(f)}));
    EXPECT_EQ(Texto(relatorio, {"Numero", "Utilizado"}), "10| ;12| ;20| ;21| ;");
    // Turns the same filter round to used forms and limits the last number to 11, which leaves one
    // form. The report shows the state as " X ", and as a single blank for an unused form.
    f.Utilizado = true;
    f.Produto_NumeroFinal = 11;
    relatorio = PacoteDe(Chamar("RelatorioProdutoIndividual", {platform::rpc::TransferToJson(f)}));
    EXPECT_EQ(Texto(relatorio, {"Numero", "Utilizado"}), "11| X ;");
}

// Follows ten forms through a collector's shipment, its receipt, a loss and the reversal of that
// loss. The dates are one day apart, from 1 to 4 March, so the order expected in the movements is
// settled.
TEST_F(ImpressosHistoricoTest, AReceivedShipmentIsNoLongerPendingAndAWriteOffShowsInTheMovements) {
    const TProdutoTeste p = NovoProduto(10);
    Formas(p, 1, 10);
    // A confirmed shipment with no receipt date, which is what makes it pending. It is written
    // directly, since the look-ups are under test and not the shipping.
    const int32_t cob = Inserir("INSERT INTO VRK.RemessaEstoqueCob (Seccionamento_Id_Origem, Seccionamento_Id_Destino, "
                                "Pessoa_Id_Cobrador, DataRemessa, HoraRemessa, Confirmada) VALUES (1, 2203, 61501, "
                                "'2026-03-01', '08:00:00', 1)");
    Limpeza.Primeiro("DELETE FROM VRK.RemessaEstoqueCob WHERE Id = " + std::to_string(cob));
    Limpeza.Primeiro("DELETE FROM VRK.RemessaEstoqueCobItem WHERE RemessaEstoqueCob_Id = " + std::to_string(cob));
    Inserir("INSERT INTO VRK.RemessaEstoqueCobItem (RemessaEstoqueCob_Id, Produto_Id, NumeroInicial, NumeroFinal) VALUES (" +
            std::to_string(cob) + ", " + std::to_string(p.Id) + ", 1, 10)");
    // Asked by product code and form number: 5 lies in the item's range 1 to 10, while 11 in the
    // next check does not and finds nothing.
    EXPECT_EQ(Texto(PacoteDe(Chamar("RemessaPendente", {p.Codigo, 5})), {"Id", "Tipo", "FuncDestino"}),
              std::to_string(cob) + "|Cobrador|6101 - Cobrador Demo;");
    EXPECT_EQ(Texto(PacoteDe(Chamar("RemessaPendente", {p.Codigo, 11})), {"Id"}), "");
    db->ExecSQL("UPDATE VRK.RemessaEstoqueCob SET DataRecebimento = '2026-03-02', HoraRecebimento = '09:00:00' WHERE Id = " +
                std::to_string(cob));
    // Records the whole item as received by copying its range. The shipment has one item, so one
    // row is inserted and the id returned is that row's.
    const int32_t rec = Inserir("INSERT INTO VRK.RemessaEstoqueCobItemRec (RemessaEstoqueCobItem_Id, NumeroInicial, "
                                "NumeroFinal) SELECT Id, NumeroInicial, NumeroFinal FROM VRK.RemessaEstoqueCobItem WHERE "
                                "RemessaEstoqueCob_Id = " + std::to_string(cob));
    Limpeza.Primeiro("DELETE FROM VRK.RemessaEstoqueCobItemRec WHERE Id = " + std::to_string(rec));
    EXPECT_EQ(Texto(PacoteDe(Chamar("RemessaPendente", {p.Codigo, 5})), {"Id"}), "");

    // Confirmed, with the reason that DetalhesBaixaEstoque is asked for below.
    const int32_t baixa = Inserir("INSERT INTO VRK.BaixaEstoque (Seccionamento_Id, DataBaixa, HoraBaixa, Confirmada, Obs, "
                                  "Motivo) VALUES (1, '2026-03-03', '10:00:00', 1, 'perdido', 'Extravio')");
    Limpeza.Primeiro("DELETE FROM VRK.BaixaEstoque WHERE Id = " + std::to_string(baixa));
    Limpeza.Primeiro("DELETE FROM VRK.BaixaEstoqueItem WHERE BaixaEstoque_Id = " + std::to_string(baixa));
    Limpeza.Primeiro("DELETE FROM VRK.EstornoBaixaEstoque WHERE BaixaEstoque_Id = " + std::to_string(baixa));
    Inserir("INSERT INTO VRK.BaixaEstoqueItem (BaixaEstoque_Id, Produto_Id, NumeroInicial, NumeroFinal) VALUES (" +
            std::to_string(baixa) + ", " + std::to_string(p.Id) + ", 1, 10)");
    EXPECT_EQ(Texto(PacoteDe(Chamar("DetalhesBaixaEstoque", {p.Codigo, "Extravio", 5})), {"Id", "Obs"}),
              std::to_string(baixa) + "|perdido;");
    Inserir("INSERT INTO VRK.EstornoBaixaEstoque (BaixaEstoque_Id, Usuario_Id, DataEstorno, HoraEstorno) VALUES (" +
            std::to_string(baixa) + ", 3002, '2026-03-04', '11:00:00')");
    // Once reversed, the loss no longer appears among the write-off details, though its rows are
    // still there.
    EXPECT_EQ(Texto(PacoteDe(Chamar("DetalhesBaixaEstoque", {p.Codigo, "Extravio", 5})), {"Id"}), "");
    // The movements keep the history that the details drop: the loss and its reversal are both
    // listed, after the shipment and its receipt. Agency names are read from the database, so the
    // test doesn't depend on their wording.
    EXPECT_EQ(Texto(PacoteDe(Chamar("CarregarProdutoIndividualMovimentacao", {p.Codigo, 5})),
                    {"TipoMov", "Seccionamento", "NumeroFinal"}),
              "Remessa cobrador|0001 - " + Valor("SELECT Nome FROM VRK.Seccionamento WHERE Id = 1") +
                  "|10;Rec. remessa cobrador|0120 - " + Valor("SELECT Nome FROM VRK.Seccionamento WHERE Id = 2203") +
                  "|10;Extravio|0001 - " + Valor("SELECT Nome FROM VRK.Seccionamento WHERE Id = 1") +
                  "|10;Estorno extravio|0001 - " + Valor("SELECT Nome FROM VRK.Seccionamento WHERE Id = 1") + "|10;");
    // Joining model, series and company into one text compares all three in a single check and
    // shows them together on failure.
    auto d = Chamar("ProdutoDetalhe", {p.Codigo});
    TImpresso i;
    platform::rpc::TransferFromJson(d, i);
    EXPECT_EQ(i.Modelo_Codigo + "|" + i.Serie_Codigo + "|" + i.Empresa_Codigo, p.Modelo + "|" + p.Serie + "|00001");
}


// Prints second copies of a ticket sold at an agency in a state with a known tax rate. It checks
// the computed share, and that a history record is written only when a reason is given and the
// session is accepted.
TEST_F(ImpressosHistoricoTest, ASecondCopyCarriesItsTaxSharesAndWritesHistoryOnlyWithAReason) {
    struct Caso {
        const char* tarifa;
        const char* icmsSaida;
        double icms;
    };
    // 12 % of 100.00 is 12.00. 7.13 % of 10.00 is 0.713, which must come out as 0.71, so the
    // second case shows the rounding to cents.
    for (const Caso& c : {Caso{"100.00", "12.00", 12.00}, Caso{"10.00", "7.13", 0.71}}) {
        SCOPED_TRACE(c.icmsSaida);
        // A state of its own (the abbreviation is unique; no seed row or other test uses these).
        const std::string sigla = c.icms > 1 ? "X8" : "X9";
        // Clears what an interrupted run may have left; the unique abbreviation would otherwise
        // make the insert fail.
        db->ExecSQL("DELETE FROM VRK.Uf WHERE Sigla = '" + sigla + "'");
        const int32_t uf = Inserir("INSERT INTO VRK.Uf (Sigla, Nome, ICMSSaida) VALUES ('" + sigla + "', 'Teste', " +
                                   c.icmsSaida + ")");
        Limpeza.push_back("DELETE FROM VRK.Uf WHERE Id = " + std::to_string(uf));
        // The rate is reached step by step: the ticket names the agency, the agency its town, the
        // town its state, and the state holds the rate. All of these rows are needed.
        const int32_t local = Inserir("INSERT INTO VRK.Localidade (Nome, Uf_Id) VALUES ('Cidade teste', " +
                                      std::to_string(uf) + ")");
        Limpeza.push_back("DELETE FROM VRK.Localidade WHERE Id = " + std::to_string(local));
        // The tax share is looked up by the first four characters of the agency text. A prefix
        // per case: the first case's agency is still there when the second makes its own.
        const std::string codigo = CodigoUnico(c.icms > 1 ? "Q8" : "Q9", 4);
        const int32_t agencia = Inserir("INSERT INTO VRK.Seccionamento (Codigo, Nome, Tipo, Localidade_Id) VALUES ('" +
                                        codigo + "', 'Agência ICMS', 'Agência', " + std::to_string(local) + ")");
        Limpeza.push_back("DELETE FROM VRK.Seccionamento WHERE Id = " + std::to_string(agencia));
        const TProdutoTeste p = NovoProduto(10);
        const int32_t bilhete = Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, TipoBilh, SitBilh, "
                                        "Tarifa, CodAgExt, Venda, Hora) VALUES ('00001', LPAD('" + p.Modelo +
                                        "', 10, ' '), LPAD('" + p.Serie + "', 5, ' '), '0000000003', '01', 'N', " +
                                        c.tarifa + ", '" + codigo + "', CURRENT_DATE, CURRENT_TIME)");
        Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(bilhete));
        Limpeza.Primeiro("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cMod = LPAD('" + p.Modelo + "', 10, ' ')");
        // The session sent must match the logged-in user and agency; the end of this test shows
        // another agency's being refused.
        TSessao sessao;
        sessao.Usuario_Id = kUsuario;
        sessao.Seccionamento_Id = kAgencia;
        sessao.Seccionamento_Codigo = "0001";
        const std::string historico = "SELECT COUNT(*) FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cMod = LPAD('" +
                                      p.Modelo + "', 10, ' ')";
        // The number is passed as "3" while the ticket is stored as "0000000003", so the key
        // look-up also has to fill in the zeros. The reason is empty, and the history count below
        // must stay 0.
        auto copia = Chamar("ImprimirSegundaViaBilhete",
                            {"00001", p.Modelo, p.Serie, "3", platform::rpc::TransferToJson(sessao), ""});
        TSegundaViaBilhete s;
        platform::rpc::TransferFromJson(copia, s);
        EXPECT_EQ(s.DadosPassagem.Id, bilhete);
        EXPECT_DOUBLE_EQ(s.DadosPassagem.ICMS, c.icms);
        EXPECT_EQ(Valor(historico), "0");
        // The same ticket by id, this time with a reason: exactly one history record appears.
        Chamar("ImprimirSegundaViaBilhetePorID", {bilhete, platform::rpc::TransferToJson(sessao), "cliente pediu"});
        EXPECT_EQ(Valor(historico), "1");
        EXPECT_NE(Valor("SELECT mOp FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cMod = LPAD('" + p.Modelo +
                        "', 10, ' ')").find("\r\nMotivo.......: cliente pediu\r\n"),
                  std::string::npos);
        // Another agency's session writes nothing.
        sessao.Seccionamento_Codigo = "0120";
        // Code and id are changed together, so the session describes one real agency that is
        // simply not the logged-in one.
        sessao.Seccionamento_Id = 2203;
        EXPECT_NE(Erro("ImprimirSegundaViaBilhetePorID", {bilhete, platform::rpc::TransferToJson(sessao), "x"}), "");
        // Still the one record from before, so the refused call wrote none even though it gave a
        // reason.
        EXPECT_EQ(Valor(historico), "1");
    }
}

// Reads demonstration tickets both ways. Looked up by key, the copy also brings the ticket that
// was replaced; looked up by id, that part stays empty.
TEST_F(ImpressosHistoricoTest, TheCopyOfATicketThatReplacedAnotherCarriesTheOldOneByKeyOnly) {
    TSessao sem;
    TSegundaViaBilhete porChave, porId;
    platform::rpc::TransferFromJson(
        Chamar("ImprimirSegundaViaBilhete", {"00001", "EST62", "62", "44", platform::rpc::TransferToJson(sem), ""}),
        porChave);
    platform::rpc::TransferFromJson(Chamar("ImprimirSegundaViaBilhetePorID", {62544, platform::rpc::TransferToJson(sem), ""}),
                                    porId);
    // The replaced ticket is number 43 with its own fare of 86, separate from the 96 total that
    // the look-up by id gives below.
    EXPECT_EQ(porChave.DadosPassagemSubstituida.Bilhete, "0000000043");
    EXPECT_EQ(porChave.DadosPassagemSubstituida.Tarifa.ToDouble(), 86.0);
    EXPECT_EQ(porId.DadosPassagemSubstituida.Bilhete, "");
    EXPECT_EQ(porId.DadosPassagem.Codigo, "00001");
    EXPECT_DOUBLE_EQ(porId.Total, 96.0);
}

// Asks for one settlement id and expects the text to hold two settlements, 62501 before 62502.
TEST_F(ImpressosHistoricoTest, TheCardSettlementTextHasOneClosedBlockPerSettlementInOrder) {
    // The string takes its own copy here, because the JSON value it is read from ends with this
    // statement.
    const std::string t = Chamar("DadosAcertoTEF", {62501, true}).as_string().c_str();
    const size_t a = t.find("Acerto n.º 62501\r\n----------\r\nData da operação: ");
    const size_t b = t.find("Acerto n.º 62502\r\n");
    // Without both titles the order check below would compare npos, so the test stops here.
    ASSERT_NE(a, std::string::npos) << t;
    ASSERT_NE(b, std::string::npos) << t;
    EXPECT_LT(a, b);
    EXPECT_NE(t.find("Tipo de operação: Bandeira Demo - Rede Demo\r\nAutorização.....: AUT111\r\nNSU.............: "
                     "000111\r\nParcelas........: 1\r\nValor...........: "),
              std::string::npos)
        << t;
    // Counts the dashed lines: one under the title and one at the end of each settlement, so two
    // settlements give four.
    size_t blocos = 0;
    for (size_t i = t.find("----------\r\n"); i != std::string::npos; i = t.find("----------\r\n", i + 1)) ++blocos;
    EXPECT_EQ(blocos, 4u);
    // Ten dashes and the line break are 12 characters, so this checks that the last block is
    // closed and nothing follows it.
    EXPECT_EQ(t.substr(t.size() - 12), "----------\r\n");
    // An unknown settlement gives an empty text and not an error.
    EXPECT_EQ(Chamar("DadosAcertoTEF", {999999999, true}).as_string(), "");
    const auto rest = Rest("DadosAcertoTEF/62501/true");
    EXPECT_EQ(rest.Status, 200) << rest.Corpo;
    EXPECT_NE(rest.Corpo.find("AUT222"), std::string::npos) << rest.Corpo;
}


// Looks the same tickets up through four methods. Their difference lies in the company column:
// BuscarPassagemId compares the issuing company, the others the company code.
TEST_F(ImpressosHistoricoTest, KeyLookUpsPadTheCallersValuesAndMatchTheirOwnCompanyColumn) {
    const TProdutoTeste p = NovoProduto(10);
    // Ticket a: company 00001 in both columns, no trip date; ticket b: issuing company
    // 00001 but company code 00002, dated.
    const int32_t a = Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, SitBilh) VALUES "
                              "('00001', '00001', LPAD('" + p.Modelo + "', 10, ' '), LPAD('" + p.Serie +
                              "', 5, ' '), '0000000005', 'C')");
    // The two company columns differ on purpose, so a look-up that used the wrong one would find
    // this ticket when it should not, or miss it.
    const int32_t b = Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, SitBilh, Viagem) "
                              "VALUES ('00002', '00001', LPAD('" + p.Modelo + "', 10, ' '), LPAD('" + p.Serie +
                              "', 5, ' '), '0000000006', 'N', '2026-03-01')");
    Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50 WHERE Id IN (" + std::to_string(a) + ", " + std::to_string(b) + ")");
    struct Caso {
        const char* empresa;
        const char* bilhete;
        int32_t porEmpresa, porCodigo;
        const char* situacao;
        bool emAberto;
    };
    // Short values must match the padded keys: "1" and "5" find the same ticket as "00001" and
    // "0000000005". Ticket 6 is found under company 1 only by BuscarPassagemId, and under company
    // 2 only by the others. `emAberto` is true for ticket a, which has no trip date, and false
    // when nothing is found.
    const Caso casos[] = {{"1", "5", a, a, "C", true}, {"00001", "0000000005", a, a, "C", true},
                          {"1", "6", b, 0, "", false}, {"2", "6", 0, b, "N", false}, {"1", "7", 0, 0, "", false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.empresa) + "/" + c.bilhete);
        EXPECT_EQ(Chamar("BuscarPassagemId", {c.empresa, p.Modelo, p.Serie, c.bilhete}).as_int64(), c.porEmpresa);
        EXPECT_EQ(Chamar("IdPassagem", {c.empresa, p.Modelo, p.Serie, c.bilhete}).as_int64(), c.porCodigo);
        EXPECT_EQ(Chamar("SituacaoBilhete", {c.empresa, p.Modelo, p.Serie, c.bilhete}).as_string(), c.situacao);
        // Called through Pdv because the open mark comes back as an out value, which Chamar does
        // not return.
        auto r = Pdv.Call(Classe, "BuscarPassagemId_Codigo", {c.empresa, p.Modelo, p.Serie, c.bilhete});
        EXPECT_EQ(r.Result.as_int64(), c.porCodigo);
        EXPECT_EQ(r.Out.at(0).as_bool(), c.emAberto);
    }

    // Rebooked: a type-9 link to a ticket of type "25", from the ticket or from the one it
    // was rebooked from.
    const int32_t nova = Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, TipoBilh) VALUES ('00001', "
                                 "LPAD('" + p.Modelo + "', 10, ' '), LPAD('" + p.Serie + "', 5, ' '), '0000000008', '25')");
    Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(nova));
    // Asked before any link exists, so the later true can come only from the links.
    EXPECT_FALSE(Chamar("PassagemJaRemarcada", {a}).as_bool());
    const int32_t v9 = Inserir("INSERT INTO VRK.PassagemVinculo (Passagem_Id_Vinculada, Passagem_Id_Principal, Tipo) "
                               "VALUES (" + std::to_string(nova) + ", " + std::to_string(a) + ", 9)");
    // Ties b to a with type 10. Ticket b has no type-9 link of its own, so it counts as rebooked
    // only by way of a.
    const int32_t v10 = Inserir("INSERT INTO VRK.PassagemVinculo (Passagem_Id_Vinculada, Passagem_Id_Principal, Tipo) "
                                "VALUES (" + std::to_string(b) + ", " + std::to_string(a) + ", 10)");
    Limpeza.Primeiro("DELETE FROM VRK.PassagemVinculo WHERE Id IN (" + std::to_string(v9) + ", " + std::to_string(v10) + ")");
    EXPECT_TRUE(Chamar("PassagemJaRemarcada", {a}).as_bool());
    EXPECT_TRUE(Chamar("PassagemJaRemarcada", {b}).as_bool());
    // The new ticket is the end of the chain: being the result of a rebooking doesn't make it
    // rebooked.
    EXPECT_FALSE(Chamar("PassagemJaRemarcada", {nova}).as_bool());
    EXPECT_GT(PacoteDe(Chamar("CarregarTiposBilhete"))->RowCount(), 0u);
}


// Runs the ticket search once per filter over three tickets with the same passenger name. Every
// case either lists exact ids or raises an exact error; an empty search and an empty result are
// both errors.
TEST_F(ImpressosHistoricoTest, TheTicketSearchNeedsAFilterBindsEveryValueAndListsOnlyTicketsWithComplement) {
    const TProdutoTeste p = NovoProduto(10);
    // The name and the CPF are random, so searches by them meet only this test's tickets.
    const std::string nome = CodigoUnico("Passageiro ", 18);
    const std::string cpf = CodigoUnico("", 11);
    const int32_t pessoa = Inserir("INSERT INTO VRK.Pessoa (Nome, Tipo) VALUES ('Cliente busca', 'Fisica')");
    Limpeza.push_back("DELETE FROM VRK.Pessoa WHERE Id = " + std::to_string(pessoa));
    Inserir("INSERT INTO VRK.PessoaFisica (Pessoa_Id, CPF) VALUES (" + std::to_string(pessoa) + ", '" + cpf + "')");
    Limpeza.Primeiro("DELETE FROM VRK.PessoaFisica WHERE Pessoa_Id = " + std::to_string(pessoa));
    // Tickets 1 and 2 with complement (1 of the person, category 1), 3 without.
    std::vector<int32_t> ids;
    for (int n = 1; n <= 3; ++n) {
        // Category and sale date differ from ticket to ticket so that the filters can separate
        // them: ticket 1 is category "01" sold on 1 March, and tickets 2 and 3 are "05" sold on
        // the 2nd and 3rd.
        ids.push_back(Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, SitBilh, NomePass, Categ, Venda) "
                              "VALUES ('00001', LPAD('" + p.Modelo + "', 10, ' '), LPAD('" + p.Serie + "', 5, ' '), "
                              "'000000000" + std::to_string(n) + "', 'N', '" + nome + "', '" + (n == 1 ? "01" : "05") +
                              "', '2026-03-0" + std::to_string(n) + "')"));
        Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(ids.back()));
        // Ticket 3 carries the same name but gets no complement row, so its absence from every
        // list shows that the row is required. Ticket 2 has one without a person, which is enough
        // to be listed.
        if (n < 3) {
            Inserir("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, Pessoa_Id) VALUES (" + std::to_string(ids.back()) +
                    ", " + (n == 1 ? std::to_string(pessoa) : std::string("NULL")) + ")");
            Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + std::to_string(ids.back()));
        }
    }
    const std::string um = std::to_string(ids[0]) + ";", dois = std::to_string(ids[0]) + ";" + std::to_string(ids[1]) + ";";
    // The vehicle type is matched through its category, so any type of category "01" serves;
    // ordering by id makes the choice the same each time.
    const std::string tipo1 = Valor("SELECT Id FROM VRK.TipoVeiculo WHERE CategoriaSAT = '01' ORDER BY Id LIMIT 1");
    // Ticket 2 travels on a line of the test's own under a granting authority of its own.
    const std::string linha = CodigoUnico("L", 5), poder = CodigoUnico("63", 6);
    const int32_t linhaId = Inserir("INSERT INTO VRK.Linha (Codigo, PoderConcedente_Id) VALUES ('" + linha + "', " + poder + ")");
    Limpeza.push_back("DELETE FROM VRK.Linha WHERE Id = " + std::to_string(linhaId));
    // The ticket holds only the line's code; the granting authority is reached through the line.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET CodLin = '" + linha + "' WHERE Id = " + std::to_string(ids[1]));
    // `filtro` fills in a fresh search object, and `erro` says whether `ids` is a list of ids or
    // the error text.
    struct Caso {
        const char* nome;
        std::function<void(TConsultaPassagem&)> filtro;
        std::string ids;   // the ids listed, or the error
        bool erro;
    };
    // The contained name starts at the fourth character, so a match at the beginning alone would
    // not find it. The CPF filter is a list of values in single or double quotes separated by
    // commas; a bare number, or other text between the quotes, is refused as a whole.
    const Caso casos[] = {
        {"sem filtro", [](TConsultaPassagem&) {}, "Informe ao menos um filtro para a consulta.", true},
        {"nome contido", [&](TConsultaPassagem& f) { f.Passageiro_NomeContendo = nome.substr(3); }, dois, false},
        {"nome começado", [&](TConsultaPassagem& f) { f.Passageiro_NomeComecado = nome; }, dois, false},
        {"lista de CPF", [&](TConsultaPassagem& f) { f.Passageiro_CPF = "'00000000000', \"" + cpf + "\""; }, um, false},
        {"CPF fora de aspas", [&](TConsultaPassagem& f) { f.Passageiro_CPF = "'1') OR ('1' = '1"; },
         "Lista de CPF inválida: informe os CPFs entre aspas, separados por vírgula.", true},
        {"CPF sem aspas", [&](TConsultaPassagem& f) { f.Passageiro_CPF = cpf; },
         "Lista de CPF inválida: informe os CPFs entre aspas, separados por vírgula.", true},
        {"tipo de veículo", [&](TConsultaPassagem& f) { f.Passageiro_NomeComecado = nome; f.TipoVeiculo_Id = tipo1; },
         um, false},
        {"poder concedente", [&](TConsultaPassagem& f) { f.Passageiro_NomeComecado = nome; f.PoderConcedente_Id = poder; },
         std::to_string(ids[1]) + ";", false},
        {"datas de venda", [&](TConsultaPassagem& f) {
             // The period starts on 2 March, so ticket 1 is out, and ticket 3 falls within it but
             // has no complement. The model keeps out tickets of other tests sold on the same
             // days.
             f.Modelo_Codigo = p.Modelo;
             f.DataVendaInicial = "02/03/2026";
             f.DataVendaFinal = "31/03/2026";
         }, std::to_string(ids[1]) + ";", false},
        {"data em outro formato", [&](TConsultaPassagem& f) { f.DataVendaInicial = "2026-03-02"; },
         "Data inválida em DataVendaInicial: \"2026-03-02\" (use dd/mm/aaaa).", true},
        {"nada encontrado", [&](TConsultaPassagem& f) { f.Passageiro_NomeContendo = nome + "x"; },
         "Nenhum registro encontrado.", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new object for each case, so no filter carries over to the next.
        TConsultaPassagem f;
        c.filtro(f);
        if (c.erro) {
            EXPECT_EQ(Erro("ConsultarPassagem", {platform::rpc::TransferToJson(f)}), c.ids);
        } else {
            auto r = Pdv.Call(Classe, "ConsultarPassagem", {platform::rpc::TransferToJson(f)});
            EXPECT_EQ(Texto(PacoteDe(r.Result), {"Id"}), c.ids);
        }
    }
}


// Runs the same requisition under two kinds of contract. Only the requisitioned-ticket contract
// answers with a packet of items.
TEST_F(ImpressosHistoricoTest, RequisitionItemsOnlyForRequisitionedTicketContracts) {
    for (const char* tipo : {"Passagem Requisitada", "Encomenda"}) {
        SCOPED_TRACE(tipo);
        const int32_t contrato = Inserir(std::string("INSERT INTO VRK.Contrato (Pessoa_Id_Cliente, TipoContrato, "
                                                     "StatusContrato) VALUES (2201, '") + tipo + "', 'Ativo')");
        Limpeza.push_back("DELETE FROM VRK.Contrato WHERE Id = " + std::to_string(contrato));
        const int32_t req = Inserir("INSERT INTO VRK.Requisicao (Contrato_Id) VALUES (" + std::to_string(contrato) + ")");
        Limpeza.Primeiro("DELETE FROM VRK.Requisicao WHERE Id = " + std::to_string(req));
        // The first ticket has all its amounts; the second is cancelled, with no agencies and
        // every amount NULL, to show how missing values come out.
        db->ExecSQL("INSERT INTO VRK.PassagemTemp (Requisicao_Id, A50cBilhete, A50cModelo, A50cSerie, A50cCodOrig, "
                    "A50cCodDes, A50nTarifa, Seguro, TaxaEmbarque, ValorDesconto, ValorAcrescimo, Situacao) VALUES (" +
                    std::to_string(req) + ", '0000000007', '       MOD', '   S1', '0120', '0120', 100, 2, 5, 4, 1, "
                    "'Normal'), (" + std::to_string(req) + ", '0000000008', '       MOD', '   S1', NULL, NULL, NULL, "
                    "NULL, NULL, NULL, NULL, 'Cancelada')");
        Limpeza.Primeiro("DELETE FROM VRK.PassagemTemp WHERE Requisicao_Id = " + std::to_string(req));
        const auto r = Chamar("BuscarItensRequisicao", {req});
        // For the other contract type the answer must not hold a packet at all, not even an empty
        // one.
        if (std::string(tipo) != "Passagem Requisitada") {
            EXPECT_FALSE(r.is_object() && r.as_object().contains("packet"));
            continue;
        }
        auto p = PacoteDe(r);
        // The blanks that pad model and series are trimmed in the description. Missing agencies
        // leave their places empty around the "X", and a situation other than normal is shown in
        // brackets.
        EXPECT_EQ(Texto(p, {"Descricao", "Tipo"}),
                  "0000000007 - Agência Pouso Alegre X Agência Pouso Alegre - MOD / S1|Normal;"
                  "0000000008 -  X  - MOD / S1|(Cancelada);");
        ASSERT_EQ(p->RowCount(), 2u);
        // The unit price is fare plus insurance plus boarding tax, 100 + 2 + 5 = 107. The value
        // then takes off the discount and adds the surcharge, 107 - 4 + 1 = 104.
        EXPECT_DOUBLE_EQ(p->Value(0, "Unitario").AsFloat(), 107.0);
        EXPECT_DOUBLE_EQ(p->Value(0, "Valor").AsFloat(), 104.0);
        // With every amount NULL the value reads as 0.
        EXPECT_DOUBLE_EQ(p->Value(1, "Valor").AsFloat(), 0.0);
    }
}

}  // namespace
}  // namespace estoquetest
