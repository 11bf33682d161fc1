// TKaDBMisc on the private database: the statements of form T, the answers for no row
// and for NULL, the missing-connection error, and the catalogue and filter checks of
// pieces that come from a client.
#include <gtest/gtest.h>

#include "base/KaDBMisc.h"
#include "base/KaDBClient.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

using namespace platform;
using velumar::test::DbTest;

namespace {

class KaDBMiscTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        table = CreateTable("Misc", "(Id INT AUTO_INCREMENT PRIMARY KEY, Nome VARCHAR(20), Valor DECIMAL(10,2),"
                                    " Grande BIGINT, Quando DATETIME)");
        db->ExecSQL("INSERT INTO " + table + " (Nome, Valor, Grande, Quando) VALUES"
                    " ('Ana', 10.50, 5000000000, '2024-03-01 10:30:00'),"
                    " ('Bia', 2.25, NULL, '2024-03-02 08:00:00'),"
                    " ('O''Neil', NULL, 7, NULL)");
        misc.SetConnection(db.get());
    }
    std::string table;
    TKaDBMisc misc;
};

}  // namespace

TEST_F(KaDBMiscTest, FormTStatementsAndAggregates) {
    EXPECT_EQ(misc.FormT("Nome", table, "Id = 2"), "SELECT Nome FROM " + table + " WHERE Id = 2");
    EXPECT_EQ(misc.FormT("CURRENT_DATE", "", "Id = 2"), "SELECT CURRENT_DATE");  // a filter without a table is ignored
    EXPECT_EQ(misc.Count("", table, ""), 3);
    EXPECT_EQ(misc.Count(table, "Valor IS NOT NULL"), 2);
    EXPECT_EQ(misc.Count("Valor", table, ""), 2);
    EXPECT_EQ(misc.SumAsCurrency("Valor", table, ""), Currency::FromRaw(127500));
    EXPECT_EQ(misc.SumAsCurrency("Valor", table, "Id > 100"), Currency());  // SUM over nothing is NULL
    EXPECT_EQ(misc.MaxAsString("Nome", table, ""), "O'Neil");
    EXPECT_EQ(misc.MinAsDateTime("Quando", table, ""), EncodeDateTime(2024, 3, 1, 10, 30, 0));
    EXPECT_EQ(misc.MaxAsDate("Quando", table, ""), EncodeDate(2024, 3, 2));
    EXPECT_EQ(misc.MinAsTime("Quando", table, ""), EncodeTime(10, 30, 0));
    EXPECT_DOUBLE_EQ(misc.AvgAsFloat("Valor", table, ""), 6.375);
    EXPECT_EQ(misc.AsInt64("Grande", table, "Id = 1"), 5000000000LL);  // a 64-bit column read whole
    EXPECT_TRUE(misc.Exists(table, "Nome = 'Bia'"));
    EXPECT_FALSE(misc.Exists(table, "Nome = 'Zé'"));
    EXPECT_TRUE(misc.Exists("SELECT 1 FROM " + table + " WHERE Id = 3"));
    EXPECT_TRUE(misc.ExistsFmt("SELECT 1 FROM " + table + " WHERE Id = %d", {3}));
    EXPECT_EQ(misc.AsString("SELECT Nome FROM " + table + " WHERE Id = %d", {1}), "Ana");
}

TEST_F(KaDBMiscTest, NoRowAndNullAnswers) {
    const std::string none = "Id = 99";
    EXPECT_EQ(misc.AsInteger("Id", table, none), 0);
    EXPECT_EQ(misc.AsString("Nome", table, none), "");
    EXPECT_EQ(misc.AsDateTime("Quando", table, none), TDateTime());
    EXPECT_FALSE(misc.AsBoolean("Id", table, none));
    EXPECT_TRUE(misc.IsNull("Id", table, none));
    EXPECT_TRUE(misc.IsNull("Valor", table, "Id = 3"));
    EXPECT_FALSE(misc.IsNull("Valor", table, "Id = 1"));
    EXPECT_EQ(misc.AsCurrency("Valor", table, "Id = 3"), Currency());
}

