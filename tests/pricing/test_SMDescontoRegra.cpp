// The rule searches of the discount module in process: which rule object a kind fills,
// the routine's "no rule" row, the priced fare of the own pricing rules read inside the
// caller's transaction without ending it, the kinds of BuscarDescontoTarifa, the fare
// type of a route segment both ways, the rule service reading inside the transaction of the
// connection it is given; and the recorded items of a ticket over TCP.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DescontoTeste.h"
#include "EventoTeste.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "pricing/KaDescontoPassagem.h"
#include "pricing/uSMDesconto.h"
#include "support/TestDb.h"

namespace {

using platform::Currency;

// Reads the first column of the first row without checking that there is one, so it suits
// statements such as SELECT COUNT(*) that yield a row whatever they match. It runs on the
// connection it is given and therefore also counts rows which that connection's open transaction
// has not committed.
int Contar(platform::Connection& db, const std::string& sql) {
    platform::Query q;
    q.SetConnection(&db);
    q.SetSQL(sql);
    q.Open();
    return q.Fields(0).AsInteger();
}

// Fixture that gives each test its own connection, a module working on that same connection and
// two discount rules under a fresh line code. Because test and module share the connection, rows a
// test writes inside a transaction are visible to the searches before any commit.
class SMDescontoRegraTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = velumar::test::OpenTestDb();
        descontotest::GarantirMundo(*db);
        modulo = platform::rpc::ServerModule::Create<TSMDesconto>();
        // The module receives a bare pointer, so the connection stays owned by the fixture and has
        // to outlive the module.
        modulo->SetConexao(db.get());
        // Rules of a line of this process alone.
        linha = "R" + descontotest::NovoBilhete().substr(1);
        // The two rules differ in percentage, fare type and fare, so a value found in a result
        // tells which rule it came from: 10 and 90 for Efetivo, 20 and 80 for Limite.
        db->ExecSQL("INSERT INTO VRK.DescontoRegra (Tipo, Descricao, Percentagem, TipoTarifa, ValorTarifa, Linha_Codigo)"
                    " VALUES ('Efetivo', 'Efetivo " + linha + "', 10, 'Líquida', 90, '" + linha + "'),"
                    " ('Limite', 'Limite " + linha + "', 20, 'Cheia', 80, '" + linha + "')");
    }
    // Deletes by line code rather than by id, which also removes further rules a test commits
    // under the same line.
    void TearDown() override { db->ExecSQL("DELETE FROM VRK.DescontoRegra WHERE Linha_Codigo = '" + linha + "'"); }
    // A search that meets the fixture's rules through the line code. Boarding and landing start
    // equal to origin and destination, and a test overrides what its case needs.
    TDescontoBusca Busca() {
        TDescontoBusca b;
        b.Linha_Codigo = linha;
        b.Origem_Codigo = b.Embarque_Codigo = "D001";
        b.Destino_Codigo = b.Desembarque_Codigo = "D002";
        b.Agencia_Codigo = "D005";
        b.DataVenda = platform::EncodeDateTime(2030, 6, 1, 10, 0, 0);
        b.DataViagem = platform::EncodeDateTime(2030, 6, 15, 8, 30, 0);
        b.Tarifa = Currency::FromDouble(100);
        return b;
    }
    // Declared before the module on purpose: members are destroyed in reverse order, so the module
    // goes while its connection still exists.
    std::unique_ptr<platform::Connection> db;
    // A unique_ptr whose deleter is a function pointer has no default constructor, hence the two
    // nulls until SetUp moves the created module in.
    std::unique_ptr<TSMDesconto, void (*)(platform::rpc::ServerModule*)> modulo{nullptr, nullptr};
    std::string linha;
};

