// Connection behaviour on the private database: stored-procedure answers, nested
// transactions as savepoints, AfterCommit, recovery from a killed session, and errors
// that carry the server's own text.
#include <gtest/gtest.h>

#include <mysql.h>

#include <atomic>
#include <thread>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/ReadMemo.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

using namespace platform;
using velumar::test::DbTest;

namespace {

// Drops a procedure the test created, however the test ends.
struct DropProc {
    std::string name;
    ~DropProc() {
        try { velumar::test::OpenTestDb()->ExecSQL("DROP PROCEDURE IF EXISTS " + name); } catch (...) {}
    }
};

int CountRows(Connection& c, const std::string& table) {
    Query q(&c);
    q.Open("SELECT COUNT(*) FROM " + table);
    return q.Fields(0).AsInteger();
}

// Ends the session from another connection and waits until the server has let it go.
void Kill(uint64_t threadId) {
    auto other = velumar::test::OpenTestDb();
    other->ExecSQL("KILL CONNECTION " + std::to_string(threadId));
    for (int i = 0; i < 1000; ++i) {
        Query q(other.get());
        q.Open("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(threadId));
        if (q.Fields(0).AsInteger() == 0) return;
    }
    FAIL() << "the killed session did not end";
}

}  // namespace

TEST_F(DbTest, CallReturningRowsLeavesTheConnectionReady) {
    std::string proc = velumar::test::UniqueName("Proc");
    db->ExecSQL("CREATE PROCEDURE " + proc + "(IN pN INT)\nBEGIN\n"
                "  SELECT pN AS N, 'x:y' AS Txt UNION ALL SELECT pN + 1, 'z';\n"
                "  SELECT 'segundo' AS Outro;\nEND");
    DropProc drop{proc};
    Query q(db.get());
    q.SetSQL("CALL " + proc + "(:N)");
    q.ParamByName("N").SetAsInteger(41);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 41);
    q.Next();
    EXPECT_EQ(q.FieldByName("Txt").AsString(), "z");
    // The same connection answers the next statement (every result set was drained).
    Query q2(db.get());
    q2.Open("SELECT 7 AS Sete");
    EXPECT_EQ(q2.Fields(0).AsInteger(), 7);
    // The first query keeps its rows after the connection moved on.
    q.First();
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 41);
}

// Asked for all of them, Run answers every result set of a CALL in order, empty ones
// included, for that one statement only, and leaves the connection ready.
TEST_F(DbTest, RunKeepsEveryResultSetOfACallWhenAskedTo) {
    std::string proc = velumar::test::UniqueName("Proc");
    db->ExecSQL("CREATE PROCEDURE " + proc + "()\nBEGIN\n"
                "  SELECT 1 AS A UNION ALL SELECT 2;\n  SELECT 'nada' AS B FROM DUAL WHERE FALSE;\n"
                "  SELECT 'três' AS C;\nEND");
    DropProc drop{proc};
    std::vector<ResultSet> todos;
    AllResultSets pede(todos);
    EXPECT_FALSE(db->Run("CALL " + proc + "()").Result);
    ASSERT_EQ(todos.size(), 3u);
    EXPECT_EQ(mysql_num_rows(todos[0].get()), 2u);
    EXPECT_EQ(mysql_num_rows(todos[1].get()), 0u);
    ASSERT_EQ(mysql_num_rows(todos[2].get()), 1u);
    EXPECT_STREQ(mysql_fetch_row(todos[2].get())[0], "três");
    // A statement without rows answers none and its count.
    // Only that statement: the next keeps its first result set again.
    EXPECT_EQ(mysql_num_rows(db->Run("CALL " + proc + "()").Result.get()), 2u);
    const std::string t = CreateTable("RunAll", "(Id INT)");
    {
        AllResultSets pede2(todos);
        EXPECT_EQ(db->Run("INSERT INTO " + t + " VALUES (1), (2)").AffectedRows, 2u);
        EXPECT_TRUE(todos.empty());
    }
    {
        AllResultSets pede3(todos);
        EXPECT_THROW(db->Run("CALL " + proc + "_nao_existe()"), EMySQLNativeException);
    }
    Query q(db.get());
    q.Open("SELECT 7 AS Sete");
    EXPECT_EQ(q.Fields(0).AsInteger(), 7);
}

