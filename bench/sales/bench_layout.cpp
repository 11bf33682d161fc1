// Ticket layout benchmark: GerarLayoutImpressao_NEW (object layout, 15 printed fields of
// the demo form) and GerarLayoutImpressao (text layout) over TCP on the demo ticket
// 00001 / BPR / 1 / 1088. In the same run every statement the calls send is heard on the
// session's connections; the report gives each call's time against its statements' time
// (aim: at most 2x). Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>

#include "platform/rpc/Session.h"
#include "support/CargaHost.h"
#include "support/ClienteMedido.h"
#include "support/RpcClient.h"

namespace {

using velumar::bench::IniciarServidor;

TVelumarServidor& Servidor() {
    static std::unique_ptr<TVelumarServidor> srv = IniciarServidor("velumar_bench_layout", [](TVelumarServidor&) {});
    return *srv;
}

std::atomic<int64_t> g_sqlNs{0};
std::atomic<int64_t> g_comandos{0};
struct Medida {
    double sqlNsPorChamada = 0;
    double comandosPorChamada = 0;
};
std::map<std::string, Medida> g_medidas;
std::map<std::string, double> g_tempos;

velumar::test::RpcClient& Cliente() {
    static velumar::test::RpcClient c;
    static const bool aberto = (velumar::bench::AbrirClienteMedido(Servidor(), c, g_sqlNs, g_comandos), true);
    (void)aberto;
    return c;
}

void Medir(benchmark::State& state, const char* metodo, const boost::json::array& args) {
    auto& c = Cliente();
    c.Call("TSMVendas", metodo, args);  // warm-up: modules created
    g_sqlNs = 0;
    g_comandos = 0;
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMVendas", metodo, args));
    Medida& m = g_medidas[metodo];
    m.sqlNsPorChamada = double(g_sqlNs.load()) / double(state.iterations());
    m.comandosPorChamada = double(g_comandos.load()) / double(state.iterations());
}

void BM_GerarLayoutImpressao_NEW(benchmark::State& s) {
    Medir(s, "GerarLayoutImpressao_NEW",
          {"00001", "BPR", "1", "1088", 1, boost::json::array{"Dinheiro"}, "12;5,4;", "1,5;0,68;", false});
}
void BM_GerarLayoutImpressao(benchmark::State& s) {
    Medir(s, "GerarLayoutImpressao",
          {"00001", "BPR", "1", "1088", 1, "", "", "", 0, 0, "Dinheiro", "12;5,4;", "1,5;0,68;"});
}

BENCHMARK(BM_GerarLayoutImpressao_NEW)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GerarLayoutImpressao)->Unit(benchmark::kMillisecond);

class Relatorio : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) g_tempos[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Relatorio rel;
    benchmark::RunSpecifiedBenchmarks(&rel);
    for (const auto& [nome, m] : g_medidas) {
        const std::string bm = "BM_" + nome;
        if (!g_tempos.count(bm) || m.sqlNsPorChamada <= 0) continue;
        const double ms = g_tempos[bm];
        const double sql = m.sqlNsPorChamada / 1e6;
        std::printf("%s: %.2f ms por chamada, %.0f comandos com %.2f ms no banco; chamada / comandos: %.2fx "
                    "(meta: no máximo 2x)\n",
                    nome.c_str(), ms, m.comandosPorChamada, sql, ms / sql);
    }
    return 0;
}