TEST_F(SMDescontoRegraTest, RuleKindChoosesTheTargetAndNoRuleLeavesItAlone) {
    struct Caso {
        const char* tipo;
        int32_t efetivo, limite;  // percentages afterwards; 77 is what the target held
    };
    // The third row separates two comparisons. The rule lookup still finds the Efetivo rule for
    // "efetivo", as its 10 shows, but the choice of target is case-sensitive and puts that 10 into
    // Limite.
    const std::vector<Caso> casos = {
        {"Efetivo", 10, 77},
        {"Limite", 77, 20},
        {"efetivo", 77, 10},  // only "Efetivo" exactly fills Efetivo
        {"Nenhum", 77, 77},   // the routine's "no rule" row
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipo);
        TDescontoBusca b = Busca();
        // Starting at 77 rather than 0 makes a target that was left alone distinguishable from one
        // that was cleared.
        b.Efetivo.Percentagem = b.Limite.Percentagem = Currency(77);
        TKaDescontoRegra ignorado;
        modulo->Regra().BuscarRegra(c.tipo, ignorado, b);
        EXPECT_EQ(b.Efetivo.Percentagem, Currency(c.efetivo));
        EXPECT_EQ(b.Limite.Percentagem, Currency(c.limite));
        // The rule object passed as an argument stays at its default; the result arrives only
        // inside the search object.
        EXPECT_EQ(ignorado.Percentagem, Currency());
    }
    // The loop compares percentages only; this second search checks that description, fare type
    // and fare of the rule are filled in too.
    TDescontoBusca b = Busca();
    TKaDescontoRegra ignorado;
    modulo->Regra().BuscarRegra("Efetivo", ignorado, b);
    EXPECT_EQ(b.Efetivo.Descricao, "Efetivo " + linha);
    EXPECT_EQ(b.Efetivo.TipoTarifa, "Líquida");
    EXPECT_EQ(b.Efetivo.ValorTarifa, Currency(90));
}

TEST_F(SMDescontoRegraTest, DiscountFareSearchRunsOnlyTheKindsItNames) {
    struct Caso {
        std::string tipos;
        int32_t numero;  // ticket form for the authorised discount
        bool resultado;
        int32_t efetivo, limite;
        double autorizado;
    };
    // The order of the names in Tipos matters: "dtEfetivo,dtLimite" runs both searches, while the
    // reversed text answers false and finds nothing. Kinds that are not run end at 0, not at the
    // 77 set below, so the call clears its targets even when it answers false.
    const std::vector<Caso> casos = {
        {"dtEfetivo", 1, true, 10, 0, 0},
        {"dtLimite", 1, true, 0, 20, 0},
        {"dtEfetivo,dtLimite", 1, true, 10, 20, 0},
        {"dtLimite,dtEfetivo", 1, false, 0, 0, 0},
        {"dtAutorizado", 1, true, 0, 0, 10.13},
        {"dtAutorizado", 4, false, 0, 0, 0},  // unconfirmed: the refusal is swallowed
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipos + " " + std::to_string(c.numero));
        TTarifaDesconto t;
        t.DescontoBusca = Busca();
        // Has to be a reference: the search is filled in, and its results are read back, inside
        // the object handed to the call.
        TDescontoBusca& s = t.DescontoBusca;
        s.Tipos = c.tipos;
        s.Efetivo.Percentagem = s.Limite.Percentagem = Currency(77);
        s.Bilhete.Empresa = "DE001";
        s.Bilhete.Modelo = "MODD";
        s.Bilhete.Serie = "SD";
        s.Bilhete.Numero = c.numero;
        s.Embarque_Codigo = "D003";
        s.Desembarque_Codigo = "D004";
        EXPECT_EQ(modulo->Regra().BuscarDescontoTarifa(t), c.resultado);
        EXPECT_EQ(s.Efetivo.Percentagem, Currency(c.efetivo));
        EXPECT_EQ(s.Limite.Percentagem, Currency(c.limite));
        EXPECT_EQ(s.Autorizado, Currency::FromDouble(c.autorizado));
    }
}