TEST_F(DbTest, InnerCommitThenOuterRollbackLeavesNothing) {
    std::string t = CreateTable("Tx1", "(Id INT PRIMARY KEY) ENGINE=InnoDB");
    db->StartTransaction();
    db->ExecSQL("INSERT INTO " + t + " VALUES (1)");
    db->StartTransaction();
    db->ExecSQL("INSERT INTO " + t + " VALUES (2)");
    db->Commit();
    EXPECT_TRUE(db->InTransaction());
    db->Rollback();
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(CountRows(*db, t), 0);
}

TEST_F(DbTest, InnerRollbackKeepsTheOuterWork) {
    std::string t = CreateTable("Tx2", "(Id INT PRIMARY KEY) ENGINE=InnoDB");
    db->StartTransaction();
    db->ExecSQL("INSERT INTO " + t + " VALUES (1)");
    db->StartTransaction();
    db->ExecSQL("INSERT INTO " + t + " VALUES (2)");
    db->Rollback();
    db->StartTransaction();  // a second savepoint at the same depth works as well
    db->ExecSQL("INSERT INTO " + t + " VALUES (3)");
    db->Commit();
    db->Commit();
    auto other = velumar::test::OpenTestDb();
    Query q(other.get());
    q.Open("SELECT GROUP_CONCAT(Id ORDER BY Id) FROM " + t);
    EXPECT_EQ(q.Fields(0).AsString(), "1,3");
}

TEST_F(DbTest, AfterCommitRunsOnceAfterTheOutermostCommitOnly) {
    std::vector<std::string> ran;
    db->StartTransaction();
    db->AfterCommit([&] { ran.push_back("outer"); });
    db->StartTransaction();
    db->AfterCommit([&] { ran.push_back("inner-kept"); });
    db->Commit();
    db->StartTransaction();
    db->AfterCommit([&] { ran.push_back("inner-dropped"); });
    db->Rollback();
    EXPECT_TRUE(ran.empty());
    db->Commit();
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner-kept"}));
    db->StartTransaction();  // nothing from the first transaction runs again
    db->Commit();
    EXPECT_EQ(ran.size(), 2u);

    ran.clear();
    db->StartTransaction();
    db->AfterCommit([&] { ran.push_back("rolled-back"); });
    db->Rollback();
    db->StartTransaction();
    db->Commit();
    EXPECT_TRUE(ran.empty());

    db->AfterCommit([&] { ran.push_back("no-transaction"); });
    EXPECT_EQ(ran, std::vector<std::string>{"no-transaction"});
}

TEST_F(DbTest, KilledConnectionReconnectsOutsideATransaction) {
    uint64_t before = db->ThreadId();
    Kill(before);
    Query q(db.get());
    q.Open("SELECT CONNECTION_ID()");
    EXPECT_NE(uint64_t(q.Fields(0).AsLargeInt()), before);
    EXPECT_EQ(uint64_t(q.Fields(0).AsLargeInt()), db->ThreadId());
}

TEST_F(DbTest, KilledConnectionFailsInsideATransaction) {
    std::string t = CreateTable("Tx3", "(Id INT PRIMARY KEY) ENGINE=InnoDB");
    db->StartTransaction();
    db->ExecSQL("INSERT INTO " + t + " VALUES (1)");
    Kill(db->ThreadId());
    try {
        db->ExecSQL("INSERT INTO " + t + " VALUES (2)");
        FAIL() << "a statement after the session was killed must fail inside a transaction";
    } catch (const EMySQLNativeException& e) {
        EXPECT_TRUE(e.IsConnectionLost()) << e.ErrorCode() << " " << e.Message();
    }
    // Still refused while the transaction is open; nothing of it was kept.
    EXPECT_THROW(db->ExecSQL("SELECT 1"), EMySQLNativeException);
    EXPECT_THROW(db->Commit(), EMySQLNativeException);
    db->Rollback();
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(CountRows(*db, t), 0);
}

