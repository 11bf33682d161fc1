// The transaction guard on the private database: what each way of leaving a level keeps,
// how it nests with the connection's savepoints and AfterCommit, refusals after the end;
// the named checks on real server errors (a real deadlock and lock wait among them); and
// the retry of lock conflicts, bounded and logged.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/LogSink.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

using namespace platform;
using velumar::test::DbTest;

namespace {

std::string Ids(Connection& c, const std::string& table) {
    Query q(&c);
    q.Open("SELECT COALESCE(GROUP_CONCAT(Id ORDER BY Id), '') FROM " + table);
    return q.Fields(0).AsString();
}

// Lines written to the platform log while it lives.
class CapturedLog {
public:
    CapturedLog() {
        SetLogSink([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~CapturedLog() { SetLogSink({}); }
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A server error of that number, raised by the server itself.
void Signal(Connection& c, unsigned errorNumber) {
    c.ExecSQL("SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = " + std::to_string(errorNumber) +
              ", MESSAGE_TEXT = 'sinalizado pelo teste'");
}

}  // namespace

// Each way out of a guard, alone and nested in another: the rows left show which levels
// kept their work.
TEST_F(DbTest, TransactionGuardKeepsOrUndoesItsOwnLevelOnly) {
    struct Case {
        const char* what;
        std::function<void(Connection&, const std::string&)> run;
        std::string rows;
    };
    auto insert = [](Connection& c, const std::string& t, int id) {
        c.ExecSQL("INSERT INTO " + t + " VALUES (" + std::to_string(id) + ")");
    };
    const Case cases[] = {
        {"committed", [&](Connection& c, const std::string& t) {
             Transaction tx(c);
             insert(c, t, 1);
             tx.Commit();
         }, "1"},
        {"left without commit", [&](Connection& c, const std::string& t) {
             Transaction tx(c);
             insert(c, t, 1);
         }, ""},
        {"left by an exception", [&](Connection& c, const std::string& t) {
             try {
                 Transaction tx(c);
                 insert(c, t, 1);
                 throw std::runtime_error("falhou");
             } catch (const std::runtime_error&) {
             }
         }, ""},
        {"rolled back explicitly", [&](Connection& c, const std::string& t) {
             Transaction tx(c);
             insert(c, t, 1);
             tx.Rollback();
         }, ""},
        {"inner left, outer committed", [&](Connection& c, const std::string& t) {
             Transaction outer(c);
             insert(c, t, 1);
             {
                 Transaction inner(c);
                 insert(c, t, 2);
             }
             insert(c, t, 3);
             outer.Commit();
         }, "1,3"},
        {"inner committed, outer left", [&](Connection& c, const std::string& t) {
             Transaction outer(c);
             insert(c, t, 1);
             Transaction inner(c);
             insert(c, t, 2);
             inner.Commit();
         }, ""},
        {"inner failed on a duplicate key, outer goes on", [&](Connection& c, const std::string& t) {
             Transaction outer(c);
             insert(c, t, 1);
             try {
                 Transaction inner(c);
                 insert(c, t, 2);
                 insert(c, t, 1);
                 inner.Commit();
             } catch (const EMySQLNativeException& e) {
                 EXPECT_TRUE(e.IsDuplicateKey()) << e.what();
             }
             insert(c, t, 4);
             outer.Commit();
         }, "1,4"},
        {"guard inside a hand-started transaction", [&](Connection& c, const std::string& t) {
             c.StartTransaction();
             insert(c, t, 1);
             {
                 Transaction inner(c);
                 insert(c, t, 2);
             }
             EXPECT_EQ(c.TransactionDepth(), 1);
             c.Commit();
         }, "1"},
    };
    for (const auto& c : cases) {
        const std::string t = CreateTable("Guarda", "(Id INT PRIMARY KEY) ENGINE=InnoDB");
        c.run(*db, t);
        EXPECT_FALSE(db->InTransaction()) << c.what;
        EXPECT_EQ(Ids(*db, t), c.rows) << c.what;
    }
}

TEST_F(DbTest, TransactionGuardRefusesUseAfterItsEnd) {
    const std::string t = CreateTable("GuardaFim", "(Id INT PRIMARY KEY) ENGINE=InnoDB");
    Transaction outer(*db);
    db->ExecSQL("INSERT INTO " + t + " VALUES (1)");
    {
        Transaction inner(*db);
        inner.Commit();
        EXPECT_FALSE(inner.Active());
        // A second commit must not end the caller's level in its place.
        EXPECT_THROW(inner.Commit(), EDatabaseError);
        EXPECT_THROW(inner.Rollback(), EDatabaseError);
        EXPECT_EQ(db->TransactionDepth(), 1);
    }
    {
        Transaction rolled(*db);
        rolled.Rollback();
        EXPECT_THROW(rolled.Commit(), EDatabaseError);
        EXPECT_EQ(db->TransactionDepth(), 1);
    }
    // An inner level opened by hand and left open: committing past it is refused, and the
    // guard's end undoes both levels.
    db->StartTransaction();
    db->ExecSQL("INSERT INTO " + t + " VALUES (2)");
    EXPECT_THROW(outer.Commit(), EDatabaseError);
    EXPECT_TRUE(outer.Active());
    outer.Rollback();
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Ids(*db, t), "");
}

TEST_F(DbTest, TransactionGuardDropsOrRunsAfterCommitWorkWithItsLevel) {
    std::vector<std::string> ran;
    {
        Transaction outer(*db);
        db->AfterCommit([&] { ran.push_back("externa"); });
        {
            Transaction kept(*db);
            db->AfterCommit([&] { ran.push_back("mantida"); });
            kept.Commit();
        }
        {
            Transaction dropped(*db);
            db->AfterCommit([&] { ran.push_back("desfeita"); });
        }
        EXPECT_TRUE(ran.empty());
        outer.Commit();
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"externa", "mantida"}));
}

// Each check answers true for its own kind of server error only.
TEST_F(DbTest, NamedChecksTellRealServerErrorsApart) {
    const std::string parent = CreateTable("Pai", "(Id INT PRIMARY KEY) ENGINE=InnoDB");
    const std::string child = CreateTable(
        "Filho", "(Id INT PRIMARY KEY, Pai_Id INT, Nome VARCHAR(3) NOT NULL DEFAULT '', FOREIGN KEY (Pai_Id) "
                 "REFERENCES " + parent + " (Id)) ENGINE=InnoDB");
    db->ExecSQL("INSERT INTO " + parent + " VALUES (1)");
    db->ExecSQL("INSERT INTO " + child + " (Id, Pai_Id) VALUES (1, 1)");

    enum Kind { Duplicate, ForeignKey, BadValue, Deadlock, LockWait, Lost };
    auto kindsOf = [](const std::exception& e) {
        std::vector<Kind> k;
        if (IsDuplicateKey(e)) k.push_back(Duplicate);
        if (IsForeignKeyViolation(e)) k.push_back(ForeignKey);
        if (IsBadValue(e)) k.push_back(BadValue);
        if (IsDeadlock(e)) k.push_back(Deadlock);
        if (IsLockWaitTimeout(e)) k.push_back(LockWait);
        if (IsConnectionLost(e)) k.push_back(Lost);
        return k;
    };
    struct Case { const char* what; std::string sql; Kind kind; };
    const Case cases[] = {
        {"same primary key", "INSERT INTO " + parent + " VALUES (1)", Duplicate},
        {"missing parent", "INSERT INTO " + child + " (Id, Pai_Id) VALUES (2, 99)", ForeignKey},
        {"parent with children", "DELETE FROM " + parent, ForeignKey},
        {"text too long", "INSERT INTO " + child + " (Id, Nome) VALUES (3, 'longo demais')", BadValue},
        {"null in a NOT NULL column", "UPDATE " + child + " SET Nome = NULL", BadValue},
        {"number out of range", "INSERT INTO " + parent + " VALUES (99999999999)", BadValue},
    };
    for (const auto& c : cases) {
        try {
            db->ExecSQL(c.sql);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EMySQLNativeException& e) {
            EXPECT_EQ(kindsOf(e), std::vector<Kind>{c.kind}) << c.what << ": " << e.what();
        }
    }
    EXPECT_TRUE(kindsOf(std::runtime_error("outro")).empty());
    EXPECT_TRUE(kindsOf(Exception("Erro de negócio")).empty());

    // A real lock wait: another session holds the row and this one gives up after a second
    // (a connection that sends its statement once).
    auto other = velumar::test::OpenTestDb();
    auto once = velumar::test::OpenTestDb(false, 1);
    other->StartTransaction();
    other->ExecSQL("UPDATE " + parent + " SET Id = 1 WHERE Id = 1");
    once->ExecSQL("SET SESSION innodb_lock_wait_timeout = 1");
    try {
        once->ExecSQL("UPDATE " + parent + " SET Id = 1 WHERE Id = 1");
        ADD_FAILURE() << "lock wait: no error";
    } catch (const EMySQLNativeException& e) {
        EXPECT_EQ(kindsOf(e), std::vector<Kind>{LockWait}) << e.what();
        EXPECT_TRUE(IsLockConflict(e));
    }
    other->Rollback();

    // A real deadlock: each session holds one row and asks for the other's; the server
    // picks one of them as the victim.
    db->ExecSQL("INSERT INTO " + parent + " VALUES (2)");
    db->StartTransaction();
    other->StartTransaction();
    db->ExecSQL("SELECT Id FROM " + parent + " WHERE Id = 1 FOR UPDATE");
    other->ExecSQL("SELECT Id FROM " + parent + " WHERE Id = 2 FOR UPDATE");
    std::vector<Kind> otherKinds;
    bool otherFailed = false;
    std::thread t([&] {
        try {
            other->ExecSQL("SELECT Id FROM " + parent + " WHERE Id = 1 FOR UPDATE");
        } catch (const EMySQLNativeException& e) {
            otherFailed = true;
            otherKinds = kindsOf(e);
        } catch (...) {
        }
    });
    struct Joiner {
        std::thread& t;
        ~Joiner() {
            if (t.joinable()) t.join();
        }
    } joiner{t};
    // Waits until the other session is inside its blocked statement before closing the
    // cycle (a session sees its own user's sessions in the process list).
    auto probe = velumar::test::OpenTestDb();
    for (int i = 0; i < 10000; ++i) {
        Query q(probe.get());
        q.Open("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(other->ThreadId()) +
               " AND COMMAND = 'Query'");
        if (q.Fields(0).AsInteger() > 0) break;
    }
    bool thisFailed = false;
    try {
        db->ExecSQL("SELECT Id FROM " + parent + " WHERE Id = 2 FOR UPDATE");
    } catch (const EMySQLNativeException& e) {
        thisFailed = true;
        EXPECT_EQ(kindsOf(e), std::vector<Kind>{Deadlock}) << e.what();
        db->Rollback();
    }
    if (!thisFailed) db->Rollback();  // lets the other session's statement finish
    t.join();
    other->Rollback();
    if (db->InTransaction()) db->Rollback();
    EXPECT_NE(thisFailed, otherFailed) << "exactly one session is the victim";
    if (otherFailed) {
        EXPECT_EQ(otherKinds, std::vector<Kind>{Deadlock});
    }
}

TEST_F(DbTest, RetryTransactionRunsLockConflictsAgainBoundedAndLogged) {
    struct Case {
        const char* what;
        int failingRounds;        // rounds that end in the error before one succeeds
        unsigned error;           // the server's error number of those rounds
        bool retryDuplicates;     // the caller also retries a duplicate key
        int rounds;               // the bound given
        int expectedCalls;
        bool expectedSuccess;
        size_t expectedLogLines;
    };
    const Case cases[] = {
        {"no conflict", 0, 0, false, 5, 1, true, 0},
        {"two deadlocks, then through", 2, 1213, false, 5, 3, true, 2},
        {"lock waits, then through", 1, 1205, false, 5, 2, true, 1},
        {"deadlocks up to the bound", 9, 1213, false, 3, 3, false, 2},
        {"a duplicate key is not a conflict", 1, 1062, false, 5, 1, false, 0},
        {"unless the caller says so", 1, 1062, true, 5, 2, true, 1},
        {"another server error", 1, 1146, false, 5, 1, false, 0},
    };
    for (const auto& c : cases) {
        const std::string t = CreateTable("Repete", "(Id INT PRIMARY KEY) ENGINE=InnoDB");
        CapturedLog log;
        int calls = 0;
        bool success = false;
        std::function<bool(const std::exception&)> also;
        if (c.retryDuplicates) also = [](const std::exception& e) { return IsDuplicateKey(e); };
        try {
            const int r = RetryTransaction(
                *db, "Teste de repetição",
                [&](Connection& conn) {
                    ++calls;
                    conn.ExecSQL("INSERT INTO " + t + " VALUES (" + std::to_string(calls) + ")");
                    if (calls <= c.failingRounds) Signal(conn, c.error);
                    return calls * 10;
                },
                c.rounds, also);
            success = true;
            EXPECT_EQ(r, calls * 10) << c.what;
        } catch (const EMySQLNativeException& e) {
            EXPECT_EQ(e.ErrorCode(), c.error) << c.what;
        }
        EXPECT_EQ(calls, c.expectedCalls) << c.what;
        EXPECT_EQ(success, c.expectedSuccess) << c.what;
        EXPECT_FALSE(db->InTransaction()) << c.what;
        // Only the round that got through left its row: the others were rolled back.
        EXPECT_EQ(Ids(*db, t), success ? std::to_string(calls) : std::string()) << c.what;
        const auto lines = log.Lines();
        EXPECT_EQ(lines.size(), c.expectedLogLines) << c.what;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].rfind("Teste de repetição: conflito de bloqueio no banco, nova tentativa " +
                                         std::to_string(i + 2) + " de " + std::to_string(c.rounds),
                                     0),
                      0u)
                << lines[i];
    }
}

