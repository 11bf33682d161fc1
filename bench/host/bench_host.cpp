// bench_host: a trivial call through the whole service object, 50 clients at once, over
// TCP (one session per client) and over REST (credentials checked on every request
// against the parameters, session kept with the Pragma header). Reports calls per
// second and the 99th percentile of the call latency; a bare-Eco call with no database
// work, so what is measured is the host's own path. Needs the private database.
#include "platform/rpc/Module.h"
#include "support/CargaHost.h"
#include "support/RpcClient.h"

namespace {

using namespace velumar::bench;

constexpr int kClientes = 50;
constexpr int kChamadas = 200;

class TSMBench : public platform::rpc::ServerModule {
public:
    std::string Eco(std::string t) { return t; }
    static void Publish(platform::rpc::MethodTable<TSMBench>& t) { t.Publish("Eco", &TSMBench::Eco, {"t"}); }
};

TVelumarServidor& Servidor() {
    static std::unique_ptr<TVelumarServidor> srv = IniciarServidor("velumar_bench", [](TVelumarServidor& s) {
        s.Registro().Register<TSMBench>("DSCBench", "TSMBench");
        s.Registro().AllowBeforeLogin("TSMBench");
    });
    return *srv;
}

void BM_Tcp(benchmark::State& state) {
    const uint16_t porta = Servidor().PortaTCPEscuta();
    Rodar(state, kClientes, [porta](std::barrier<>& largada, std::vector<double>& lat) {
        velumar::test::RpcClient c;
        c.Open("127.0.0.1", porta);
        c.Connect(velumar::test::RpcClient::TerminalProperties("1"));
        largada.arrive_and_wait();
        for (int k = 0; k < kChamadas; ++k) {
            auto t0 = Clock::now();
            c.Call("TSMBench", "Eco", {"x"});
            lat.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
    });
}

void BM_Rest(benchmark::State& state) {
    const uint16_t porta = Servidor().PortaHTTPEscuta();
    const std::string auth = AutorizacaoWeb();
    Rodar(state, kClientes, [porta, auth](std::barrier<>& largada, std::vector<double>& lat) {
        ClienteRest(porta, "/datasnap/rest/TSMBench/Eco/x", auth, kChamadas, largada, lat);
    });
}

}  // namespace

BENCHMARK(BM_Tcp)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rest)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
