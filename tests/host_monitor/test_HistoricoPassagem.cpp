// The ticket-history writer on the private database: order numbers per ticket, the
// written block, the caller's transaction, the 99-line limit, and two or more writers on
// one ticket at once.
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "MonitorTeste.h"
#include "base/uUtil.h"
#include "platform/db/Query.h"

namespace {

using velumar::test::OpenTestDb;

// Each test starts with one ticket, and every ticket made through NovaPassagem is noted in
// Passagens so that TearDown can remove it together with its history. Ordens and Bloco find lines
// by joining history and ticket on all four key columns, so an entry written under a wrong key
// shows up as a missing line.
class HistoricoPassagemTest : public velumar::test::DbTest {
protected:
    void SetUp() override {
        velumar::test::PastaInstanciaMonitor();
        DbTest::SetUp();
        // Needs the connection that DbTest::SetUp has prepared, so it comes last.
        Passagem = NovaPassagem();
    }
    // Errors are swallowed so that a failed cleanup doesn't hide the test's own result and
    // DbTest::TearDown still runs.
    void TearDown() override {
        try {
            for (int id : Passagens) {
                platform::Query q(db.get());
                // The history goes first: its rows are found only through the join to the ticket,
                // so once the ticket row is deleted this statement would match nothing.
                q.SetSQL(
                    "DELETE DaROD.MSATA63 FROM DaROD.MSATA63 JOIN DaROD.MSGPA50 P ON P.Codigo = cCodigo AND "
                    "P.Modelo = cMod AND P.Serie = cSerie AND P.Bilhete = cBilhet WHERE P.Id = :Id");
                q.ParamByName("Id").SetAsInteger(id);
                q.ExecSQL();
                q.SetSQL("DELETE FROM DaROD.MSGPA50 WHERE Id = :Id");
                q.ParamByName("Id").SetAsInteger(id);
                q.ExecSQL();
            }
        } catch (...) {
        }
        DbTest::TearDown();
    }

    // A ticket of its own: a form number no other test process uses.
    int NovaPassagem() {
        // Static, so the count runs on across all tests of the process and each new ticket gets
        // the next number.
        static std::atomic<int> n{0};
        // Process id times 1000 plus the counter: process 4321 on its third ticket gives 4321002,
        // padded to "0004321002". The 64-bit product matters because a process id above 2147483
        // would overflow an int. After 1000 tickets in one process the numbers repeat.
        const std::string bilhete =
            PadZerosInt64(int64_t(::getpid()) * 1000 + n++ % 1000, 10);
        platform::Query q(db.get());
        // Code, model and series are the same for every test ticket, so the form number alone
        // tells them apart, and tickets made one after the other are neighbours in key order.
        q.SetSQL(
            "INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete) VALUES ('00009', '    MONTST', '   T1', "
            ":Bilhete)");
        q.ParamByName("Bilhete").SetAsString(bilhete);
        q.ExecSQL();
        // Read on the connection that did the insert, before it inserts anything else.
        const int id = int(db->LastInsertId());
        Passagens.push_back(id);
        return id;
    }

    // Returns the ticket's order numbers as text. They are two digits with a leading zero, so the
    // text sort is also the numeric one. A ticket without lines gives an empty vector.
    std::vector<std::string> Ordens(int passagem) {
        platform::Query q(db.get());
        q.SetSQL(
            "SELECT H.cOrdem FROM DaROD.MSATA63 H JOIN DaROD.MSGPA50 P ON P.Codigo = H.cCodigo AND P.Modelo = "
            "H.cMod AND P.Serie = H.cSerie AND P.Bilhete = H.cBilhet WHERE P.Id = :Id ORDER BY H.cOrdem");
        q.ParamByName("Id").SetAsInteger(passagem);
        q.Open();
        std::vector<std::string> r;
        for (q.First(); !q.Eof(); q.Next()) r.push_back(q.FieldByName("cOrdem").AsString());
        return r;
    }

