// TestDb: the database coordinates of the private MariaDB that scripts/test starts,
// read from VELUMAR_TEST_DB_* (print them with `eval "$(scripts/db env)"`). A test that
// needs the database and finds the variables missing fails loudly instead of skipping,
// so a run without the database can never pass as green. Header only: any test program
// that includes it links nothing more than the database layer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace velumar::test {

inline std::string RequireEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) {
        ADD_FAILURE() << name << " não definida: rode os testes por scripts/test ou faça "
                      << "eval \"$(scripts/db env)\" com o banco privado iniciado (scripts/db start)";
        throw std::runtime_error(std::string("variável ausente: ") + name);
    }
    return v;
}

// Write account (creates tables) or the read account.
inline platform::ConnectionParams TestDbParams(bool readAccount = false) {
    platform::ConnectionParams p;
    p.Server = RequireEnv("VELUMAR_TEST_DB_HOST");
    p.Port = unsigned(std::stoul(RequireEnv("VELUMAR_TEST_DB_PORT")));
    p.Database = RequireEnv("VELUMAR_TEST_DB_DATABASE");
    p.UserName = RequireEnv(readAccount ? "VELUMAR_TEST_DB_READ_USER" : "VELUMAR_TEST_DB_USER");
    p.Password = RequireEnv(readAccount ? "VELUMAR_TEST_DB_READ_PASSWORD" : "VELUMAR_TEST_DB_PASSWORD");
    return p;
}

// An open connection of the write account.
inline std::unique_ptr<platform::Connection> OpenTestDb(bool readAccount = false) {
    auto c = std::make_unique<platform::Connection>(TestDbParams(readAccount), "Test");
    c->Open();
    return c;
}

// A named lock of the database server held for the object's life: tests of different
// processes that share global rows (a parameter, "the latest active row") take the same
// name, so they run one after the other whatever ctest's parallelism.
class TravaNomeada {
public:
    explicit TravaNomeada(const std::string& nome) : nome_(nome), db_(OpenTestDb()) {
        platform::Query q(db_.get());
        q.SetSQL("SELECT GET_LOCK(:nome, 300)");
        q.ParamByName("nome").SetAsString(nome_);
        q.Open();
        if (q.Fields(0).AsInteger() != 1) throw std::runtime_error("trava " + nome_ + " não obtida");
    }
    ~TravaNomeada() {
        try {
            platform::Query q(db_.get());
            q.SetSQL("SELECT RELEASE_LOCK(:nome)");
            q.ParamByName("nome").SetAsString(nome_);
            q.Open();
        } catch (...) {
        }
    }
    TravaNomeada(const TravaNomeada&) = delete;
    TravaNomeada& operator=(const TravaNomeada&) = delete;

private:
    std::string nome_;
    std::unique_ptr<platform::Connection> db_;
};

// A table name no other test process uses at the same time ("T_<prefix>_<pid>_<n>").
inline std::string UniqueName(const std::string& prefix) {
    static std::atomic<int> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count() % 1000000;
    return "T_" + prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(stamp) + "_" +
           std::to_string(counter++);
}

// Fixture: a fresh write connection per test, and tables dropped at the end.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override { db = OpenTestDb(); }
    void TearDown() override {
        for (const std::string& t : dropAtEnd) {
            try {
                platform::Connection c(TestDbParams(), "Cleanup");
                c.ExecSQL("DROP TABLE IF EXISTS " + t);
            } catch (...) {
            }
        }
    }
    // Creates a table from "(columns) ..." under a unique name and returns the name.
    std::string CreateTable(const std::string& prefix, const std::string& definition) {
        std::string name = UniqueName(prefix);
        db->ExecSQL("CREATE TABLE " + name + " " + definition);
        dropAtEnd.push_back(name);
        return name;
    }

    std::unique_ptr<platform::Connection> db;
    std::vector<std::string> dropAtEnd;
};

}  // namespace velumar::test
