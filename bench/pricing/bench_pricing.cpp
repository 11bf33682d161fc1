// bench_pricing: what the seat confirmation pays per priced seat for its tax look-ups,
// the ICMS rate and the reduced ICMS base of the stretch (six statements on the
// session's connections: four state look-ups, the rate function, the state's reduction
// rate), against one bare statement on the same connection. The ratio shows whether the
// look-ups cost more than their round trips. In process, on the demo data (agencies 0001
// and 0045 in São Paulo, 0120 in Minas Gerais).
#include <memory>

#include "platform/db/Query.h"
#include "platform/rpc/Session.h"
#include "pricing/uSMEvento.h"
#include "support/CargaHost.h"

namespace {

using namespace velumar::bench;

TVelumarServidor& Servidor() {
    static std::unique_ptr<TVelumarServidor> srv = IniciarServidor("velumar_bench_pricing", [](TVelumarServidor&) {});
    return *srv;
}

// A session of this thread, as a call of a point-of-sale client would have.
struct Sessao {
    std::shared_ptr<platform::rpc::Session> s =
        std::make_shared<platform::rpc::Session>("BenchPricing", platform::rpc::TransportKind::InProcess, nullptr);
    platform::rpc::RequestContext ctx;
    platform::rpc::CallScope escopo{s.get(), &ctx};
};

void BM_ImpostosPorPoltrona(benchmark::State& state) {
    Servidor();
    Sessao sessao;
    auto evento = platform::rpc::ServerModule::Create<TSMEvento>();
    platform::Currency tarifa(100);
    for (auto _ : state) {
        benchmark::DoNotOptimize(evento->ICMSUFEquivalencia_Seccionamento("0001", "0120"));
        benchmark::DoNotOptimize(evento->ValorReducaoBaseDeCalculoUF("0001", "0045", tarifa));
    }
}

void BM_ComandoSimples(benchmark::State& state) {
    Servidor();
    Sessao sessao;
    auto q = Servidor().CriarADQueryLeitura();
    for (auto _ : state) {
        q->Open("SELECT 1");
        benchmark::DoNotOptimize(q->Fields(0).AsInteger());
        q->Close();
    }
}

}  // namespace

BENCHMARK(BM_ImpostosPorPoltrona)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComandoSimples)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
