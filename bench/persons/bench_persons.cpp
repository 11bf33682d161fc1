// bench_persons: what a client search through the search module's provider DSPBusca costs
// per row, against the bare Connector/C fetch of the same rows. One table of 10 000 rows
// of the kinds a search returns; "provedor" runs DSPBusca's get-records in the server
// process on a logged-in session (statement check, read-only transaction with its limits,
// query, packet and its XML), "pacote" builds the same packet and XML on a bare connection
// of the database layer (what DSPBusca adds is the difference), "tcp" asks for the same
// over the session's TCP connection
// (adding the reply frame and the client's decoding of it), "bare" stores and walks the
// same result with Connector/C alone. The ratios to bare are printed at the end (target
// for the provider: at most 2.0).
// Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <mysql.h>
#include <unistd.h>

#include "../db/BareMysql.h"
#include "persons/uSMBusca.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Server.h"
#include "support/CargaHost.h"
#include "support/Relator.h"
#include "support/RpcClient.h"

namespace {

using namespace velumar::bench;

constexpr int kRows = 10000;
std::string g_table, g_select;

platform::ConnectionParams DbParams() {
    platform::ConnectionParams p;
    p.Server = Env("VELUMAR_TEST_DB_HOST", "127.0.0.1");
    p.Port = unsigned(std::stoul(Env("VELUMAR_TEST_DB_PORT", "3307")));
    p.Database = Env("VELUMAR_TEST_DB_DATABASE", "VRK");
    p.UserName = Env("VELUMAR_TEST_DB_USER", "velumar");
    p.Password = Env("VELUMAR_TEST_DB_PASSWORD", "velumar");
    return p;
}

TVelumarServidor& ServidorDoBench() {
    static std::unique_ptr<TVelumarServidor> srv = IniciarServidor("velumar_bench_persons", [](TVelumarServidor&) {
        // The searched table is the benchmark's own, made for the run: the read account
        // reads it where the search account, granted only the screens' tables, could not.
        ConfigLocal().SetSUsuarioBusca(ParametrosBanco(true).UserName);
        ConfigLocal().SetSSenhaBusca(ParametrosBanco(true).Password);
    });
    return *srv;
}

// A point-of-sale session bound to the demo operator.
velumar::test::RpcClient& Cliente() {
    static velumar::test::RpcClient c;
    static bool aberto = false;
    if (!aberto) {
        c.Open("127.0.0.1", ServidorDoBench().PortaTCPEscuta());
        c.Connect(velumar::test::RpcClient::TerminalProperties("1"));
        platform::rpc::Principal p;
        p.Usuario_Id = 3002;
        p.Usuario_Login = "admin";
        p.Seccionamento_Id = 1;
        p.Seccionamento_Codigo = "0001";
        p.Terminal_Id = 1;
        ServidorDoBench().DSServer()->Sessions().Find(c.SessionName())->SetPrincipal(p);
        aberto = true;
    }
    return c;
}

void CreateData(platform::Connection& c) {
    g_table = "T_benchbusca_" + std::to_string(::getpid());
    c.ExecSQL("CREATE TABLE " + g_table +
              " (Id INT AUTO_INCREMENT PRIMARY KEY, Nome VARCHAR(60), CPF VARCHAR(14), Telefone VARCHAR(20),"
              " DataNascimento DATE, Cadastro DATETIME, Ativo TINYINT(1), Agencia_Id INT) DEFAULT CHARSET=utf8mb4");
    c.ExecSQL("SET SESSION max_recursive_iterations = 100000");
    c.ExecSQL("INSERT INTO " + g_table +
              " (Nome, CPF, Telefone, DataNascimento, Cadastro, Ativo, Agencia_Id) WITH RECURSIVE s(n) AS (SELECT 1"
              " UNION ALL SELECT n + 1 FROM s WHERE n < " + std::to_string(kRows) +
              ") SELECT CONCAT('Cliente ', n, ' da Conceição'), LPAD(n, 11, '0'), CONCAT('11', LPAD(n, 9, '0')),"
              " '1960-01-01' + INTERVAL n DAY, '2026-01-01 08:00:00' + INTERVAL n MINUTE, n % 2, n % 200 FROM s");
    g_select = "SELECT Id, Nome, CPF, Telefone, DataNascimento, Cadastro, Ativo, Agencia_Id FROM " + g_table +
               " ORDER BY Id";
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
        const unsigned nf = mysql_num_fields(res);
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

void BM_Busca(benchmark::State& state) {
    auto& c = Cliente();
    for (auto _ : state) {
        auto r = c.Call("TSMBusca", "AS_GetRecords", {"DSPBusca", -1, 0, "", nullptr, g_select});
        benchmark::DoNotOptimize(r.Result);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Provedor(benchmark::State& state) {
    auto sessao = ServidorDoBench().DSServer()->Sessions().Find(Cliente().SessionName());
    platform::rpc::RequestContext ctx;
    ctx.transport = platform::rpc::TransportKind::Tcp;
    platform::rpc::CallScope escopo(sessao.get(), &ctx);
    auto modulo = platform::rpc::ServerModule::Create<TSMBusca>();
    for (auto _ : state) {
        int32_t linhas = 0;
        platform::Variant params, dono(g_select);
        auto pacote = modulo->AS_GetRecords("DSPBusca", -1, linhas, 0, "", params, dono);
        std::string xml = pacote.AsPacket()->ToXml();
        benchmark::DoNotOptimize(xml.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The same rows as a packet and its XML straight from a connection of the database layer,
// with no session, check or limits: what DSPBusca adds is Provedor minus this.
void BM_Pacote(benchmark::State& state) {
    static platform::Connection conn(DbParams(), "BenchPacote");
    for (auto _ : state) {
        platform::Query q(&conn);
        q.Open(g_select);
        std::string xml = Servidor().ResultOleVariantQuery(q).AsPacket()->ToXml();
        benchmark::DoNotOptimize(xml.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_BareFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pacote)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Provedor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Busca)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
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
    std::unique_ptr<platform::Connection> conn;
    try {
        conn = std::make_unique<platform::Connection>(DbParams(), "Bench");
        conn->Open();
        CreateData(*conn);
        Cliente();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_persons: sem banco de testes (eval \"$(scripts/db env)\"): %s\n", e.what());
        return 1;
    }
    velumar::bench::Relator reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    conn->ExecSQL("DROP TABLE IF EXISTS " + g_table);
    const double bare = reporter.MedianaReal("BM_BareFetch");
    const double provedor = reporter.MedianaReal("BM_Provedor");
    const double busca = reporter.MedianaReal("BM_Busca");
    const double bareCpu = reporter.MedianaCpu("BM_BareFetch");
    const double provedorCpu = reporter.MedianaCpu("BM_Provedor");
    if (bare > 0 && provedor > 0 && busca > 0)
        std::printf("\nDSPBusca in the server (%d rows x 8 columns) / bare fetch: wall time %.2f (target <= 2.0)%s,"
                    " this process's CPU time %.2f\n"
                    "DSPBusca over TCP, client decoding included / bare fetch: %.2f\n",
                    kRows, provedor / bare, provedor / bare <= 2.0 ? "" : "  ABOVE TARGET",
                    bareCpu > 0 ? provedorCpu / bareCpu : 0.0, busca / bare);
    return 0;
}
