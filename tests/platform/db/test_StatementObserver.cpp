// The statement observer on the private database: what it hears of a parameterised
// query, a plain statement, a failed one and the transaction statements, and that it
// neither changes nor breaks the statements it watches.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

using namespace platform;
using velumar::test::DbTest;

namespace {

// An event copied out of the observer's call (its views end with the call).
struct Heard {
    std::string sql, templ, initiator;
    std::vector<std::pair<std::string, std::string>> params;
    uint64_t rows = 0, affected = 0;
    bool failed = false;
    bool timed = false;
};

}  // namespace

// Runs a fixed series of statements under a recording observer and compares the events one by one
// with a table, then swaps in an observer that throws, and at last removes it. The lambdas hold
// the local vector by reference, so none of them may be called once the test body has ended.
TEST_F(DbTest, StatementObserverHearsEachStatementWithItsValuesAndOutcome) {
    const std::string t = CreateTable("Ouvido", "(Id INT PRIMARY KEY, Nome VARCHAR(20)) ENGINE=InnoDB");
    std::vector<Heard> heard;
    db->SetStatementObserver([&](const StatementEvent& e) {
        Heard h;
        h.sql = e.Sql;
        h.templ = e.Template;
        h.initiator = e.Initiator;
        for (const BoundValue& b : e.Params) h.params.emplace_back(b.Name, b.Value->AsString());
        h.rows = e.Rows;
        h.affected = e.AffectedRows;
        h.failed = e.Failed;
        // Durations differ from run to run, so only the fact that some time was measured is kept.
        h.timed = e.DatabaseTime.count() > 0;
        heard.push_back(std::move(h));
    });
    ASSERT_TRUE(db->HasStatementObserver());

    Query ins(db.get());
    ins.SetSQL("INSERT INTO " + t + " VALUES (:Id, :Nome)");
    ins.ParamByName("Id").SetAsInteger(7);
    // The apostrophe tells the two forms apart: the sent SQL must show it doubled, 'd''Ávila',
    // while the parameter list keeps the plain value.
    ins.ParamByName("Nome").SetAsString("d'Ávila");
    ins.ExecSQL();
    Query sel(db.get());
    sel.SetSQL("SELECT Nome FROM " + t + " WHERE Id >= :Min");
    sel.ParamByName("Min").SetAsInteger(1);
    sel.Open();
    db->ExecSQL("UPDATE " + t + " SET Nome = 'x'");
    // Id 7 is already taken, so the server refuses the row. The exception must still reach the
    // caller, and the observer must hear the statement as failed with 0 rows affected.
    EXPECT_THROW(db->ExecSQL("INSERT INTO " + t + " VALUES (7, 'y')"), EMySQLNativeException);
    {
        Transaction outer(*db);
        // The second level opens a savepoint instead of a new transaction, so its Commit is heard
        // as RELEASE SAVEPOINT and only the outer one as COMMIT.
        Transaction inner(*db);
        inner.Commit();
        outer.Commit();
    }

    struct Expected {
        std::string sql, templ, initiator;
        std::vector<std::pair<std::string, std::string>> params;
        uint64_t rows, affected;
        bool failed;
    };
    // Entries stand in the order the statements ran. Statements sent straight through the
    // connection have an empty template and no parameters.
    const std::vector<Expected> expected = {
        {"INSERT INTO " + t + " VALUES (7, 'd''Ávila')", "INSERT INTO " + t + " VALUES (:Id, :Nome)", "Query",
         {{"Id", "7"}, {"Nome", "d'Ávila"}}, 0, 1, false},
        {"SELECT Nome FROM " + t + " WHERE Id >= 1", "SELECT Nome FROM " + t + " WHERE Id >= :Min", "Query",
         {{"Min", "1"}}, 1, 0, false},
        {"UPDATE " + t + " SET Nome = 'x'", "", "Connection", {}, 0, 1, false},
        {"INSERT INTO " + t + " VALUES (7, 'y')", "", "Connection", {}, 0, 0, true},
        {"START TRANSACTION", "", "Connection", {}, 0, 0, false},
        {"SAVEPOINT VELUMAR_SP1", "", "Connection", {}, 0, 0, false},
        {"RELEASE SAVEPOINT VELUMAR_SP1", "", "Connection", {}, 0, 0, false},
        {"COMMIT", "", "Connection", {}, 0, 0, false},
    };
    // Stops the test on a mismatch, since the loop indexes both vectors by the same position.
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].sql);
        EXPECT_EQ(heard[i].sql, expected[i].sql);
        EXPECT_EQ(heard[i].templ, expected[i].templ);
        EXPECT_EQ(heard[i].initiator, expected[i].initiator);
        EXPECT_EQ(heard[i].params, expected[i].params);
        EXPECT_EQ(heard[i].rows, expected[i].rows);
        EXPECT_EQ(heard[i].affected, expected[i].affected);
        EXPECT_EQ(heard[i].failed, expected[i].failed);
        EXPECT_TRUE(heard[i].timed);
    }

    // The rows a query keeps are counted; an observer that fails changes nothing.
    db->SetStatementObserver([&](const StatementEvent& e) {
        // Recorded before the throw, or the event would be lost. The fields left out keep their
        // defaults.
        heard.push_back({std::string(e.Sql), {}, {}, {}, e.Rows});
        throw std::runtime_error("observador com defeito");
    });
    Query again(db.get());
    again.Open("SELECT Id, Nome FROM " + t);
    EXPECT_EQ(again.FieldByName("Nome").AsString(), "x");
    // One row, because the failed insert left only Id 7 in the table.
    EXPECT_EQ(heard.back().rows, 1u);

    // An empty function takes the observer away, so the DELETE below must add no event.
    db->SetStatementObserver({});
    EXPECT_FALSE(db->HasStatementObserver());
    const size_t before = heard.size();
    db->ExecSQL("DELETE FROM " + t);
    EXPECT_EQ(heard.size(), before);
}