TEST_F(DbTest, ServerErrorsKeepTheServerTextAndClass) {
    std::string seen;
    db->SetErrorHook([&](const std::string& initiator, const Exception& e) {
        seen = initiator + " - " + e.Message();
    });
    Query q(db.get());
    try {
        q.Open("SELECT * FROM TabelaQueNaoExiste");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName(), "EMySQLNativeException");
        EXPECT_EQ(e.Message(), "Table 'vrk.tabelaquenaoexiste' doesn't exist");
    }
    EXPECT_EQ(seen, "Query - Table 'vrk.tabelaquenaoexiste' doesn't exist");
    // Opening a statement without rows is a dataset error, and ExecSQL counts found rows.
    EXPECT_THROW(q.Open("DO 1"), EDatabaseError);
}

TEST_F(DbTest, ExecSQLCountsMatchedRowsAndLastInsertId) {
    std::string t = CreateTable("Found", "(Id INT AUTO_INCREMENT PRIMARY KEY, V INT)");
    EXPECT_EQ(db->ExecSQL("INSERT INTO " + t + " (V) VALUES (1), (1)"), 2u);
    EXPECT_EQ(db->LastInsertId(), 1u);  // the first id of a multi-row insert
    Query q(db.get());
    // Unchanged rows count as found.
    EXPECT_EQ(q.ExecSQL("UPDATE " + t + " SET V = 1"), 2u);
    EXPECT_EQ(q.ExecSQL("UPDATE " + t + " SET V = 2 WHERE Id = 99"), 0u);
}

TEST_F(DbTest, SessionSettingsAllowTheSystemsSql) {
    Query q(db.get());
    // Double-quoted strings, zero dates and a loose GROUP BY; a backslash is plain.
    q.Open("SELECT \"texto\" AS T, DATE('0000-00-00') IS NULL AS Z, 'a\\b' AS B, @@SESSION.sql_mode AS M");
    EXPECT_EQ(q.FieldByName("T").AsString(), "texto");
    EXPECT_EQ(q.FieldByName("B").AsString(), "a\\b");
    std::string mode = q.FieldByName("M").AsString();
    EXPECT_NE(mode.find("STRICT_TRANS_TABLES"), std::string::npos);
    EXPECT_NE(mode.find("NO_BACKSLASH_ESCAPES"), std::string::npos);
    EXPECT_EQ(mode.find("ONLY_FULL_GROUP_BY"), std::string::npos);
    EXPECT_EQ(mode.find("ANSI_QUOTES"), std::string::npos);
    std::string t = CreateTable("Strict", "(C VARCHAR(3))");
    EXPECT_THROW(db->ExecSQL("INSERT INTO " + t + " VALUES ('abcd')"), EMySQLNativeException);
}

// A quoted literal reads back as the text it quotes, plain or not.
TEST_F(DbTest, QuotedTextsReadBackUnchanged) {
    const std::string texts[] = {
        "", "ZTE13588A", "2030-01-15 08:00:00", "it's", "''", "a\\b", "\"dq\"", "linha\nnova\r",
        std::string("nul\0byte", 8), "ctrl\x1a", "São João", "\xc3", "tab\tand ~ ` ;",
    };
    for (const std::string& t : texts) {
        const std::string quoted = db->QuoteString(t);
        Query q(db.get());
        q.Open("SELECT " + quoted + " AS T, LENGTH(" + quoted + ") AS N");
        EXPECT_EQ(q.FieldByName("N").AsInteger(), int(t.size())) << quoted;
        if (t != "\xc3") EXPECT_EQ(q.FieldByName("T").AsString(), t) << quoted;
    }
}

