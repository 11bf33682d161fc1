// TestDb: the database coordinates of the private MariaDB that scripts/test starts,
// read from VELUMAR_TEST_DB_* (print them with `eval "$(scripts/db env)"`). A test that
// needs the database and finds the variables missing fails loudly instead of skipping,
// so a run without the database can never pass as green. Header only: any test program
// that includes it links nothing more than the database layer.
#pragma once

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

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

// How many times a test's statement sent outside a transaction is sent when it loses a
// lock conflict: every test runs beside the others against one database, so a set-up or
// clean-up statement may meet a writer of another test program on a shared table.
inline constexpr unsigned kTestLockConflictRounds = 10;

// Write account (creates tables) or the read account. `lockConflictRounds` 1 sends each
// statement once, for a test that waits for the conflict itself.
inline platform::ConnectionParams TestDbParams(bool readAccount = false,
                                               unsigned lockConflictRounds = kTestLockConflictRounds) {
    platform::ConnectionParams p;
    p.LockConflictRounds = lockConflictRounds;
    p.Server = RequireEnv("VELUMAR_TEST_DB_HOST");
    p.Port = unsigned(std::stoul(RequireEnv("VELUMAR_TEST_DB_PORT")));
    p.Database = RequireEnv("VELUMAR_TEST_DB_DATABASE");
    p.UserName = RequireEnv(readAccount ? "VELUMAR_TEST_DB_READ_USER" : "VELUMAR_TEST_DB_USER");
    p.Password = RequireEnv(readAccount ? "VELUMAR_TEST_DB_READ_PASSWORD" : "VELUMAR_TEST_DB_PASSWORD");
    return p;
}

// An open connection of the write account. Test code writes the database through such
// connections: a statement that loses a lock conflict outside a transaction is sent again
// (TestDbParams), and a block of set-up statements that must land together runs in
// RepetirBloco.
inline std::unique_ptr<platform::Connection> OpenTestDb(bool readAccount = false,
                                                        unsigned lockConflictRounds = kTestLockConflictRounds) {
    auto c = std::make_unique<platform::Connection>(TestDbParams(readAccount, lockConflictRounds), "Test");
    c->Open();
    return c;
}

// Runs `bloco(db)` in a transaction of its own and commits it, again from the start when it
// lost a lock conflict to another test program (at most ten rounds): for set-up statements
// that must land together. The connection must not be in a transaction already.
template <class Bloco>
void RepetirBloco(platform::Connection& db, const std::string& oque, Bloco&& bloco) {
    platform::RetryTransaction(db, oque, std::forward<Bloco>(bloco));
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

// Runs a test's clean-up statement. "DELETE FROM <table> WHERE <condition>" on a table with
// a primary key first reads the keys of the rows the condition picks (a plain read, which
// takes no lock) and then deletes those rows by key. Run as written, such a DELETE locks
// every row it scans and every row its subqueries read, at repeatable read until it ends:
// a condition that is not a key of the test's own rows (an IN (SELECT ...), a column
// without an index) then waits on, and holds up, rows other test programs are writing.
// Any other statement runs as written.
inline void ExecutarLimpeza(platform::Connection& db, const std::string& sql) {
    auto maiusculas = [](std::string s) {
        for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return s;
    };
    auto espacos = [&](size_t i) {
        while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
        return i;
    };
    const std::string sqlM = maiusculas(sql);
    size_t i = espacos(0);
    if (sqlM.compare(i, 12, "DELETE FROM ") != 0) return void(db.ExecSQL(sql));
    i = espacos(i + 12);
    size_t fimTabela = i;
    while (fimTabela < sql.size() && !std::isspace(static_cast<unsigned char>(sql[fimTabela]))) ++fimTabela;
    const std::string tabela = sql.substr(i, fimTabela - i);
    const size_t onde = espacos(fimTabela);
    if (tabela.empty() || sqlM.compare(onde, 6, "WHERE ") != 0) return void(db.ExecSQL(sql));

    // The primary key's columns, read once per table and process.
    static std::mutex vez;
    static std::map<std::string, std::vector<std::string>> chaves;
    std::vector<std::string> chave;
    {
        const std::lock_guard<std::mutex> g(vez);
        auto it = chaves.find(maiusculas(tabela));
        if (it == chaves.end()) {
            platform::Query q(&db);
            q.SetSQL("SHOW KEYS FROM " + tabela + " WHERE Key_name = 'PRIMARY'");
            q.Open();
            std::vector<std::pair<int64_t, std::string>> colunas;
            for (; !q.Eof(); q.Next())
                colunas.emplace_back(q.FieldByName("Seq_in_index").AsInteger(), q.FieldByName("Column_name").AsString());
            std::sort(colunas.begin(), colunas.end());
            std::vector<std::string> nomes;
            for (auto& c : colunas) nomes.push_back(c.second);
            it = chaves.emplace(maiusculas(tabela), std::move(nomes)).first;
        }
        chave = it->second;
    }
    if (chave.empty()) return void(db.ExecSQL(sql));

    std::string colunas;
    for (const std::string& c : chave) colunas += (colunas.empty() ? "CAST(" : ", CAST(") + c + " AS CHAR)";
    platform::Query q(&db);
    q.SetSQL("SELECT " + colunas + " FROM " + tabela + " " + sql.substr(onde));
    q.Open();
    auto literal = [](const std::string& v) {
        const bool inteiro = !v.empty() && v.size() < 19 &&
                             std::all_of(v.begin() + (v[0] == '-' ? 1 : 0), v.end(),
                                         [](char ch) { return ch >= '0' && ch <= '9'; }) &&
                             v != "-";
        if (inteiro) return v;
        std::string r = "'";
        for (char ch : v) r += ch == '\'' ? std::string("''") : std::string(1, ch);
        return r + "'";
    };
    std::vector<std::string> linhas;
    for (; !q.Eof(); q.Next()) {
        std::string l;
        for (size_t k = 0; k < chave.size(); ++k)
            l += (k ? " AND " : "") + chave[k] + " = " + literal(q.Fields(int(k)).AsString());
        linhas.push_back("(" + l + ")");
    }
    for (size_t inicio = 0; inicio < linhas.size(); inicio += 200) {
        std::string cond;
        for (size_t k = inicio; k < std::min(linhas.size(), inicio + 200); ++k) cond += (cond.empty() ? "" : " OR ") + linhas[k];
        db.ExecSQL("DELETE FROM " + tabela + " WHERE " + cond);
    }
}

// Waits until `quantas` sessions show in the process list what `condicao` (a condition on
// information_schema.PROCESSLIST) picks. The time limit only guards against a session that
// never gets there: the test then fails instead of going on as though it had. A session
// inside a stored routine shows the routine's inner statement, under the routine's
// definer instead of its own account, so only the PROCESS privilege (which scripts/db
// grants the write account) lets another session see it.
inline ::testing::AssertionResult EsperarSessoes(platform::Connection& olhar, const std::string& condicao, int quantas,
                                                 std::chrono::seconds limite = std::chrono::seconds(30)) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    for (;;) {
        platform::Query q(&olhar);
        q.Open("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE " + condicao);
        const int64_t vistas = q.Fields(0).AsInteger();
        if (vistas >= quantas) return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() >= fim)
            return ::testing::AssertionFailure() << vistas << " de " << quantas << " sessões com " << condicao
                                                 << " após " << limite.count() << " s";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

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
