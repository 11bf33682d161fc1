// A call's read memory on the private database: what it answers from memory and what it
// still sends, that it never answers what changed since (writes, locks, time), that a
// procedure's answer table holds the answer of the CALL the code last asked for, and
// that a shared result outlives the query that first read it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/ReadMemo.h"
#include "support/TestDb.h"

using namespace platform;
using velumar::test::DbTest;

namespace {

// Drops a routine the test created, however the test ends.
struct DropRoutine {
    std::string kind, name;
    ~DropRoutine() {
        try {
            velumar::test::OpenTestDb()->ExecSQL("DROP " + kind + " IF EXISTS " + name);
        } catch (...) {
        }
    }
};

class ReadMemoTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        db->SetStatementObserver([this](const StatementEvent& e) { sent.emplace_back(e.Sql); });
    }
    std::string Read(const std::string& sql) {
        Query q(db.get());
        q.Open(sql);
        std::string out;
        for (; !q.Eof(); q.Next()) out += q.Fields(0).AsString() + ";";
        return out;
    }
    size_t Sent(const std::string& sql) const {
        size_t n = 0;
        for (const std::string& s : sent) n += s == sql;
        return n;
    }
    std::vector<std::string> sent;
};

}  // namespace

TEST_F(ReadMemoTest, RepeatedReadsAreSentOnceUntilSomethingChanges) {
    const std::string t = CreateTable("Memo", "(Id INT PRIMARY KEY, Nome VARCHAR(20))");
    db->ExecSQL("INSERT INTO " + t + " VALUES (1, 'um'), (2, 'dois')");
    const std::string sel = "SELECT Nome FROM " + t + " ORDER BY Id";
    {
        ReadMemoScope memo;
        EXPECT_EQ(Read(sel), "um;dois;");
        EXPECT_EQ(Read(sel), "um;dois;");
        {
            ReadMemoScope dentro;  // shares the outer memory
            EXPECT_EQ(Read(sel), "um;dois;");
        }
        EXPECT_EQ(Sent(sel), 1u);
        // A write on any connection forgets what was read.
        auto outra = velumar::test::OpenTestDb();
        outra->ExecSQL("UPDATE " + t + " SET Nome = 'três' WHERE Id = 2");
        EXPECT_EQ(Read(sel), "um;três;");
        EXPECT_EQ(Sent(sel), 2u);
        // So does a read that takes a lock.
        Read("SELECT GET_LOCK('velumar_memo_" + std::to_string(::getpid()) + "', 0)");
        EXPECT_EQ(Read(sel), "um;três;");
        EXPECT_EQ(Sent(sel), 3u);
        Read("SELECT RELEASE_LOCK('velumar_memo_" + std::to_string(::getpid()) + "')");
        // Reads whose answer changes from one statement to the next are always sent.
        const std::string agora = "SELECT NOW(6)";
        Read(agora);
        Read(agora);
        EXPECT_EQ(Sent(agora), 2u);
    }
    // Outside the scope every statement is sent.
    Read(sel);
    Read(sel);
    EXPECT_EQ(Sent(sel), 5u);
}

TEST_F(ReadMemoTest, AnswerTablesHoldTheAnswerOfTheCallLastAskedFor) {
    const std::string proc = "Proc_TesteMemo_" + std::to_string(::getpid());
    db->ExecSQL("DROP PROCEDURE IF EXISTS " + proc);
    db->ExecSQL("CREATE PROCEDURE " + proc + "(IN v INT) BEGIN DROP TEMPORARY TABLE IF EXISTS " + proc +
                "; CREATE TEMPORARY TABLE " + proc + " AS SELECT v AS Valor; SELECT v * 10 AS Dez; END");
    DropRoutine drop{"PROCEDURE", proc};
    const std::string um = "CALL " + proc + "(1)", dois = "CALL " + proc + "(2)";
    const std::string tabela = "SELECT Valor FROM " + proc;
    ReadMemoScope memo;
    struct Case { const std::string& call; bool open; const char* dez; const char* valor; };
    // Each step as the code asks it: the CALL (read for its result set or only run), then
    // its answer table. Asked again, a CALL is answered from memory, and its table is
    // brought back to its answer when another CALL's answer is in it.
    const Case casos[] = {{um, true, "10;", "1;"},   {dois, false, nullptr, "2;"}, {um, true, "10;", "1;"},
                          {um, false, nullptr, "1;"}, {dois, true, "20;", "2;"},  {um, false, nullptr, "1;"}};
    for (const Case& c : casos) {
        SCOPED_TRACE(c.call);
        if (c.open) {
            EXPECT_EQ(Read(c.call), c.dez);
        } else {
            Query q(db.get());
            q.ExecSQL(c.call);
        }
        EXPECT_EQ(Read(tabela), c.valor);
    }
    // Each CALL and each of the table's answers went once.
    EXPECT_EQ(Sent(um), 1u);
    EXPECT_EQ(Sent(dois), 1u);
    EXPECT_EQ(Sent(tabela), 2u);
    // The table still holds the second CALL's answer, the code last asked for the first:
    // a new read of the table gets the first one's, the CALL sent again before it.
    EXPECT_EQ(Read("SELECT Valor * 3 FROM " + proc), "3;");
    EXPECT_EQ(Sent(um), 2u);
}

