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

#include "support/Bancada.h"

namespace {

velumar::bench::Bancada g_bancada("velumar_bench_layout");

void Medir(benchmark::State& state, const char* metodo, const boost::json::array& args) {
    auto& c = g_bancada.Cliente();
    c.Call("TSMVendas", metodo, args);  // warm-up: modules created
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMVendas", metodo, args));
    g_bancada.Registrar(metodo, state);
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

}  // namespace

int main(int argc, char** argv) { return g_bancada.Rodar(argc, argv); }
