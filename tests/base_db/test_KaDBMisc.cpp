// TKaDBMisc on the private database: the statements of form T, the answers for no row
// and for NULL, the missing-connection error, and the catalogue and filter checks of
// pieces that come from a client (secret columns, other schemas, secret parameters).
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

// A client's pieces are judged on the catalogue's names: a column whose name holds a
// secret word is refused however the client spells it (the collation folds the long s
// to s), in the field, the filter or a sub-select, and tables outside the application's
// schemas are refused whether the client writes them or a sub-select reaches them.
TEST_F(KaDBMiscTest, ClientPiecesNeverReachSecretColumnsOrOtherSchemas) {
    const std::string t = CreateTable("Segredo", "(Id INT PRIMARY KEY, Nome VARCHAR(20), SenhaWeb VARCHAR(20),"
                                                 " ApiToken VARCHAR(20), ChavePix VARCHAR(20), HashArquivo VARCHAR(20),"
                                                 " ClientSecret VARCHAR(20), password VARCHAR(20))");
    db->ExecSQL("INSERT INTO " + t + " VALUES (1, 'Ana', 's1', 't1', 'c1', 'h1', 'x1', 'p1')");
    misc.CheckClientPieces = true;
    const std::string campo = "Campo não permitido: ";
    const std::string citado = "Filtro recusado: o filtro cita um campo não permitido.";
    struct Case { std::string field, table, filter, message; };
    const Case cases[] = {
        {"SenhaWeb", t, "", campo + "SenhaWeb"},
        {"ſenhaWeb", t, "", campo + "ſenhaWeb"},
        {"`APITOKEN`", t, "Id = 1", campo + "`APITOKEN`"},
        {"chavepix", t, "", campo + "chavepix"},
        {"HashArquivo", t, "", campo + "HashArquivo"},
        {"ClientSecret", t, "", campo + "ClientSecret"},
        {"PASSWORD", t, "", campo + "PASSWORD"},
        {"Nome", t, "ſenhaWeb = 's1'", citado},
        {"Nome", t, "`ApiToken` LIKE 't%'", citado},
        {"Nome", t, "LEFT(HashArquivo, 1) = 'h'", citado},
        {"Nome", t, "Id IN (SELECT Id FROM " + t + " WHERE ClientSecret = 'x1')", citado},
        {"Nome", t, "Id IN (SELECT ID FROM information_schema.PROCESSLIST)",
         "Filtro recusado: tabela não permitida na sub-seleção: information_schema.PROCESSLIST"},
        {"Nome", t, "Id IN (SELECT Id FROM TabelaQueNaoExiste)",
         "Filtro recusado: tabela não permitida na sub-seleção: TabelaQueNaoExiste"},
        {"INFO", "information_schema.PROCESSLIST", "", "Tabela não permitida: information_schema.PROCESSLIST"},
        {"TABLE_NAME", "`information_schema`.`TABLES`", "", "Tabela não permitida: `information_schema`.`TABLES`"},
        {"User", "mysql.user", "", "Tabela não permitida: mysql.user"},
        {"THREAD_ID", "performance_schema.threads", "", "Tabela não permitida: performance_schema.threads"},
        {"sys_version", "sys.version", "", "Tabela não permitida: sys.version"},
        {"Nome", "VRK." + t + ".x", "", "Nome de tabela inválido: VRK." + t + ".x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + " | " + c.table + " | " + c.filter);
        try {
            misc.AsString(c.field, c.table, c.filter);
            ADD_FAILURE() << "answered";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // The same table answers what holds no secret, sub-selects of the application's
    // tables included.
    EXPECT_EQ(misc.AsString("Nome", t, "Id IN (SELECT Id FROM VRK." + t + " WHERE Nome = 'Ana')"), "Ana");
    EXPECT_EQ(misc.AsInteger("Id", t, "Nome IN (SELECT Nome FROM " + table + " WHERE Id = 1)"), 1);
}

// Parametro keeps some secrets in Valor. A client's question never sees those rows,
// whatever its filter says about Nome or Valor, and still sees the others.
TEST_F(KaDBMiscTest, SecretParametersAreNotThereForAClient) {
    const std::string tag = velumar::test::UniqueName("Par");
    struct Remove {
        Connection& db;
        std::string tag;
        ~Remove() {
            try {
                db.ExecSQL("DELETE FROM VRK.Parametro WHERE Nome LIKE '" + tag + "%'");
            } catch (...) {
            }
        }
    } remove{*db, tag};
    db->ExecSQL("INSERT INTO VRK.Parametro (Nome, Valor) VALUES ('" + tag + "Password', 'segredo-1'), ('" + tag +
                "Aviso', 'visivel'), ('" + tag + "TokenApi', 'segredo-2'), ('" + tag + "ChaveHash', 'segredo-3')");
    // The password's lifetime is a number of days that the login screens read.
    db->ExecSQL("INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('TempoVencSenha', '90')");
    misc.CheckClientPieces = true;
    struct Case { std::string field, filter, answer; };
    const Case cases[] = {
        {"Valor", "Nome LIKE '" + tag + "%'", "visivel"},
        {"Valor", "Nome LIKE '" + tag + "Pas_word'", ""},
        {"Valor", "Nome = CONCAT('" + tag + "', 'Pass', 'word')", ""},
        {"Valor", "Valor = 'segredo-1' OR Nome = '" + tag + "Aviso'", "visivel"},
        {"Nome", "Valor LIKE 'segredo-%'", ""},
        {"Nome", "Id IN (SELECT Id FROM Parametro WHERE Valor = 'segredo-2')", ""},
        {"Valor", "Parametro.Nome = '" + tag + "Aviso'", "visivel"},
    };
    for (const std::string& tabela : {std::string("Parametro"), std::string("vrk.PARAMETRO")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(tabela + " | " + c.field + " | " + c.filter);
            EXPECT_EQ(misc.AsString(c.field, tabela, c.filter), c.answer);
        }
    }
    EXPECT_EQ(misc.Count("", "Parametro", "Nome LIKE '" + tag + "%'"), 1);
    EXPECT_FALSE(misc.Exists("Parametro", "Valor = 'segredo-3'"));
    EXPECT_TRUE(misc.Exists("Parametro", "Nome = 'TempoVencSenha'"));
    // A sub-select of Parametro from another table reads the same rows.
    EXPECT_FALSE(misc.Exists(table, "Id IN (SELECT 1 FROM Parametro WHERE Valor = 'segredo-1')"));
    EXPECT_TRUE(misc.Exists(table, "Id IN (SELECT 1 FROM VRK.Parametro WHERE Valor = 'visivel')"));
}

// The catalogue's answers may be kept a while; a table changed meanwhile fails closed:
// a column renamed to a secret name is neither read by its old name nor by its new one.
TEST_F(KaDBMiscTest, AKeptCatalogueAnswerFailsClosed) {
    const std::string t = CreateTable("Renomeada", "(Id INT PRIMARY KEY, Apelido VARCHAR(20))");
    db->ExecSQL("INSERT INTO " + t + " VALUES (1, 'segredo-futuro')");
    misc.CheckClientPieces = true;
    EXPECT_EQ(misc.AsString("Apelido", t, "Id = 1"), "segredo-futuro");
    db->ExecSQL("ALTER TABLE " + t + " RENAME COLUMN Apelido TO SenhaApelido");
    EXPECT_THROW(misc.AsString("Apelido", t, "Id = 1"), EMySQLNativeException);
    EXPECT_THROW(misc.AsString("Id", t, "Apelido <> ''"), EMySQLNativeException);
    try {
        misc.AsString("SenhaApelido", t, "Id = 1");
        ADD_FAILURE() << "answered";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Campo não permitido: SenhaApelido");
    }
}

// Lengths are judged first: a megabyte of filter or name is refused with a clear text
// (which does not repeat it whole) and the component answers the next question.
TEST_F(KaDBMiscTest, HugeClientPiecesAreRefusedByTheirLength) {
    misc.CheckClientPieces = true;
    const std::string mega(1 << 20, 'x');
    struct Case { std::string field, table, filter, message; };
    const Case cases[] = {
        {"Nome", table, "Nome = '" + mega + "'", "Filtro recusado: o filtro passa de 8000 caracteres."},
        {"Nome", table, std::string(1 << 20, '('), "Filtro recusado: o filtro passa de 8000 caracteres."},
        {mega, table, "", "Campo não permitido: " + mega.substr(0, 64) + "..."},
        {"Nome", mega, "", "Nome de tabela inválido: " + mega.substr(0, 64) + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            misc.AsString(c.field, c.table, c.filter);
            ADD_FAILURE() << "answered";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    EXPECT_EQ(misc.AsString("Nome", table, "Id = 2"), "Bia");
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
