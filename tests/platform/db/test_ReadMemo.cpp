// A call's read memory on the private database: what it answers from memory and what it
// still sends, that it never answers what changed since (writes, locks, time), that a
// procedure's answer table holds the answer of the CALL the code last asked for, and
// that a shared result outlives the query that first read it.
#include <gtest/gtest.h>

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
    struct Drop {
        std::string proc;
        ~Drop() {
            try {
                velumar::test::OpenTestDb()->ExecSQL("DROP PROCEDURE IF EXISTS " + proc);
            } catch (...) {
            }
        }
    } drop{proc};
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
