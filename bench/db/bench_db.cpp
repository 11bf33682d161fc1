// Database layer benchmarks, run by hand against the private database
// (eval "$(scripts/db env)"; build/bench/db/bench_db). Opening a 10 000-row, 12-column
// result through Query is compared with a bare Connector/C loop over the same statement
// (mysql_real_query + mysql_store_result + mysql_fetch_row) in the same run; the ratio
// is printed at the end (aim: Query within 1.2x). Also timed: appending 100 000 rows to
// a MemTable and Locate on an indexed field.
//
// The statement observer's example: a read method's worth of parameterised look-ups runs
// with an observer that adds up the time the database took and keeps the statements; the
// same statements are then replayed bare on a Connector/C session of their own, and the
// call's time, its own SQL time and the bare replay are printed with their ratios.
#include <benchmark/benchmark.h>
#include <mysql.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BareMysql.h"
#include "platform/db/Connection.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"

using namespace platform;

namespace {

constexpr int kRows = 10000;
const char* kTable = "BenchDb_Leitura";
const std::string kSelect = std::string("SELECT * FROM ") + kTable;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) {
        std::fprintf(stderr, "%s não definida: faça eval \"$(scripts/db env)\" antes\n", name);
        std::exit(2);
    }
    return v;
}

ConnectionParams Params() {
    ConnectionParams p;
    p.Server = Env("VELUMAR_TEST_DB_HOST");
    p.Port = unsigned(std::stoul(Env("VELUMAR_TEST_DB_PORT")));
    p.Database = Env("VELUMAR_TEST_DB_DATABASE");
    p.UserName = Env("VELUMAR_TEST_DB_USER");
    p.Password = Env("VELUMAR_TEST_DB_PASSWORD");
    return p;
}

Connection& Db() {
    static std::unique_ptr<Connection> c = [] {
        auto conn = std::make_unique<Connection>(Params(), "Bench");
        conn->Open();
        conn->ExecSQL(std::string("DROP TABLE IF EXISTS ") + kTable);
        conn->ExecSQL(std::string("CREATE TABLE ") + kTable +
                      " (Id INT PRIMARY KEY, Grande BIGINT, Nome VARCHAR(40), Cidade VARCHAR(40),"
                      " Codigo CHAR(6), Obs VARCHAR(80), Valor DECIMAL(10,2), Taxa DECIMAL(12,4),"
                      " Quando DATETIME, Dia DATE, Peso DOUBLE, Ativo TINYINT(1))");
        conn->ExecSQL(std::string("INSERT INTO ") + kTable +
                      " SELECT seq, seq * 1000003, CONCAT('Passageiro ', seq), 'Porto Alegre',"
                      " LPAD(seq, 6, '0'), REPEAT('x', seq % 80), seq / 7, seq / 13,"
                      " '2024-01-01 10:00:00' + INTERVAL seq MINUTE, '2024-01-01' + INTERVAL seq % 365 DAY,"
                      " seq / 3, seq % 2 FROM seq_1_to_10000");
        return conn;
    }();
    return *c;
}

void BM_BareConnectorLoop(benchmark::State& state) {
    Db();  // the table
    static bench::BareMysql bare(Params());
    MYSQL* m = bare.get();
    for (auto _ : state) {
        if (mysql_real_query(m, kSelect.data(), kSelect.size()) != 0) throw std::runtime_error(mysql_error(m));
        MYSQL_RES* res = mysql_store_result(m);
        int n = 0;
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            benchmark::DoNotOptimize(row);
            ++n;
        }
        mysql_free_result(res);
        if (n != kRows) throw std::runtime_error("linhas a menos");
    }
}
BENCHMARK(BM_BareConnectorLoop)->Unit(benchmark::kMillisecond);

void BM_QueryOpen(benchmark::State& state) {
    Connection& c = Db();
    for (auto _ : state) {
        Query q(&c);
        q.Open(kSelect);
        if (q.RecordCount() != kRows) throw std::runtime_error("linhas a menos");
        benchmark::DoNotOptimize(q.RecordCount());
    }
}
BENCHMARK(BM_QueryOpen)->Unit(benchmark::kMillisecond);

// For information: opening and reading every value as a Variant.
void BM_QueryOpenAndReadAll(benchmark::State& state) {
    Connection& c = Db();
    for (auto _ : state) {
        Query q(&c);
        q.Open(kSelect);
        for (q.First(); !q.Eof(); q.Next())
            for (int i = 0; i < q.FieldCount(); ++i) benchmark::DoNotOptimize(q.GetFieldValue(i));
    }
}
BENCHMARK(BM_QueryOpenAndReadAll)->Unit(benchmark::kMillisecond);

// What a read method does: fifty look-ups by key with a parameter, then a total.
int64_t LookupCall(Connection& c, int round) {
    int64_t sum = 0;
    Query q(&c);
    q.SetSQL(std::string("SELECT Id, Nome, Valor, Quando FROM ") + kTable + " WHERE Id = :Id");
    for (int i = 0; i < 50; ++i) {
        q.ParamByName("Id").SetAsInteger(1 + (round * 50 + i) * 97 % kRows);
        q.Open();
        sum += q.FieldByName("Id").AsInteger() + int64_t(q.FieldByName("Nome").AsString().size());
    }
    Query total(&c);
    total.SetSQL(std::string("SELECT COUNT(*) AS N, SUM(Valor) AS V FROM ") + kTable + " WHERE Dia = :Dia");
    total.ParamByName("Dia").SetAsDate(TDateTime(45292.0 + round % 365));
    total.Open();
    return sum + total.FieldByName("N").AsInteger();
}