TEST_F(DbTest, ReadAccountMayCreateTemporaryTablesOnly) {
    auto reader = velumar::test::OpenTestDb(true);
    reader->ExecSQL("CREATE TEMPORARY TABLE tmp_leitura (A INT)");
    reader->ExecSQL("INSERT INTO tmp_leitura VALUES (1)");
    EXPECT_THROW(reader->ExecSQL("CREATE TABLE " + velumar::test::UniqueName("No") + " (A INT)"),
                 EMySQLNativeException);
}

TEST_F(DbTest, OneConnectionSharedByThreadsKeepsEachAnswerWithItsQuery) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                const std::string tag = "t" + std::to_string(t) + "-" + std::to_string(i);
                try {
                    Query q(db.get());
                    q.SetSQL("SELECT :Tag AS Tag, CONNECTION_ID() AS C");
                    q.ParamByName("Tag").SetAsString(tag);
                    q.Open();
                    if (q.FieldByName("Tag").AsString() != tag) ++wrong;
                } catch (...) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A capped answer is refused while it arrives: the server stops sending long before the
// last row, the session stays usable inside its transaction, and an answer within the cap
// comes back whole, NULLs and empty texts apart.
TEST_F(DbTest, CappedOpenStopsTheAnswerWhileItArrives) {
    uint64_t lidas = 0;
    db->SetStatementObserver([&](const StatementEvent& e) { lidas = e.Rows; });
    Transaction tr(*db);
    Query q(db.get());
    q.SetSQL("SELECT REPEAT('x', 1000) AS Texto FROM seq_1_to_200000");
    EXPECT_FALSE(q.OpenCapped(50000));
    EXPECT_FALSE(q.Active());
    EXPECT_GT(lidas, 0u);
    EXPECT_LT(lidas, 1000u) << "the rows after the cap were read and kept";

    q.SetSQL("SELECT seq, IF(seq = 2, NULL, IF(seq = 3, '', CONCAT('v', seq))) AS Texto FROM seq_1_to_3");
    ASSERT_TRUE(q.OpenCapped(50000));
    db->SetStatementObserver(nullptr);
    ASSERT_EQ(q.RecordCount(), 3);
    std::string visto;
    for (q.First(); !q.Eof(); q.Next())
        visto += q.Fields(0).AsString() + ":" + (q.Fields(1).IsNull() ? "NULL" : "'" + q.Fields(1).AsString() + "'") + " ";
    EXPECT_EQ(visto, "1:'v1' 2:NULL 3:'' ");
    EXPECT_EQ(CountRows(*db, "seq_1_to_5"), 5);
    tr.Commit();
}

