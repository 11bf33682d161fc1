// bench_monitor: the monitor module under 50 clients at once, through the whole service
// object started in this process. `Ativo` over TCP (one session per client) and over REST
// (credentials checked on every request, session kept with the Pragma header) measures
// the path every monitor call takes; `RetornaUsuariosConectados` over TCP, with the 50
// clients listed as point-of-sale terminals, adds one agency look-up per listed client
// on the shared local connection, so the two TCP figures side by side show what that
// connection costs under load. Reports calls per second and the 50th and 99th
// percentiles of the call latency. Needs the private database.
#include "host/uSMMonitor.h"
#include "support/CargaHost.h"
#include "support/RpcClient.h"

namespace {

using namespace velumar::bench;

constexpr int kClientes = 50;
constexpr int kChamadas = 200;

struct Ambiente {
    std::unique_ptr<TVelumarServidor> Servidor;
    std::string Autorizacao;  // "Basic ..." of the web caller
};

Ambiente& Amb() {
    static Ambiente a = [] {
        Ambiente r;
        r.Servidor = IniciarServidor("velumar_bench_monitor", [](TVelumarServidor& s) {
            // The clients never log in and all come from 127.0.0.1: the per-address cap on
            // calls before login would end the run at its 3000th call.
            ConfigLocal().Ini().WriteInteger("ConfigPadrao", "TCPMaxChamadasAntesLoginPorMinuto", 0);
            if (!s.Registro().Find("TSMMonitor")) s.Registro().Register<TSMMonitor>("DSCMonitor", "TSMMonitor");
        });
        r.Autorizacao = AutorizacaoWeb();
        return r;
    }();
    return a;
}

// Each client a point-of-sale terminal (so it is listed) calling one monitor method.
void Tcp(benchmark::State& state, const char* metodo, int chamadas) {
    const uint16_t porta = Amb().Servidor->PortaTCPEscuta();
    // Reused by every round: a phase ends when all clients have arrived.
    std::barrier<> fim(kClientes);
    Rodar(state, kClientes, [porta, metodo, chamadas, &fim](std::barrier<>& largada, std::vector<double>& lat) {
        velumar::test::RpcClient c;
        c.Open("127.0.0.1", porta);
        c.Connect(velumar::test::RpcClient::TerminalProperties("1"));
        largada.arrive_and_wait();
        for (int k = 0; k < chamadas; ++k) {
            auto t0 = Clock::now();
            c.Call("TSMMonitor", metodo);
            lat.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        // Every client stays listed until all have finished calling.
        fim.arrive_and_wait();
    });
}

void BM_Tcp_Ativo(benchmark::State& state) { Tcp(state, "Ativo", kChamadas); }
void BM_Tcp_RetornaUsuariosConectados(benchmark::State& state) {
    Tcp(state, "RetornaUsuariosConectados", kChamadas / 10);
}

void BM_Rest_Ativo(benchmark::State& state) {
    const uint16_t porta = Amb().Servidor->PortaHTTPEscuta();
    const std::string auth = Amb().Autorizacao;
    Rodar(state, kClientes, [porta, auth](std::barrier<>& largada, std::vector<double>& lat) {
        ClienteRest(porta, "/datasnap/rest/TSMMonitor/Ativo", auth, kChamadas, largada, lat);
    });
}

}  // namespace

BENCHMARK(BM_Tcp_Ativo)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rest_Ativo)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tcp_RetornaUsuariosConectados)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
