// bench_pricing: what the seat confirmation pays per priced seat for its tax look-ups,
// the ICMS rate and the reduced ICMS base of the stretch (six statements on the
// session's connections: four state look-ups, the rate function, the state's reduction
// rate), against one bare statement on the same connection. The ratio shows whether the
// look-ups cost more than their round trips. BM_ImpostosPorPoltronaNus replays the very
// statements one round sent (heard by the connections' statement observer) on a bare
// Connector/C session, and reports the database's own time per round: what the host adds
// is the gap between the two. In process, on the demo data (agencies 0001 and 0045 in
// São Paulo, 0120 in Minas Gerais).
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "db/BareMysql.h"

#include "platform/db/Query.h"
#include "platform/rpc/Session.h"
#include "pricing/uSMEvento.h"
#include "support/CargaHost.h"
#include "support/Relator.h"

namespace {

using namespace velumar::bench;

TVelumarServidor& ServidorDoBench() {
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
    ServidorDoBench();
    Sessao sessao;
    auto evento = platform::rpc::ServerModule::Create<TSMEvento>();
    platform::Currency tarifa(100);
    for (auto _ : state) {
        benchmark::DoNotOptimize(evento->UF().ICMSUFEquivalencia_Seccionamento("0001", "0120"));
        benchmark::DoNotOptimize(evento->UF().ValorReducaoBaseDeCalculoUF("0001", "0045", tarifa));
    }
}

void BM_ImpostosPorPoltronaNus(benchmark::State& state) {
    Servidor();
    std::vector<std::string> comandos;
    std::chrono::nanoseconds banco{0};
    {
        Sessao sessao;
        auto evento = platform::rpc::ServerModule::Create<TSMEvento>();
        platform::Currency tarifa(100);
        platform::Connection* conexoes[] = {Servidor().ConexaoMysqlGravacao(), Servidor().ConexaoMysqlLeitura()};
        for (platform::Connection* c : conexoes)
            c->SetStatementObserver([&](const platform::StatementEvent& e) {
                comandos.emplace_back(e.Sql);
                banco += e.DatabaseTime;
            });
        evento->UF().ICMSUFEquivalencia_Seccionamento("0001", "0120");
        evento->UF().ValorReducaoBaseDeCalculoUF("0001", "0045", tarifa);
        for (platform::Connection* c : conexoes) c->SetStatementObserver({});
    }
    static bench::BareMysql nu(TVelumarServidor::ParametrosGravacao());
    for (auto _ : state)
        for (const std::string& sql : comandos) benchmark::DoNotOptimize(nu.Run(sql));
    state.counters["comandos"] = double(comandos.size());
    state.counters["banco_us_na_rodada_observada"] = double(banco.count()) / 1000.0;
}

void BM_ComandoSimples(benchmark::State& state) {
    ServidorDoBench();
    Sessao sessao;
    auto q = ServidorDoBench().CriarADQueryLeitura();
    for (auto _ : state) {
        q->Open("SELECT 1");
        benchmark::DoNotOptimize(q->Fields(0).AsInteger());
        q->Close();
    }
}

}  // namespace

BENCHMARK(BM_ImpostosPorPoltrona)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImpostosPorPoltronaNus)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComandoSimples)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    velumar::bench::Relator rel;
    benchmark::RunSpecifiedBenchmarks(&rel);
    if (const double r = rel.Razao("BM_ImpostosPorPoltrona", "BM_ImpostosPorPoltronaNus"); r > 0)
        std::printf("impostos por poltrona: chamada / comandos sem camada: %.2fx\n", r);
    return 0;
}