TEST_F(SMDescontoRegraTest, PricedFareComesFromTheOwnRules) {
    // These rows have fixed ids and are not removed by TearDown. With INSERT IGNORE a database
    // that already holds the ids keeps its old rows, so changed prices here do not reach it. The
    // row with a NULL trip is the general rule; the other belongs to trip 51701.
    db->ExecSQL("INSERT IGNORE INTO VRK.PrecificacaoRegra (Id, Viagem_Id, Origem_Id, Destino_Id, Preco, PrecoApOtimo,"
                " PrecoApNenhum) VALUES (51701, NULL, 51701, 51702, 0, 45, 30), (51702, 51701, 51701, 51702, 55, 0, 0)");
    struct Caso {
        const char* nome;
        std::string origem, tipos;
        int32_t viagem;
        bool resultado;
        double valor;
    };
    // The general rule holds 45 in PrecoApOtimo and 30 in PrecoApNenhum, and 30 is the expected
    // fare. Trip 51701 matches both rows and gets 55 from its own. Without a rule the answer is
    // false and the fare 0, yet the fare type is still set.
    const std::vector<Caso> casos = {
        {"general rule: the base without surcharge", "D001", "dtEfetivo", 0, true, 30},
        {"the trip's own rule wins", "D001", "dtAutorizado", 51701, true, 55},
        {"no rule", "D003", "dtEfetivo,dtLimite", 0, false, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TDescontoBusca b = Busca();
        b.Origem_Codigo = c.origem;
        b.Viagem_Id = c.viagem;
        b.Tipos = c.tipos;
        // Nonzero starting values, so that the zeros expected below prove a reset and not merely
        // an untouched field.
        b.Limite.Percentagem = Currency(5);
        b.Autorizado = Currency(5);
        EXPECT_EQ(modulo->Regra().Buscar(b), c.resultado);
        EXPECT_EQ(b.Efetivo.ValorTarifa, Currency::FromDouble(c.valor));
        EXPECT_EQ(b.Efetivo.TipoTarifa, "Precificação");
        // Buscar searches no discount rule and no authorised discount, whatever Tipos says.
        EXPECT_EQ(b.Limite.Percentagem, Currency());
        EXPECT_EQ(b.Autorizado, Currency());
        // Asking for the fare directly with the same search must agree with what Buscar stored,
        // including 0 when no rule exists.
        EXPECT_EQ(modulo->Regra().TarifaPrecificacao(b), Currency::FromDouble(c.valor));
    }
}

TEST_F(SMDescontoRegraTest, PricedFareSearchLeavesTheCallersTransactionWhole) {
    const std::string marca = "Transacao " + linha;
    // Counts on the test's own connection, so a row is seen as soon as it is inserted, before the
    // commit.
    auto linhas = [&] {
        return Contar(*db, "SELECT COUNT(*) FROM VRK.DescontoRegra WHERE Descricao = '" + marca + "'");
    };
    // The row carries the fixture's line code, so TearDown removes the copy that the second half
    // commits.
    auto gravar = [&] {
        db->ExecSQL("INSERT INTO VRK.DescontoRegra (Tipo, Descricao, Linha_Codigo) VALUES ('X', '" + marca + "', '" +
                    linha + "')");
    };
    // A search inside the caller's transaction: the caller's rollback still undoes its row.
    db->StartTransaction();
    gravar();
    TDescontoBusca b = Busca();
    modulo->Regra().Buscar(b);
    // This check and the count after the rollback work together: had the search committed, the row
    // would survive the rollback and the count would be 1 instead of 0.
    EXPECT_TRUE(db->InTransaction());
    db->Rollback();
    EXPECT_EQ(linhas(), 0);

    // A failing search rolls back its own level alone: the caller's row survives to its commit.
    db->StartTransaction();
    gravar();
    b.Tarifa = Currency::FromDouble(1e9);  // beyond the routine's parameter
    const std::string erro = descontotest::Erro([&] { modulo->Regra().Buscar(b); });
    // rfind with position 0 can match only at the very start, so this tests for a prefix; the rest
    // of the message is left open.
    EXPECT_EQ(erro.rfind("Error Message: ", 0), 0u) << erro;
    EXPECT_TRUE(db->InTransaction());
    // Checked before the commit: if the failing search had rolled back the whole transaction, the
    // count would already be 0 here.
    EXPECT_EQ(linhas(), 1);
    db->Commit();
    EXPECT_EQ(linhas(), 1);
}

TEST_F(SMDescontoRegraTest, RouteSegmentFareTypeEitherWay) {
    // The first row is active and spells its fare type in capitals, and the cases asking for that
    // type still have to match it. The second is inactive and otherwise fits the fifth case, so
    // only Ativo can make that case fail.
    db->ExecSQL("INSERT IGNORE INTO VRK.LinhaRecurso (Id, Linha_Id, Seccionamento_Id_Origem, Seccionamento_Id_Destino,"
                " Seccionamento_Id_Embarque, Seccionamento_Id_Desembarque, Ativo, TipoTarifa) VALUES"
                " (51701, 51701, 51701, 51702, 51703, 51704, 1, 'LÍQUIDA'),"
                " (51702, 51701, 51705, 51706, 51705, 51706, 0, 'Cheia')");
    struct Caso {
        const char* linha;
        const char *o, *d, *e, *s;
        bool liquida, resultado;
    };
    // A segment matches as recorded or with both pairs of codes swapped together. The fourth case
    // swaps only the first pair and must fail. The third changes nothing but the fare type asked
    // for, the last nothing but the line.
    const std::vector<Caso> casos = {
        {"D10", "D001", "D002", "D003", "D004", true, true},
        {"D10", "D002", "D001", "D004", "D003", true, true},  // recorded the other way
        {"D10", "D001", "D002", "D003", "D004", false, false},
        {"D10", "D002", "D001", "D003", "D004", true, false},  // half reversed
        {"D10", "D005", "D006", "D005", "D006", false, false}, // inactive
        {"D11", "D001", "D002", "D003", "D004", true, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.linha) + c.o + c.d + c.e + c.s + (c.liquida ? " L" : " C"));
        EXPECT_EQ(modulo->Regra().LinhaDescontoRecurso(c.linha, c.o, c.d, c.e, c.s, c.liquida), c.resultado);
    }
}