TEST_F(ReadMemoTest, ASharedAnswerOutlivesTheQueryThatReadItFirst) {
    const std::string t = CreateTable("MemoVida", "(Id INT PRIMARY KEY, Nome VARCHAR(40))");
    db->ExecSQL("INSERT INTO " + t + " VALUES (1, 'Conceição das Alagoas')");
    const std::string sel = "SELECT Id, Nome FROM " + t;
    ReadMemoScope memo;
    auto primeira = std::make_unique<Query>(db.get());
    primeira->Open(sel);
    Query segunda(db.get());
    segunda.Open(sel);
    primeira.reset();
    EXPECT_EQ(segunda.FieldByName("Nome").AsString(), "Conceição das Alagoas");
    EXPECT_EQ(segunda.FieldByName("Id").AsInteger(), 1);
    EXPECT_EQ(segunda.RecordCount(), 1);
    EXPECT_EQ(Sent(sel), 1u);
}

// A routine's value for many rows read ahead in one statement: each run then answers what
// it answers alone (a NULL, a quote, a date, a value per row), from memory; what cannot be
// read ahead, or fails, leaves every run to ask for itself.
TEST_F(ReadMemoTest, ReadAheadAnswersEachRunAsItWouldAnswerAlone) {
    const std::string fn = "Func_TesteAdiante_" + std::to_string(::getpid());
    db->ExecSQL("DROP FUNCTION IF EXISTS " + fn);
    db->ExecSQL("CREATE FUNCTION " + fn +
                "(n INT, t VARCHAR(20), d DATE) RETURNS VARCHAR(60) DETERMINISTIC "
                "RETURN IF(n < 0, (SELECT 1 UNION SELECT 2), CONCAT_WS('|', n, t, d))");
    DropRoutine drop{"FUNCTION", fn};
    struct Caso { int n; const char* t; bool nulo; };
    const Caso casos[] = {{1, "um", false}, {2, "d'Oeste", false}, {3, "", true}, {2, "d'Oeste", false}};
    auto preparar = [&](const std::string& sql, int negativo) {
        std::vector<std::unique_ptr<Query>> qs;
        for (const Caso& c : casos) {
            qs.push_back(std::make_unique<Query>(db.get()));
            qs.back()->SetSQL(sql);
            qs.back()->ParamByName("N").SetAsInteger(c.n == negativo ? -1 : c.n);
            if (c.nulo) qs.back()->ParamByName("T").Clear(FieldType::String);
            else qs.back()->ParamByName("T").SetAsString(c.t);
            qs.back()->ParamByName("D").SetAsDate(platform::EncodeDate(2030, 1, 15));
        }
        return qs;
    };
    auto ler = [](Query& q) {
        q.Open();
        return q.Fields(0).IsNull() ? std::string("NULL") : q.Fields(0).AsString();
    };
    const std::string sql = "SELECT " + fn + "(:N, :T, :D) AS Valor; ";
    // Alone, outside any memory: what each run answers.
    std::vector<std::string> sozinhas;
    for (auto& q : preparar(sql, 0)) sozinhas.push_back(ler(*q));
    ASSERT_EQ(sozinhas[0], "1|um|2030-01-15");
    ASSERT_EQ(sozinhas[2], "3|2030-01-15");
    sent.clear();
    {
        ReadMemoScope memo;
        auto qs = preparar(sql, 0);
        std::vector<Query*> runs;
        for (auto& q : qs) runs.push_back(q.get());
        ReadAhead(runs);
        ASSERT_EQ(sent.size(), 1u);
        for (size_t i = 0; i < qs.size(); ++i) {
            EXPECT_EQ(ler(*qs[i]), sozinhas[i]) << i;
            EXPECT_EQ(qs[i]->FieldByName("Valor").DataType(), FieldType::String);
        }
        EXPECT_EQ(sent.size(), 1u);
    }
    // One row's routine fails: nothing is read ahead, and that run meets its own failure.
    sent.clear();
    {
        ReadMemoScope memo;
        auto qs = preparar(sql, 3);
        std::vector<Query*> runs;
        for (auto& q : qs) runs.push_back(q.get());
        ReadAhead(runs);
        EXPECT_EQ(ler(*qs[0]), sozinhas[0]);
        EXPECT_THROW(ler(*qs[2]), std::exception);
        EXPECT_EQ(ler(*qs[3]), sozinhas[3]);
    }
    // A read that is more than one row without FROM, or no memory: every run asks itself.
    for (const std::string& outra : {"SELECT " + fn + "(:N, :T, :D) AS Valor FROM DUAL", sql}) {
        const bool semMemoria = outra == sql;
        std::unique_ptr<ReadMemoScope> memo = semMemoria ? nullptr : std::make_unique<ReadMemoScope>();
        sent.clear();
        auto qs = preparar(outra, 0);
        std::vector<Query*> runs;
        for (auto& q : qs) runs.push_back(q.get());
        ReadAhead(runs);
        EXPECT_TRUE(sent.empty()) << outra;
        for (size_t i = 0; i < qs.size(); ++i) EXPECT_EQ(ler(*qs[i]), sozinhas[i]);
    }
}