    // A missing line comes back as "<nenhum>", which makes a failed comparison readable and avoids
    // reading a field from an empty result.
    std::string Bloco(int passagem, const std::string& ordem) {
        platform::Query q(db.get());
        q.SetSQL(
            "SELECT H.mOp FROM DaROD.MSATA63 H JOIN DaROD.MSGPA50 P ON P.Codigo = H.cCodigo AND P.Modelo = "
            "H.cMod AND P.Serie = H.cSerie AND P.Bilhete = H.cBilhet WHERE P.Id = :Id AND H.cOrdem = :Ordem");
        q.ParamByName("Id").SetAsInteger(passagem);
        q.ParamByName("Ordem").SetAsString(ordem);
        q.Open();
        return q.IsEmpty() ? std::string("<nenhum>") : q.FieldByName("mOp").AsString();
    }

    // Only ticket, operation and authorization vary; agency, user and closing text are fixed
    // because the first test compares the written block with them. An empty authorization is
    // expected to leave its line out of the block.
    THistoricoPassagem Entrada(int passagem, const std::string& operacao = "Venda",
                               const std::string& autorizacao = "") {
        return THistoricoPassagem(passagem, operacao, "001", "Agência Centro", "12345", "maria", "Maria",
                                  autorizacao, "Poltrona 12\r\nLinha 1000");
    }

