// Packet benchmark: what a read method pays to turn a query result into the XML data packet
// it returns, against the bare client-library fetch of the same rows. One table of 10 000
// rows and 12 columns of the kinds read methods return (keys, texts, decimals, dates,
// flags). "packet" (BuildAndXml) is the production path of ResultOleVariant: the query
// opened with the packet, values and XML rows, built while the rows arrive
// (DataPacket::FromQueryStreamed under the ResultOleVariant rule), then the packet's XML as
// the marshal asks for it (ToXml). "bare" stores and walks the same result with Connector/C
// alone. BuildOnly and XmlOnly time the two halves on an already open query, outside the
// stream, to see where the work goes. The ratios packet/bare are printed at the end, of
// wall time (target: at most 1.5) and of this process's CPU time (target: at most 3; the
// server's work, the same on both sides, is not in it).
// Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>
#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>
#include <map>
#include <memory>
#include <string>

#include "../db/BareMysql.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/packet/PacketBuilder.h"
#include "host/uRegrasPacote.h"

using namespace platform;

namespace {

constexpr int kRows = 10000;
std::string g_table;
std::string g_select;
std::unique_ptr<Connection> g_conn;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) throw std::runtime_error(std::string(name) + " não definida");
    return v;
}

ConnectionParams DbParams() {
    ConnectionParams p;
    p.Server = Env("VELUMAR_TEST_DB_HOST");
    p.Port = unsigned(std::stoul(Env("VELUMAR_TEST_DB_PORT")));
    p.Database = Env("VELUMAR_TEST_DB_DATABASE");
    p.UserName = Env("VELUMAR_TEST_DB_USER");
    p.Password = Env("VELUMAR_TEST_DB_PASSWORD");
    return p;
}

const FieldListRule& ReadRule() { return RegraPacote(RotinaPacote::ResultOleVariant); }

void CreateData() {
    g_table = "T_benchpkt_" + std::to_string(::getpid());
    g_conn->ExecSQL("CREATE TABLE " + g_table +
                    " (Id INT AUTO_INCREMENT PRIMARY KEY, Nome VARCHAR(60), Codigo VARCHAR(10),"
                    " Valor DECIMAL(12,2), Poltrona INT, Bilhete BIGINT, Partida DATETIME,"
                    " Viagem DATE, Ativo TINYINT(1), Distancia DOUBLE, Obs VARCHAR(120),"
                    " Agencia_Id INT) DEFAULT CHARSET=utf8mb4");
    g_conn->ExecSQL("SET SESSION max_recursive_iterations = 100000");
    g_conn->ExecSQL(
        "INSERT INTO " + g_table +
        " (Nome, Codigo, Valor, Poltrona, Bilhete, Partida, Viagem, Ativo, Distancia, Obs,"
        " Agencia_Id) WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < " +
        std::to_string(kRows) +
        ") SELECT CONCAT('Passageiro ', n, ' da Conceição'), LPAD(n, 10, '0'), n * 1.37,"
        " n % 46, 1000000000 + n, '2026-12-13 08:00:00' + INTERVAL n MINUTE,"
        " '2026-12-13' + INTERVAL n % 30 DAY, n % 2, n * 0.25,"
        " IF(n % 3 = 0, NULL, CONCAT('Embarque & conexão <', n, '>')), n % 200 FROM s");
    g_select = "SELECT Id, Nome, Codigo, Valor, Poltrona, Bilhete, Partida, Viagem, Ativo,"
               " Distancia, Obs, Agencia_Id FROM " + g_table + " ORDER BY Id";
}

void BM_BareFetch(benchmark::State& state) {
    static bench::BareMysql bare(DbParams());
    MYSQL* m = bare.get();
    for (auto _ : state) {
        if (mysql_real_query(m, g_select.data(), g_select.size()) != 0) {
            state.SkipWithError(mysql_error(m));
            return;
        }
        MYSQL_RES* res = mysql_store_result(m);
        unsigned nf = mysql_num_fields(res);
        size_t bytes = 0;
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            unsigned long* len = mysql_fetch_lengths(res);
            for (unsigned i = 0; i < nf; ++i) bytes += row[i] ? len[i] : 0;
        }
        benchmark::DoNotOptimize(bytes);
        mysql_free_result(res);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

size_t g_xmlBytes = 0;

void BM_PacketBuildAndXml(benchmark::State& state) {
    const FieldListRule& rule = ReadRule();
    for (auto _ : state) {
        Query q(g_conn.get());
        auto packet = DataPacket::FromQueryStreamed(q, g_select, rule, true);
        std::string xml = packet->ToXml();
        g_xmlBytes = xml.size();
        benchmark::DoNotOptimize(xml.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The two halves of the packet path on their own, to see where time goes.
void BM_PacketBuildOnly(benchmark::State& state) {
    const FieldListRule& rule = ReadRule();
    Query q(g_conn.get());
    q.Open(g_select);
    for (auto _ : state) {
        auto packet = DataPacket::FromDataSet(q, rule);
        benchmark::DoNotOptimize(packet.get());
    }
}

void BM_XmlOnly(benchmark::State& state) {
    Query q(g_conn.get());
    q.Open(g_select);
    auto packet = DataPacket::FromDataSet(q, ReadRule());
    for (auto _ : state) {
        std::string xml = packet->ToXml();
        benchmark::DoNotOptimize(xml.data());
    }
}

BENCHMARK(BM_BareFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketBuildAndXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketBuildOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlOnly)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's times per iteration (one per repetition) for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                real[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
                cpu[r.run_name.function_name].push_back(r.GetAdjustedCPUTime());
            }
        ConsoleReporter::ReportRuns(runs);
    }
    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    std::map<std::string, std::vector<double>> real, cpu;
};

}  // namespace

int main(int argc, char** argv) {
    // Repeated and interleaved by default: the two sides then see the same machine load.
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0) given = true;
    if (!given) {
        args.push_back(reps.data());
        args.push_back(interleave.data());
    }
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    try {
        g_conn = std::make_unique<Connection>(DbParams(), "Bench");
        g_conn->Open();
        CreateData();
        // A few runs first, so that neither side pays for a cold table.
        for (int i = 0; i < 3; ++i) {
            Query warm(g_conn.get());
            warm.Open(g_select);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_packet: sem banco de testes (eval \"$(scripts/db env)\"): %s\n",
                     e.what());
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_conn->ExecSQL("DROP TABLE IF EXISTS " + g_table);

    double bare = RatioReporter::Median(reporter.real["BM_BareFetch"]);
    double packet = RatioReporter::Median(reporter.real["BM_PacketBuildAndXml"]);
    double bareCpu = RatioReporter::Median(reporter.cpu["BM_BareFetch"]);
    double packetCpu = RatioReporter::Median(reporter.cpu["BM_PacketBuildAndXml"]);
    if (bare > 0 && packet > 0) {
        const double ratio = packet / bare;
        const double cpuRatio = bareCpu > 0 ? packetCpu / bareCpu : 0;
        std::printf("\npacket (query + build + XML, %d rows x 12 columns, %zu bytes of XML) / "
                    "bare Connector/C fetch, medians: wall time %.2f (target <= 1.5)%s, "
                    "this process's CPU time %.2f (target <= 3.0)%s\n",
                    kRows, g_xmlBytes, ratio, ratio <= 1.5 ? "" : "  ABOVE TARGET", cpuRatio,
                    cpuRatio <= 3.0 ? "" : "  ABOVE TARGET");
    }
    benchmark::Shutdown();
    return 0;
}