// Rows whose look-ups depend on each other (a CALL, its answer table, a read of what the
// table held) read in rounds: each row then answers what it answers alone, without a
// statement of its own; probes write nothing; a row whose CALL fails meets its failure
// when it runs, and the other rows still answer as alone.
TEST_F(ReadMemoTest, RoundsAnswerEachRowAsItWouldAnswerAlone) {
    const std::string proc = "Proc_TesteRodadas_" + std::to_string(::getpid());
    db->ExecSQL("DROP PROCEDURE IF EXISTS " + proc);
    // Two result sets, so that a batch must tell a CALL's results from the next statement's.
    db->ExecSQL("CREATE PROCEDURE " + proc + "(IN v INT) BEGIN IF v < 0 THEN SIGNAL SQLSTATE '45000' SET "
                "MESSAGE_TEXT = 'negativo'; END IF; DROP TEMPORARY TABLE IF EXISTS " + proc +
                "; CREATE TEMPORARY TABLE " + proc + " AS SELECT v AS Valor; SELECT v * 10 AS Dez; "
                "SELECT 'segundo' AS Outro; END");
    DropRoutine drop{"PROCEDURE", proc};
    const std::string log = CreateTable("RodadasLog", "(Id INT AUTO_INCREMENT PRIMARY KEY, V INT)");
    const std::string tabela = "SELECT Valor FROM " + proc;
    auto linha = [&](int v) {
        Query c(db.get());
        c.SetSQL("CALL " + proc + "(:V)");
        c.ParamByName("V").SetAsInteger(v);
        c.Open();
        const std::string dez = c.Fields(0).AsString();
        Query t(db.get());
        t.Open(tabela);
        const int valor = t.Fields(0).AsInteger();
        Query m(db.get());
        m.SetSQL("SELECT :A * 2 AS Dobro");
        m.ParamByName("A").SetAsInteger(valor);
        m.Open();
        return dez + "/" + std::to_string(valor) + "/" + m.Fields(0).AsString();
    };
    struct Caso {
        std::vector<int> valores;
        size_t rodadas;  // round trips: the first row's three statements, then one per round
    };
    const Caso casos[] = {{{1, 2, 3, 2, 7}, 3 + 2}, {{4, -1, 5}, 3 + 1}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.valores.size());
        std::vector<std::string> sozinhas;
        for (int v : caso.valores) {
            try {
                sozinhas.push_back(linha(v));
            } catch (const std::exception& e) {
                sozinhas.push_back(std::string("falhou: ") + e.what());
            }
        }
        ASSERT_EQ(sozinhas[0], caso.valores[0] == 1 ? "10/1/2" : "40/4/8");
        ReadMemoScope memo;
        sent.clear();
        // A probe that would write stops before the write.
        ReadInRounds(
            caso.valores.size(),
            [&](size_t i) {
                linha(caso.valores[i]);
                db->ExecSQL("INSERT INTO " + log + " (V) VALUES (" + std::to_string(caso.valores[i]) + ")");
            },
            {tabela});
        EXPECT_EQ(sent.size(), caso.rodadas);
        EXPECT_EQ(Read("SELECT COUNT(*) FROM " + log), "0;");
        const size_t antes = sent.size();
        for (size_t i = 0; i < caso.valores.size(); ++i) {
            std::string real;
            try {
                real = linha(caso.valores[i]);
            } catch (const std::exception& e) {
                real = std::string("falhou: ") + e.what();
            }
            EXPECT_EQ(real, sozinhas[i]) << i;
        }
        if (caso.valores[1] >= 0) EXPECT_EQ(sent.size(), antes);  // every row from memory
    }
}