TEST_F(SMDescontoRegraTest, ProgressiveDiscountTakesTheRoutinesFare) {
    struct Caso {
        double tarifa, recurso, percentagem, valorTarifa;
        double novaTarifa, descEfetivo;
    };
    // The percentage applies to what is left after DescRecurso: 100 - 20 = 80, and 33.333% of 80
    // is 26.67, leaving 53.33. When the rule carries a fare, that fare wins over the percentage:
    // 70 becomes the new fare and the discount is 100 - 70 = 30, not 10.
    const std::vector<Caso> casos = {
        {100, 0, 10, 0, 90, 10},
        {100, 20, 33.333, 0, 53.33, 26.67},
        {100, 0, 10, 70, 70, 30},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.tarifa) + "/" + std::to_string(c.recurso) + "/" + std::to_string(c.percentagem));
        TDesctoProgressivo d;
        d.Tarifa = Currency::FromDouble(c.tarifa);
        d.DescRecurso = Currency::FromDouble(c.recurso);
        d.DesctoEfetivo.Percentagem = Currency::FromDouble(c.percentagem);
        d.DesctoEfetivo.ValorTarifa = Currency::FromDouble(c.valorTarifa);
        // The new fare replaces Tarifa in place, which is why the second variant below is loaded
        // from the case again and not from this object.
        modulo->Regra().CalcularDesconto(d);
        EXPECT_EQ(d.Tarifa, Currency::FromDouble(c.novaTarifa));
        EXPECT_EQ(d.DescEfetivo, Currency::FromDouble(c.descEfetivo));

        TDesctoProgressivo_v2 v;
        v.Tarifa = Currency::FromDouble(c.tarifa);
        v.DescRecurso = Currency::FromDouble(c.recurso);
        // Copied after the first calculation, so a change that call made to the rule would carry
        // over into the second variant.
        v.DesctoEfetivo = d.DesctoEfetivo;
        modulo->Regra().CalcularDesconto_v2(v);
        EXPECT_EQ(v.Tarifa, Currency::FromDouble(c.novaTarifa));
        // The second variant keeps the fare it was given here, while Tarifa and TarifaPromocional
        // both end up with the reduced one.
        EXPECT_EQ(v.TarifaReal, Currency::FromDouble(c.tarifa));
        EXPECT_EQ(v.TarifaPromocional, Currency::FromDouble(c.novaTarifa));
        EXPECT_EQ(v.DesctoEfetivoValor, Currency::FromDouble(c.descEfetivo));
    }
}

TEST_F(SMDescontoRegraTest, SeatDiscountsOfTheTripsLine) {
    // Seat 12 is inserted before seat 3, and the list must come back as 3, 12. That is numeric
    // order: insertion order or text order would put 12 first.
    db->ExecSQL("INSERT INTO VRK.DescontoPoltrona (Linha_Codigo, Poltrona, Percentagem) VALUES ('" + linha +
                "', 12, 10), ('" + linha + "', 3, 20)");
    // Turns each row into "seat=percentage", so one comparison covers the values, the number of
    // rows and their order.
    auto lista = [&](const std::string& l) {
        TDescontoBusca b = Busca();
        b.Linha_Codigo = l;
        const auto p = modulo->Regra().ListaDescontoPorPoltrona(b).AsPacket();
        std::vector<std::string> r;
        for (size_t i = 0; i < p->RowCount(); ++i)
            r.push_back(p->Value(i, "Desconto_Poltrona").AsString() + "=" +
                        p->Value(i, "Desconto_Percentagem").AsString());
        return r;
    };
    EXPECT_EQ(lista(linha), (std::vector<std::string>{"3=20", "12=10"}));
    // A second call on the same connection answers its own rows; none is an empty packet.
    EXPECT_TRUE(lista("D99").empty());
    // TearDown clears only the rule table, so the seat rows are removed here.
    db->ExecSQL("DELETE FROM VRK.DescontoPoltrona WHERE Linha_Codigo = '" + linha + "'");
}