// Work that ends its transaction itself (a print that commits inside) is run again on a
// lost conflict only; whatever else fails, and the last conflict, reach the caller as they are.
TEST(RetryOnLockConflict, RunsOnlyLostConflictsAgainWithinTheBound) {
    struct Case {
        const char* what;
        std::vector<unsigned> errors;  // the failures of the first rounds, in order
        int rounds;
        int expectedCalls;
        unsigned expectedError;        // 0: the work got through
    };
    const Case cases[] = {
        {"through at once", {}, 5, 1, 0},
        {"deadlock then lock wait, then through", {1213, 1205}, 5, 3, 0},
        // InnoDB's deadlock on a table's auto-increment lock reads as a failed counter.
        {"auto-increment lock deadlock, then through", {1467}, 5, 2, 0},
        {"conflicts past the bound", {1213, 1213, 1213, 1213}, 3, 3, 1213},
        {"a conflict, then another error", {1213, 1146}, 5, 2, 1146},
        {"a duplicate key is the caller's", {1062}, 5, 1, 1062},
    };
    for (const auto& c : cases) {
        CapturedLog log;
        int calls = 0;
        unsigned error = 0;
        try {
            const std::string r = RetryOnLockConflict(
                "Impressão de teste",
                [&] {
                    ++calls;
                    if (size_t(calls) <= c.errors.size())
                        throw EMySQLNativeException("falha " + std::to_string(calls), c.errors[calls - 1]);
                    return std::string("feito");
                },
                c.rounds);
            EXPECT_EQ(r, "feito") << c.what;
        } catch (const EMySQLNativeException& e) {
            error = e.ErrorCode();
        }
        EXPECT_EQ(calls, c.expectedCalls) << c.what;
        EXPECT_EQ(error, c.expectedError) << c.what;
        // Each round run again was logged once.
        EXPECT_EQ(log.Lines().size(), size_t(calls - 1)) << c.what;
    }
}