struct ObservedCall {
    double sqlNsPerCall = 0;
    std::vector<std::string> statements;  // of the last call
    std::string example;                  // one statement as the observer heard it
};
ObservedCall g_observed;

void BM_LookupCallObserved(benchmark::State& state) {
    Connection& c = Db();
    std::chrono::nanoseconds sql{0};
    std::vector<std::string> statements;
    std::string example;
    c.SetStatementObserver([&](const StatementEvent& e) {
        sql += e.DatabaseTime;
        statements.emplace_back(e.Sql);
        if (example.empty() && !e.Params.empty()) {
            example = std::string(e.Template) + "  [";
            for (const BoundValue& b : e.Params) example += std::string(b.Name) + "=" + b.Value->AsString() + " ";
            example.back() = ']';
        }
    });
    int round = 0;
    for (auto _ : state) {
        statements.clear();
        benchmark::DoNotOptimize(LookupCall(c, round++));
    }
    c.SetStatementObserver({});
    g_observed.sqlNsPerCall = double(sql.count()) / double(state.iterations());
    g_observed.statements = std::move(statements);
    g_observed.example = std::move(example);
}
BENCHMARK(BM_LookupCallObserved)->Unit(benchmark::kMicrosecond);

// The same call unobserved, so the observer's own cost shows.
void BM_LookupCall(benchmark::State& state) {
    Connection& c = Db();
    int round = 0;
    for (auto _ : state) benchmark::DoNotOptimize(LookupCall(c, round++));
}
BENCHMARK(BM_LookupCall)->Unit(benchmark::kMicrosecond);

void BM_LookupCallReplayedBare(benchmark::State& state) {
    static bench::BareMysql bare(Params());
    if (g_observed.statements.empty()) {
        state.SkipWithError("rode junto de BM_LookupCallObserved");
        return;
    }
    for (auto _ : state)
        for (const std::string& sql : g_observed.statements) benchmark::DoNotOptimize(bare.Run(sql));
}
BENCHMARK(BM_LookupCallReplayedBare)->Unit(benchmark::kMicrosecond);

void DefineTable(MemTable& t) {
    t.AddFieldDef("Id", FieldType::Integer);
    t.AddFieldDef("Nome", FieldType::String, 40);
    t.AddFieldDef("Valor", FieldType::Currency);
    t.AddFieldDef("Quando", FieldType::DateTime);
    t.CreateDataSet();
}

void BM_MemTableAppend100k(benchmark::State& state) {
    for (auto _ : state) {
        MemTable t;
        DefineTable(t);
        for (int i = 0; i < 100000; ++i)
            t.AppendRecord({Variant(i), Variant("Passageiro"), Variant(Currency(i)), Variant(TDateTime(45000.5))});
        benchmark::DoNotOptimize(t.RecordCount());
    }
}
BENCHMARK(BM_MemTableAppend100k)->Unit(benchmark::kMillisecond);

void BM_MemTableLocateIndexed(benchmark::State& state) {
    MemTable t;
    DefineTable(t);
    for (int i = 0; i < 100000; ++i)
        t.AppendRecord({Variant(i * 2), Variant("P"), Variant(Currency(i)), Variant(TDateTime(45000.5))});
    t.SetIndexFieldNames("Id");
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> pick(0, 99999);
    for (auto _ : state) {
        if (!t.Locate("Id", Variant(pick(rng) * 2))) throw std::runtime_error("não achou");
    }
}
BENCHMARK(BM_MemTableLocateIndexed);

// Keeps the mean time per iteration of each benchmark for the ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.iterations > 0) {
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
                cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times, cpu;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto q = reporter.times.find("BM_QueryOpen");
    auto b = reporter.times.find("BM_BareConnectorLoop");
    if (q != reporter.times.end() && b != reporter.times.end() && b->second > 0)
        std::printf("\nQuery.Open / bare Connector/C loop: wall time %.2fx (aim: at most 1.20x)%s, this "
                    "process's CPU time %.2fx\n",
                    q->second / b->second, q->second / b->second <= 1.2 ? "" : "  ABOVE AIM",
                    reporter.cpu["BM_BareConnectorLoop"] > 0
                        ? reporter.cpu["BM_QueryOpen"] / reporter.cpu["BM_BareConnectorLoop"]
                        : 0.0);
    auto call = reporter.times.find("BM_LookupCall");
    auto bare = reporter.times.find("BM_LookupCallReplayedBare");
    if (call != reporter.times.end() && bare != reporter.times.end() && bare->second > 0) {
        // The reporter's times are in each benchmark's unit: microseconds here.
        const double sqlUs = g_observed.sqlNsPerCall / 1000.0;
        std::printf("\nLook-up call: %.1f us; its own SQL time (observer): %.1f us (%.0f%%); the same %zu "
                    "statements replayed bare: %.1f us; call / bare: %.2fx\n",
                    call->second, sqlUs, 100.0 * sqlUs / call->second, g_observed.statements.size(),
                    bare->second, call->second / bare->second);
        std::printf("  as the observer hears one: %s\n", g_observed.example.c_str());
    }
    Db().ExecSQL(std::string("DROP TABLE IF EXISTS ") + kTable);
    benchmark::Shutdown();
    return 0;
}