TEST_F(KaDBMiscTest, ServerValuesAndLastInsertId) {
    EXPECT_EQ(misc.UserName(), "velumar");
    EXPECT_EQ(misc.Date(), DateOf(misc.DateTime()));
    EXPECT_LT(misc.Time().Value, 1.0);
    EXPECT_EQ(misc.LastInsertId(), 1);  // the first id of this connection's multi-row insert
    EXPECT_EQ(misc.Execute("UPDATE " + table + " SET Nome = Nome WHERE Id <= %d", {2}), 2);
}

TEST_F(KaDBMiscTest, WithoutConnectionEveryMethodRefusesBeforeRunning) {
    TKaDBMisc unset;
    try {
        unset.AsInteger("SELECT 1");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Propriedade não configurada: Connection");
    }
    EXPECT_THROW(unset.Execute("DO 1"), Exception);
    EXPECT_THROW(unset.Exists("T", ""), Exception);
    EXPECT_THROW(unset.DateTime(), Exception);
}

TEST_F(KaDBMiscTest, DatabaseErrorsReachTheCallerAndTheQueryIsClosed) {
    EXPECT_THROW(misc.AsInteger("Inexistente", table, ""), EMySQLNativeException);
    EXPECT_EQ(misc.AsInteger("COUNT(*)", table, ""), 3);  // usable again afterwards
}

TEST_F(KaDBMiscTest, ClientPiecesAreCheckedAgainstTheCatalogue) {
    misc.CheckClientPieces = true;
    EXPECT_EQ(misc.AsString("nome", table, "Id = 1"), "Ana");
    EXPECT_EQ(misc.AsString("Nome", "VRK." + table, "Nome LIKE 'O''N%'"), "O'Neil");
    EXPECT_TRUE(misc.Exists(table, "Valor > 10"));
    EXPECT_EQ(misc.Count("", table, ""), 3);
    struct Bad { const char* field; std::string table; std::string filter; };
    const Bad bad[] = {
        {"Nome", "TabelaQueNaoExiste", ""},
        {"Nome", table + " UNION SELECT 1", ""},
        {"Nome", "mysql.user", ""},                          // exists, but not for this account
        {"Senha", table, ""},                                // column not in the table
        {"Nome FROM mysql.user --", table, ""},
        {"Nome", table, "1 = 1; DROP TABLE " + table},
        {"Nome", table, "Nome = (SELECT User FROM mysql.user LIMIT 1)"},
        {"Nome", "", ""},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(std::string(b.field) + " | " + b.table + " | " + b.filter);
        EXPECT_THROW(misc.AsString(b.field, b.table, b.filter), Exception);
    }
    EXPECT_EQ(misc.Count("", table, ""), 3);  // nothing was dropped
}

TEST_F(KaDBMiscTest, ClientDataSetTakesAQuerysStructureAndRows) {
    Query q(db.get());
    for (const char* where : {"Id > 100", "Id <= 2"}) {
        SCOPED_TRACE(where);
        q.Open("SELECT Id, Nome, Valor, Quando FROM " + table + " WHERE " + std::string(where) + " ORDER BY Id");
        TKaClientDataSet cds;
        cds.LoadFromDataSet(q);
        ASSERT_EQ(cds.FieldCount(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(cds.Fields(i).Name(), q.Fields(i).Name());
            EXPECT_EQ(cds.Fields(i).DataType(), q.Fields(i).DataType());
            EXPECT_EQ(cds.Fields(i).Size(), q.Fields(i).Size());
        }
        EXPECT_EQ(cds.RecordCount(), q.RecordCount());
        if (!cds.IsEmpty()) {
            EXPECT_EQ(cds.RecNo(), 1);
            cds.Last();
            EXPECT_EQ(cds.FieldByName("Nome").AsString(), "Bia");
            EXPECT_EQ(cds.FieldByName("Valor").AsCurrency(), Currency::FromRaw(22500));
        }
    }
}