// A capped open that hands its rows over while they arrive answers as OpenCapped does: the
// same rows within the cap (up to it exactly), refusal once a value passes it, in the first
// block or a later one while the server still sends; every failure, the reader's own
// included, leaves the query closed and the session ready inside its transaction.
TEST_F(DbTest, CappedStreamedOpenAnswersAsTheCappedOpen) {
    // 20 000 rows of 201 to 205 bytes (4 MB, more than the sockets hold): the cap is met by
    // the 100th row (first block), the 1000th (fourth block) or the last.
    const std::string sql = "SELECT seq, REPEAT('x', 200) AS Texto FROM seq_1_to_20000";
    const auto bytesTo = [&](int rows) {
        Query q(db.get());
        q.Open("SELECT SUM(LENGTH(seq) + 200) FROM seq_1_to_" + std::to_string(rows));
        return uint64_t(q.Fields(0).AsLargeInt());
    };
    const uint64_t all = bytesTo(20000);
    uint64_t lidas = 0;
    db->SetStatementObserver([&](const StatementEvent& e) { lidas = e.Rows; });
    const struct {
        const char* name;
        uint64_t cap;
        bool whole;
        bool stillSending;  // refused long before the last row
    } cases[] = {
        {"under the cap", all + 1000, true, false},
        {"exactly at the cap", all, true, false},
        {"one byte over in the first block", bytesTo(100) - 1, false, true},
        {"one byte over in a later block", bytesTo(1000) - 1, false, true},
        {"one byte over at the last row", all - 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Transaction tr(*db);
        db->ExecSQL("SET @marca = 1");
        Query capped(db.get());
        capped.SetSQL(sql);
        const bool cappedWhole = capped.OpenCapped(c.cap);
        Query q(db.get());
        q.SetSQL(sql);
        size_t handed = 0;
        bool inOrder = true;
        const bool whole = q.OpenStreamedCapped(c.cap, [&](size_t first, size_t count) {
            inOrder = inOrder && first == handed;
            handed += count;
        });
        EXPECT_EQ(c.whole, whole);
        EXPECT_EQ(cappedWhole, whole);
        EXPECT_TRUE(inOrder);
        EXPECT_EQ(whole, q.Active());
        if (whole) {
            EXPECT_EQ(20000u, handed);
            ASSERT_EQ(capped.RecordCount(), q.RecordCount());
            for (int r = 0; r < q.RecordCount(); r += 97)
                for (int i = 0; i < 2; ++i) ASSERT_EQ(capped.RawValue(r, i), q.RawValue(r, i)) << r;
        } else {
            EXPECT_EQ(0, q.RecordCount());
            EXPECT_LT(handed, 20000u);
        }
        if (c.stillSending) EXPECT_LT(lidas, 15000u) << "the rows after the cap were read";
        // The session goes on in its transaction.
        Query next(db.get());
        next.Open("SELECT @marca AS M");
        EXPECT_EQ(1, next.Fields(0).AsInteger());
        tr.Commit();
    }
    db->SetStatementObserver(nullptr);

    // The server's error and the reader's own, under a cap.
    for (const bool readerFails : {false, true}) {
        SCOPED_TRACE(readerFails ? "the reader raises" : "the server refuses");
        Query q(db.get());
        q.SetSQL(readerFails ? sql : "SELECT * FROM tabela_que_nao_existe");
        EXPECT_THROW(q.OpenStreamedCapped(all, [&](size_t, size_t) {
            if (readerFails) throw Exception("leitor");
        }),
                     Exception);
        EXPECT_FALSE(q.Active());
        Query next(db.get());
        next.Open("SELECT 7 AS Sete");
        EXPECT_EQ(7, next.Fields(0).AsInteger());
    }
}

// Rows kept while they arrive share blocks of memory: rows of every size (empty, NULL, some
// larger than a block) read back exactly as a plain open stores them, row after row.
TEST_F(DbTest, CappedOpenKeepsEveryRowOfAManyRowAnswer) {
    const std::string sql =
        "SELECT seq, IF(seq % 7 = 0, NULL, REPEAT(CHAR(65 + seq % 26), seq % 300)) AS Texto,"
        " IF(seq % 997 = 0, REPEAT('z', 70000 + seq), '') AS Grande, seq * 1.5 AS Valor"
        " FROM seq_1_to_5000";
    Query plain(db.get());
    plain.Open(sql);
    Query capped(db.get());
    capped.SetSQL(sql);
    ASSERT_TRUE(capped.OpenCapped(uint64_t(1) << 30));
    ASSERT_EQ(plain.RecordCount(), capped.RecordCount());
    ASSERT_EQ(5000, capped.RecordCount());
    for (int r = 0; r < plain.RecordCount(); ++r)
        for (int i = 0; i < plain.FieldCount(); ++i) {
            ASSERT_EQ(plain.RawValue(r, i), capped.RawValue(r, i)) << "row " << r << " column " << i;
            capped.SetRecNo(r + 1);
            ASSERT_EQ(plain.RawValue(r, i).data() == nullptr, capped.Fields(i).IsNull()) << "row " << r;
        }
}