    // Set by SetUp before each test body. Zero is also the number for which the writer does
    // nothing.
    int Passagem = 0;
    std::vector<int> Passagens;
};

TEST_F(HistoricoPassagemTest, NumbersLinesPerTicketAndWritesTheBlockWithTheTicketKey) {
    GravarHistoricoOperacao(*db, Entrada(Passagem, "Venda"));
    GravarHistoricoOperacao(*db, Entrada(Passagem, "Cancelamento", "Supervisor 7"));
    // Another ticket starts its own count.
    const int outra = NovaPassagem();
    GravarHistoricoOperacao(*db, Entrada(outra, "Venda"));

    EXPECT_EQ(Ordens(Passagem), (std::vector<std::string>{"01", "02"}));
    EXPECT_EQ(Ordens(outra), (std::vector<std::string>{"01"}));

    const std::string primeiro = Bloco(Passagem, "01");
    // rfind with position 0 can match only at the start, so a result of 0 means "starts with". The
    // compared text ends before the date, which differs on each run.
    EXPECT_EQ(primeiro.rfind("Operação.....: Venda\r\nServidor DS..: " + std::to_string(velumar::test::PortaDoProcesso()) + "\r\n"
                             "Seccionamento: 001 - Agência Centro\r\nUsuário......: 12345 - Maria\r\n"
                             "Data e hora..: ",
                             0),
              0u)
        << primeiro;
    // Checked apart from the beginning because the changing date and time stand between the two.
    // The entry's own text must follow with its line break kept.
    EXPECT_NE(primeiro.find(" ( Servidor ) \r\nPoltrona 12\r\nLinha 1000"), std::string::npos) << primeiro;
    EXPECT_EQ(Bloco(Passagem, "02").rfind("Operação.....: Cancelamento\r\nAutorização..: Supervisor 7\r\n"
                                          "Servidor DS..: " + std::to_string(velumar::test::PortaDoProcesso()) + "\r\n",
                                          0),
              0u);

    // Joins on form number and code only, then compares model and series as stored in the history.
    // A join on all four columns would hide a wrong value by returning no row.
    platform::Query q(db.get());
    q.SetSQL("SELECT cCodigo, cMod, cSerie, cBilhet FROM DaROD.MSATA63 H JOIN DaROD.MSGPA50 P ON "
             "P.Bilhete = H.cBilhet AND P.Codigo = H.cCodigo WHERE P.Id = :Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(Passagem);
    q.Open();
    EXPECT_EQ(q.FieldByName("cCodigo").AsString(), "00009");
    EXPECT_EQ(q.FieldByName("cMod").AsString(), "    MONTST");
    EXPECT_EQ(q.FieldByName("cSerie").AsString(), "   T1");
}

TEST_F(HistoricoPassagemTest, TicketZeroWritesNothingAndAnUnknownTicketIsRefused) {
    EXPECT_NO_THROW(GravarHistoricoOperacao(*db, Entrada(0)));

    platform::Query q(db.get());
    // One million above the highest id, so tickets that other processes add meanwhile don't reach
    // it. On an empty table COALESCE makes it 1000000.
    q.Open("SELECT COALESCE(MAX(Id), 0) + 1000000 AS Id FROM DaROD.MSGPA50");
    const int inexistente = q.FieldByName("Id").AsInteger();
    try {
        GravarHistoricoOperacao(*db, Entrada(inexistente));
        FAIL() << "sem erro";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Passagem não encontrada no sistema: " + std::to_string(inexistente));
    }
    // The writer was called without a transaction, so after its error none may be left open on the
    // connection.
    EXPECT_FALSE(db->InTransaction());
}

TEST_F(HistoricoPassagemTest, JoinsTheCallersTransactionAndAnErrorUndoesOnlyTheEntry) {
    // Rolled back with the caller's transaction.
    db->StartTransaction();
    GravarHistoricoOperacao(*db, Entrada(Passagem));
    // Back at the caller's level: whatever the writer opened for itself must be closed again
    // without ending the outer transaction.
    EXPECT_EQ(db->TransactionDepth(), 1);
    db->Rollback();
    EXPECT_TRUE(Ordens(Passagem).empty());

    // A failing entry leaves the caller's transaction open with its own work intact.
    db->StartTransaction();
    GravarHistoricoOperacao(*db, Entrada(Passagem));
    // The id belongs to no ticket, so this call fails after the previous one has already written
    // line "01" in the same transaction.
    EXPECT_THROW(GravarHistoricoOperacao(*db, Entrada(Passagem + 1000000)), platform::Exception);
    EXPECT_EQ(db->TransactionDepth(), 1);
    db->Commit();
    // The first entry survives the commit and the failed one leaves neither a line nor a gap.
    EXPECT_EQ(Ordens(Passagem), (std::vector<std::string>{"01"}));
}

TEST_F(HistoricoPassagemTest, RefusesTheHundredthLineInsteadOfWritingACutNumber) {
    platform::Query q(db.get());
    // Fills the ticket directly with 98 lines in one statement. The two digit tables give a.n * 10
    // + b.n + 1, that is 1 to 100, and the join keeps up to 98: a = 0, b = 6 gives 7, stored as
    // "07".
    q.SetSQL(
        "INSERT INTO DaROD.MSATA63 (cCodigo, cMod, cSerie, cBilhet, cOrdem, mOp) "
        "SELECT Codigo, Modelo, Serie, Bilhete, LPAD(seq, 2, '0'), 'antigo' FROM DaROD.MSGPA50 "
        "JOIN (SELECT a.n * 10 + b.n + 1 AS seq FROM "
        "(SELECT 0 n UNION SELECT 1 UNION SELECT 2 UNION SELECT 3 UNION SELECT 4 UNION SELECT 5 UNION "
        " SELECT 6 UNION SELECT 7 UNION SELECT 8 UNION SELECT 9) a, "
        "(SELECT 0 n UNION SELECT 1 UNION SELECT 2 UNION SELECT 3 UNION SELECT 4 UNION SELECT 5 UNION "
        " SELECT 6 UNION SELECT 7 UNION SELECT 8 UNION SELECT 9) b) s ON s.seq <= 98 "
        "WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(Passagem);
    q.ExecSQL();
    // Stops here if the filling went wrong, since the next two calls count on exactly 98 lines.
    ASSERT_EQ(Ordens(Passagem).size(), 98u);

    GravarHistoricoOperacao(*db, Entrada(Passagem));  // the 99th still fits
    EXPECT_EQ(Ordens(Passagem).back(), "99");
    // The next number would be 100. Cut to the two characters used for the order it would read
    // "10", which is already taken, so an error is expected instead.
    try {
        GravarHistoricoOperacao(*db, Entrada(Passagem));
        FAIL() << "sem erro";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Histórico da passagem " + std::to_string(Passagem) +
                                   " já tem 99 registros: não há número de ordem para mais um.");
    }
    EXPECT_EQ(Ordens(Passagem).size(), 99u);
}

TEST_F(HistoricoPassagemTest, ConcurrentWritersOnOneTicketNeverShareANumber) {
    constexpr int kEscritores = 8;
    constexpr int kEntradas = 5;
    std::atomic<int> erros{0};
    // One slot per thread, sized before the threads start, so no lock is needed.
    std::vector<std::string> mensagens(kEscritores);
    std::vector<std::thread> threads;
    for (int i = 0; i < kEscritores; ++i) {
        // i is captured by value because the loop changes it; the rest is shared by reference and
        // outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            try {
                // Each writer has a connection of its own, so the numbering is contested between
                // database sessions.
                auto c = OpenTestDb();
                for (int k = 0; k < kEntradas; ++k) {
                    // Entries 0, 2 and 4 are written without an outer transaction, 1 and 3 inside
                    // one, so both ways compete for the same ticket.
                    if (k % 2 == 0) {
                        GravarHistoricoOperacao(*c, Entrada(Passagem, "Escritor " + std::to_string(i)));
                    } else {
                        // Inside a caller's transaction the lock holds until its commit.
                        c->StartTransaction();
                        GravarHistoricoOperacao(*c, Entrada(Passagem, "Escritor " + std::to_string(i)));
                        c->Commit();
                    }
                }
            } catch (const std::exception& e) {
                // An exception leaving a thread's function would end the whole process, so it is
                // kept here and checked after the join.
                ++erros;
                mensagens[i] = e.what();
            }
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& m : mensagens) EXPECT_EQ(m, "");
    EXPECT_EQ(erros.load(), 0);

    // 8 writers with 5 entries each give "01" to "40", well under the limit of 99. Comparing the
    // whole list catches a repeated number as well as a gap.
    std::vector<std::string> esperadas;
    for (int n = 1; n <= kEscritores * kEntradas; ++n) esperadas.push_back(PadZerosInt(n, 2));
    EXPECT_EQ(Ordens(Passagem), esperadas);
}

TEST_F(HistoricoPassagemTest, ACallerHoldingAnOlderSnapshotStillTakesTheNextNumber) {
    auto outro = OpenTestDb();
    db->StartTransaction();
    // The caller's transaction reads the history first: its snapshot has no lines yet.
    platform::Query q(db.get());
    q.Open("SELECT COUNT(*) AS N FROM DaROD.MSATA63");
    // Written on another connection after the first one has read, so line "01" lies outside that
    // older snapshot.
    GravarHistoricoOperacao(*outro, Entrada(Passagem, "Outro"));
    // If the number came from the snapshot, this entry would see an empty history and try "01"
    // again. It has to find the other writer's line and take "02".
    GravarHistoricoOperacao(*db, Entrada(Passagem, "Meu"));
    db->Commit();
    EXPECT_EQ(Ordens(Passagem), (std::vector<std::string>{"01", "02"}));
    EXPECT_EQ(Bloco(Passagem, "02").rfind("Operação.....: Meu\r\n", 0), 0u);
}

TEST_F(HistoricoPassagemTest, WritersOnNeighbouringTicketsDoNotBlockEachOther) {
    // New tickets next to each other in the history's key order, none with a line yet:
    // each writer in a transaction of its own that also writes a second line, the way a
    // sale records several operations before it commits.
    constexpr int kEscritores = 8;
    std::vector<int> passagens;
    // Made in one run, so their form numbers follow each other.
    for (int i = 0; i < kEscritores; ++i) passagens.push_back(NovaPassagem());
    // In the first round the tickets have no lines; the later rounds repeat the contest with lines
    // in place.
    for (int rodada = 0; rodada < 3; ++rodada) {
        std::vector<std::string> erros(kEscritores);
        std::vector<std::thread> threads;
        for (int i = 0; i < kEscritores; ++i) {
            threads.emplace_back([&, i] {
                try {
                    auto c = OpenTestDb();
                    c->StartTransaction();
                    // Whatever this entry locks stays locked until the commit, while the other
                    // threads write beside it. A lock reaching into a neighbour's key range could
                    // make the second entry wait or fail, and the failure would land in erros.
                    GravarHistoricoOperacao(*c, Entrada(passagens[i], "Venda"));
                    GravarHistoricoOperacao(*c, Entrada(passagens[i], "Embarque"));
                    c->Commit();
                } catch (const std::exception& e) {
                    erros[i] = e.what();
                }
            });
        }
        for (auto& t : threads) t.join();
        for (const auto& m : erros) EXPECT_EQ(m, "") << "rodada " << rodada;
    }
    // Three rounds of two entries each make six lines per ticket.
    for (int p : passagens) EXPECT_EQ(Ordens(p), (std::vector<std::string>{"01", "02", "03", "04", "05", "06"}));
}

}  // namespace