TEST_F(DbTest, RetryTransactionRefusesToRunInsideTheCallersTransaction) {
    int calls = 0;
    db->StartTransaction();
    EXPECT_THROW(RetryTransaction(*db, "Dentro", [&](Connection&) { ++calls; }), EDatabaseError);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(db->TransactionDepth(), 1);
    db->Rollback();
    // A procedure's work: nothing to return.
    RetryTransaction(*db, "Fora", [&](Connection&) { ++calls; });
    EXPECT_EQ(calls, 1);
}

// A connection that says so sends a statement again when it lost a lock conflict outside a
// transaction (the database undid that statement alone), and only then: inside a
// transaction the conflict undid the caller's work too, and a routine's statements commit
// one by one.
TEST_F(DbTest, LostLockOutsideATransactionIsSentAgainOnlyWhereThatIsSafe) {
    const std::string t = CreateTable("Vez", "(Id INT PRIMARY KEY, N INT NOT NULL) ENGINE=InnoDB");
    const std::string proc = velumar::test::UniqueName("ProcVez");
    db->ExecSQL("INSERT INTO " + t + " VALUES (1, 0)");
    db->ExecSQL("CREATE PROCEDURE " + proc + "() UPDATE " + t + " SET N = N + 1 WHERE Id = 1");
    struct Removida {
        Connection& db;
        std::string proc;
        ~Removida() {
            try {
                db.ExecSQL("DROP PROCEDURE IF EXISTS " + proc);
            } catch (...) {
            }
        }
    } removida{*db, proc};

    struct Case {
        const char* what;
        unsigned rounds;
        bool inTransaction;
        bool call;
        bool lands;
    };
    const Case cases[] = {
        {"sent again until the holder lets go", 5, false, false, true},
        {"a connection that sends once", 1, false, false, false},
        {"inside a transaction", 5, true, false, false},
        {"a routine's call", 5, false, true, false},
    };
    auto holder = velumar::test::OpenTestDb();
    for (const Case& c : cases) {
        auto conn = velumar::test::OpenTestDb(false, c.rounds);
        conn->ExecSQL("SET SESSION innodb_lock_wait_timeout = 1");
        holder->StartTransaction();
        holder->ExecSQL("UPDATE " + t + " SET N = N WHERE Id = 1");
        // The holder lets go after the first wait has run out, before the second has.
        std::thread letGo([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            holder->Rollback();
        });
        struct Joiner {
            std::thread& t;
            ~Joiner() {
                if (t.joinable()) t.join();
            }
        } joiner{letGo};
        const std::string before = [&] {
            Query q(db.get());
            q.Open("SELECT N FROM " + t + " WHERE Id = 1");
            return q.Fields(0).AsString();
        }();
        bool landed = true;
        try {
            if (c.inTransaction) conn->StartTransaction();
            conn->ExecSQL(c.call ? "CALL " + proc + "()" : "UPDATE " + t + " SET N = N + 1 WHERE Id = 1");
            if (c.inTransaction) conn->Commit();
        } catch (const EMySQLNativeException& e) {
            landed = false;
            EXPECT_TRUE(IsLockWaitTimeout(e)) << c.what << ": " << e.what();
            if (conn->InTransaction()) conn->Rollback();
        }
        letGo.join();
        EXPECT_EQ(landed, c.lands) << c.what;
        Query q(db.get());
        q.Open("SELECT N FROM " + t + " WHERE Id = 1");
        EXPECT_EQ(q.Fields(0).AsInteger(), std::stoll(before) + (c.lands ? 1 : 0)) << c.what;
    }
}