// A neighbour builds the rule service on the connection of its transaction, and the module
// hands its own connection to the same service: either way the rows that transaction has
// not committed decide (a recorded item read on the read side, a rule read by the
// routine), and the transaction stays the caller's.
TEST_F(SMDescontoRegraTest, TheRuleServiceReadsInsideTheTransactionOfItsConnection) {
    const std::string bilhete = descontotest::NovoBilhete();
    // The prefix S keeps this line apart from the fixture's R line, which TearDown deletes; rows
    // under it can disappear only through the rollback.
    const std::string linhaNova = "S" + bilhete.substr(1);
    TDescontoRegra servico(*db);
    struct Caso {
        const char* quem;
        TDescontoRegra regras;
    };
    // Both entries work on the same connection: the first service is built on it directly, the
    // second is taken from the module that SetUp bound to it.
    const std::vector<Caso> casos = {{"o serviço construído na conexão", servico},
                                     {"o módulo com a sua conexão", modulo->Regra()}};
    for (Caso c : casos) {
        SCOPED_TRACE(c.quem);
        // Each pass inserts the same ticket and line again, so the rollback at its end is needed
        // for the next pass to find exactly one item and not two.
        db->StartTransaction();
        db->ExecSQL("INSERT INTO DaRod.DescontoItem (Desconto_Id, Empresa, Modelo, Serie, Bilhete, Tipo, ValorDesconto)"
                    " VALUES (0, 'DE001', 'MODD', 'SD', '" + bilhete + "', 'Efetivo', 7)");
        db->ExecSQL("INSERT INTO VRK.DescontoRegra (Tipo, Descricao, Percentagem, TipoTarifa, ValorTarifa, Linha_Codigo)"
                    " VALUES ('Efetivo', 'Efetivo " + linhaNova + "', 15, 'Líquida', 85, '" + linhaNova + "')");
        const auto itens = c.regras.VerificarCarregarDesconto("DE001", "MODD", "SD", bilhete).AsPacket();
        // The assertions stop the test before a missing packet or an absent first row would be
        // read.
        ASSERT_TRUE(itens);
        ASSERT_EQ(itens->RowCount(), 1u);
        EXPECT_EQ(itens->Value(0, "Tipo").AsString(), "Efetivo");
        TDescontoBusca b = Busca();
        b.Linha_Codigo = linhaNova;
        TKaDescontoRegra ignorado;
        c.regras.BuscarRegra("Efetivo", ignorado, b);
        EXPECT_EQ(b.Efetivo.Percentagem, Currency(15));
        EXPECT_TRUE(db->InTransaction());
        db->Rollback();
    }
    // With the transactions rolled back nothing may remain; a count above 0 would mean that one of
    // the reads had committed the caller's rows.
    EXPECT_EQ(Contar(*db, "SELECT COUNT(*) FROM DaRod.DescontoItem WHERE Bilhete = '" + bilhete + "'"), 0);
    EXPECT_EQ(Contar(*db, "SELECT COUNT(*) FROM VRK.DescontoRegra WHERE Linha_Codigo = '" + linhaNova + "'"), 0);
}

using SMDescontoItensTest = eventotest::EventoTest;

TEST_F(SMDescontoItensTest, RecordedItemsOfATicketWithItsValuesBound) {
    const std::string bilhete = descontotest::NovoBilhete();
    TKaDescontoPassagem r;
    // The items are written through the test's connection but looked up through Pdv.Call, so no
    // transaction is opened around them here.
    r.Connection = db.get();
    r.Empresa = "DE001";
    r.Modelo = "MODD";
    r.Serie = "SD";
    r.Bilhete = bilhete;
    r.DataHoraGravacao = platform::EncodeDateTime(2030, 6, 15, 10, 0, 0);
    r.Gravar("Recurso", Currency(5), "");
    r.Gravar("Efetivo", Currency(7), "");
    struct Caso {
        std::string modelo, bilhete;
        std::vector<std::string> tipos;
    };
    // Blanks around the model do not prevent a match. The other two cases carry SQL inside a value
    // and must find nothing: the text is compared as a whole and never becomes part of the
    // condition.
    const std::vector<Caso> casos = {
        {" MODD ", bilhete, {"Efetivo", "Recurso"}},
        {"MODD", bilhete + "' OR '1'='1", {}},
        {"MODD') OR (1=1", bilhete, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.modelo + "/" + c.bilhete);
        const auto res = Pdv.Call("TSMDesconto", "VerificarCarregarDesconto", {"DE001", c.modelo, "SD", c.bilhete});
        auto tipos = eventotest::ColunaDe(res.Result, "Tipo");
        std::sort(tipos.begin(), tipos.end());  // the statement orders nothing
        EXPECT_EQ(tipos, c.tipos);
    }
}

}  // namespace
