// Reference reads held by the process, on the private database: a marked read is sent once
// and answered from memory after; a write this process sends to the table, in any form and
// on any connection, drops it at once (and again when its transaction commits, so a read
// made meanwhile by another thread is not kept); a change made by another client is seen
// once the answer is older than the age limit; with no age limit nothing is kept.
#include <gtest/gtest.h>
#include <mysql.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/ReferenceCache.h"
#include "support/TestDb.h"

using namespace platform;
using velumar::test::DbTest;

namespace {

class ReferenceCacheTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        referencia::SetMaxAge(std::chrono::seconds(60));
        db->SetStatementObserver([this](const StatementEvent& e) { sent.emplace_back(e.Sql); });
        tabela = CreateTable("Referencia", "(Id INT PRIMARY KEY, Nome VARCHAR(20))");
        db->ExecSQL("INSERT INTO " + tabela + " VALUES (1, 'um')");
    }
    void TearDown() override {
        referencia::SetMaxAge(std::chrono::milliseconds(0));
        DbTest::TearDown();
    }
    // The name of row 1, as a reference read of the table on `c`.
    std::string Nome(Connection& c) {
        Query q(&c);
        q.SetSQL("SELECT Nome FROM " + tabela + " WHERE Id = :Id");
        q.SetReferencia({tabela});
        q.ParamByName("Id").SetAsInteger(1);
        q.Open();
        return q.Eof() ? "" : q.Fields(0).AsString();
    }
    size_t Lidas() const {
        size_t n = 0;
        for (const std::string& s : sent) n += s.rfind("SELECT Nome FROM", 0) == 0;
        return n;
    }
    // Runs `sql` on a client of its own, outside this process's connections.
    void DeFora(const std::string& sql) {
        const ConnectionParams p = velumar::test::TestDbParams();
        MYSQL* m = mysql_init(nullptr);
        ASSERT_TRUE(mysql_real_connect(m, p.Server.c_str(), p.UserName.c_str(), p.Password.c_str(), p.Database.c_str(),
                                       p.Port, nullptr, 0))
            << mysql_error(m);
        EXPECT_EQ(mysql_query(m, sql.c_str()), 0) << mysql_error(m);
        mysql_close(m);
    }
    std::string tabela;
    std::vector<std::string> sent;
};

}  // namespace

TEST_F(ReferenceCacheTest, ReadOnceUntilThisProcessWritesTheTable) {
    // However this process writes the table, the next read is sent again and sees it.
    struct Caso {
        const char* nome;
        std::string escrita;
        const char* depois;
    };
    const std::string sem = tabela.substr(tabela.find('.') + 1);
    const std::vector<Caso> casos = {
        {"update", "UPDATE " + tabela + " SET Nome = 'dois' WHERE Id = 1", "dois"},
        {"sem esquema, entre crases", "UPDATE `" + sem + "` SET Nome = 'três' WHERE Id = 1", "três"},
        {"delete", "DELETE FROM " + tabela + " WHERE Id = 1", ""},
        {"insert", "INSERT INTO " + tabela + " VALUES (1, 'quatro')", "quatro"},
        {"replace, em minúsculas", "replace into " + tabela + " values (1, 'cinco')", "cinco"},
    };
    EXPECT_EQ(Nome(*db), "um");
    EXPECT_EQ(Nome(*db), "um");
    EXPECT_EQ(Lidas(), 1u);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const size_t antes = Lidas();
        auto outra = velumar::test::OpenTestDb();  // any connection of the process
        outra->ExecSQL(c.escrita);
        EXPECT_EQ(Nome(*db), c.depois);
        EXPECT_EQ(Nome(*db), c.depois);
        EXPECT_EQ(Lidas(), antes + 1);
    }
    // A write to another table keeps what was read.
    const std::string outraTabela = CreateTable("ReferenciaOutra", "(Id INT PRIMARY KEY)");
    db->ExecSQL("INSERT INTO " + outraTabela + " VALUES (1)");
    const size_t antes = Lidas();
    EXPECT_EQ(Nome(*db), "cinco");
    EXPECT_EQ(Lidas(), antes);
}

TEST_F(ReferenceCacheTest, ReadWhileAnotherThreadsWriteIsOpenIsNotKept) {
    EXPECT_EQ(Nome(*db), "um");
    auto escritor = velumar::test::OpenTestDb();
    escritor->StartTransaction();
    escritor->ExecSQL("UPDATE " + tabela + " SET Nome = 'dois' WHERE Id = 1");
    // Another thread reads the committed row meanwhile: the old name, which must not stay.
    std::string lido;
    std::thread([&] {
        auto leitor = velumar::test::OpenTestDb();
        lido = Nome(*leitor);
    }).join();
    EXPECT_EQ(lido, "um");
    escritor->Commit();
    EXPECT_EQ(Nome(*db), "dois");
}

TEST_F(ReferenceCacheTest, ChangeMadeElsewhereIsSeenAfterTheAgeLimit) {
    referencia::SetMaxAge(std::chrono::milliseconds(300));
    EXPECT_EQ(Nome(*db), "um");
    DeFora("UPDATE " + tabela + " SET Nome = 'dois' WHERE Id = 1");
    EXPECT_EQ(Nome(*db), "um");  // held: this process did not write it
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(Nome(*db), "dois");
}

TEST_F(ReferenceCacheTest, NothingIsKeptWithoutAnAgeLimitOrAMark) {
    referencia::SetMaxAge(std::chrono::milliseconds(0));
    EXPECT_EQ(Nome(*db), "um");
    EXPECT_EQ(Nome(*db), "um");
    EXPECT_EQ(Lidas(), 2u);
    // Setting a query's text again unmarks it.
    referencia::SetMaxAge(std::chrono::seconds(60));
    Query q(db.get());
    q.SetSQL("SELECT Nome FROM " + tabela);
    q.SetReferencia({tabela});
    q.SetSQL("SELECT Nome FROM " + tabela + " WHERE Id > 0");
    for (int i = 0; i < 2; ++i) q.Open();
    size_t n = 0;
    for (const std::string& s : sent) n += s.find("WHERE Id > 0") != std::string::npos;
    EXPECT_EQ(n, 2u);
}
