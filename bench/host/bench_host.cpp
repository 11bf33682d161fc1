// bench_host: the host's own request path (a bare-Eco call with no database work), through
// the whole service object:
//  - BM_RestContraBeast: wrk, the same load in one run (16 connections, 2 threads, 5 s
//    each, three rounds of the four loads, ratios the medians of the rounds'): REST callers keeping a session each, REST callers that send none (each
//    request opens a session, as most web callers do), and a bare Boost.Beast server
//    answering the very bytes the host answers, twice: to plain wrk, and to the very
//    callers (the same script) the kept sessions were measured with. That script runs a
//    Lua function per request and per answer inside wrk, which costs the load
//    generator about as much as the bare server spends on a request: the kept-session
//    ratio is taken against the bare server under the same callers, so that it measures
//    the servers, not the script (the ratio against plain wrk is printed beside it).
//    Targets: kept at least 0.9 of the bare server, without a session at least 0.6 (both
//    callers send no script). Also prints the HTTP sessions left open, which the cap on
//    never-resumed sessions bounds.
//  - BM_Tcp: the same method over TCP, 50 clients (one session each): calls/s, p50, p99.
//  - BM_Rest: 50 in-process REST clients keeping their sessions: calls/s, p50, p99.
//  - BM_Ocioso, last: the process's CPU time while the service object (both servers, both
//    worker pools) idles 10 s after all that load (target: at most 1 % of one core).
// Needs the private database (eval "$(scripts/db env)") and wrk.
#include <algorithm>
#include <cstdio>
#include <optional>

#include <sys/resource.h>

#include "platform/rpc/Module.h"
#include "support/CargaHost.h"
#include "support/RpcClient.h"

namespace {

using namespace velumar::bench;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr int kClientes = 50;
constexpr int kChamadas = 200;
constexpr int kConexoesWrk = 16;
constexpr int kThreadsWrk = 2;
constexpr int kSegundosWrk = 5;
constexpr int kRodadas = 3;
const std::string kAlvo = "/datasnap/rest/TSMBench/Eco/x";

class TSMBench : public platform::rpc::ServerModule {
public:
    std::string Eco(std::string t) { return t; }
    static void Publish(platform::rpc::MethodTable<TSMBench>& t) { t.Publish("Eco", &TSMBench::Eco, {"t"}); }
};

TVelumarServidor& ServidorDoBench() {
    static std::unique_ptr<TVelumarServidor> srv = IniciarServidor("velumar_bench", [](TVelumarServidor& s) {
        // Every client comes from 127.0.0.1 and none logs in: the per-address cap on calls
        // before login would end the TCP run at its 3000th call.
        ConfigLocal().Ini().WriteInteger("ConfigPadrao", "TCPMaxChamadasAntesLoginPorMinuto", 0);
        s.Registro().Register<TSMBench>("DSCBench", "TSMBench");
        s.Registro().AllowBeforeLogin("TSMBench");
    });
    return *srv;
}

// One request to the host; its answer and the session it named.
http::response<http::string_body> PedirAoHost(uint16_t porta, const std::string& autorizacao,
                                              const std::string& pragma = "") {
    asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), porta));
    http::request<http::empty_body> req{http::verb::get, kAlvo, 11};
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::authorization, autorizacao);
    if (!pragma.empty()) req.set(http::field::pragma, pragma);
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    if (res.result_int() != 200) throw std::runtime_error("REST: " + res.body());
    return res;
}

std::string SessaoDe(const http::response<http::string_body>& res) {
    std::string pragma(res[http::field::pragma]);
    return pragma.substr(0, pragma.find(','));  // "dssession=<name>"
}

// The bare reference: Beast's asynchronous server shape, answering every request with one
// fixed response.
class ServidorNu {
public:
    ServidorNu(size_t threads, http::response<http::string_body> resposta)
        : ioc_(int(threads)), acceptor_(ioc_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
          resposta_(std::move(resposta)) {
        resposta_.prepare_payload();
        Aceitar();
        for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { ioc_.run(); });
    }
    ~ServidorNu() {
        ioc_.stop();
        for (auto& t : threads_) t.join();
    }
    uint16_t Porta() const { return acceptor_.local_endpoint().port(); }

private:
    struct Conexao : std::enable_shared_from_this<Conexao> {
        Conexao(tcp::socket s, const http::response<http::string_body>& r) : stream(std::move(s)), modelo(r) {}
        beast::tcp_stream stream;
        beast::flat_buffer buffer;
        http::request<http::string_body> req;
        const http::response<http::string_body>& modelo;
        http::response<http::string_body> res;
        void Ler() {
            req = {};
            http::async_read(stream, buffer, req, [self = shared_from_this()](beast::error_code ec, size_t) {
                if (ec) return;
                self->res = self->modelo;
                self->res.keep_alive(self->req.keep_alive());
                http::async_write(self->stream, self->res, [self](beast::error_code ec, size_t) {
                    if (!ec && self->res.keep_alive()) self->Ler();
                });
            });
        }
    };
    void Aceitar() {
        acceptor_.async_accept(asio::make_strand(ioc_), [this](beast::error_code ec, tcp::socket s) {
            if (!ec) std::make_shared<Conexao>(std::move(s), resposta_)->Ler();
            if (acceptor_.is_open()) Aceitar();
        });
    }
    asio::io_context ioc_;
    tcp::acceptor acceptor_;
    http::response<http::string_body> resposta_;
    std::vector<std::thread> threads_;
};

// A wrk script for callers that keep their session: each wrk thread has its own share of
// `sessoes`, and a request takes one no other request in flight holds; the answer (whose
// Pragma names the session) gives it back. One session is never used by two requests
// at once, as with a caller that keeps its own; a request per session in turn would
// instead queue calls of one session behind each other.
std::string ScriptDeSessoes(const std::vector<std::string>& sessoes) {
    std::string caminho = "/tmp/velumar_bench_host_" + std::to_string(::getpid()) + ".lua";
    FILE* f = std::fopen(caminho.c_str(), "w");
    std::fprintf(f, "local sessoes = {");
    for (const auto& s : sessoes) std::fprintf(f, "\"%s\",", s.c_str());
    std::fprintf(f, "}\nlocal por = math.floor(#sessoes / %d)\n", kThreadsWrk);
    std::fputs(R"(local contador = 0
function setup(thread) thread:set("base", contador * por); contador = contador + 1 end
local livres = nil
function request()
  if livres == nil then
    livres = {}
    for k = 1, por do livres[k] = sessoes[(base or 0) + k] end
  end
  local h = {}
  for k, v in pairs(wrk.headers) do h[k] = v end
  h["Pragma"] = table.remove(livres) or sessoes[(base or 0) + 1]
  return wrk.format(nil, nil, h)
end
function response(status, headers, body)
  local p = headers["Pragma"]
  if p and livres then livres[#livres + 1] = p:match("^[^,]*") end
end
)",
               f);
    std::fclose(f);
    return caminho;
}

// CPU time of this process's children that ended (wrk runs), in seconds.
double CpuDosFilhos() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Requests per second wrk reports; nullopt when wrk is missing or failed.
std::optional<double> Wrk(uint16_t porta, const std::string& autorizacao, const std::string& script = "") {
    std::string cmd = "wrk -t" + std::to_string(kThreadsWrk) + " -c" + std::to_string(kConexoesWrk) + " -d" +
                      std::to_string(kSegundosWrk) + "s -H 'Authorization: " + autorizacao + "' " +
                      (script.empty() ? "" : "-s " + script + " ") + "http://127.0.0.1:" + std::to_string(porta) +
                      kAlvo + " 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return std::nullopt;
    char linha[512];
    std::optional<double> rps;
    bool erros = false;
    while (fgets(linha, sizeof linha, f)) {
        double v = 0;
        if (std::sscanf(linha, "Requests/sec: %lf", &v) == 1) rps = v;
        if (std::string_view(linha).find("Non-2xx") != std::string_view::npos) erros = true;
        std::fputs(linha, stdout);
    }
    pclose(f);
    if (erros) return std::nullopt;
    return rps;
}

// CPU time of the whole process so far, every thread, in seconds.
double CpuDoProcesso() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One wrk run and the CPU this process (the server measured; the other one idles) spent
// per request during it, in microseconds: unlike requests per second, it hardly depends
// on what else the machine runs.
// Beside it, what wrk itself spent per request (both of its threads).
struct Medida {
    std::optional<double> rps;
    double cpuPorPedidoUs = 0;
    double cpuWrkPorPedidoUs = 0;
};
Medida Medir(uint16_t porta, const std::string& autorizacao, const std::string& script = "") {
    const double cpu0 = CpuDoProcesso();
    const double filhos0 = CpuDosFilhos();
    Medida m{Wrk(porta, autorizacao, script)};
    if (m.rps && *m.rps > 0) {
        m.cpuPorPedidoUs = (CpuDoProcesso() - cpu0) * 1e6 / (*m.rps * kSegundosWrk);
        m.cpuWrkPorPedidoUs = (CpuDosFilhos() - filhos0) * 1e6 / (*m.rps * kSegundosWrk);
    }
    return m;
}

// Median of a few figures (they are copied: the caller keeps its order).
double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_RestContraBeast(benchmark::State& state) {
    const uint16_t porta = ServidorDoBench().PortaHTTPEscuta();
    const std::string auth = AutorizacaoWeb();
    for (auto _ : state) {
        std::vector<std::string> sessoes;
        http::response<http::string_body> modelo;
        for (int i = 0; i < kConexoesWrk; ++i) {
            modelo = PedirAoHost(porta, auth);
            sessoes.push_back(SessaoDe(modelo));
        }
        // The bare server answers what the host answers a caller that keeps its session.
        modelo = PedirAoHost(porta, auth, sessoes.front());
        ServidorNu nu(2, modelo);
        const std::string script = ScriptDeSessoes(sessoes);

        // One bare figure against the next varies by a third on a shared machine, more than
        // the servers differ: each round measures the four loads one after the other, and
        // each ratio is the median of the rounds' own ratios, host and bare taken seconds
        // apart.
        std::vector<double> rMantida, rSemSessao, rMantidaPuro, cpuMantida, cpuNu, cpuSemSessao, cpuNuPuro,
            cpuWrkScript, cpuWrkPuro, rpsMantida, rpsNu, rpsNuScript, rpsSemSessao;
        for (int rodada = 1; rodada <= kRodadas; ++rodada) {
            std::printf("-- round %d: host, callers keeping their session --\n", rodada);
            const Medida mMantida = Medir(porta, auth, script);
            std::printf("-- round %d: bare Beast, the same bytes --\n", rodada);
            const Medida mReferencia = Medir(nu.Porta(), auth);
            std::printf("-- round %d: host, callers sending no session --\n", rodada);
            const Medida mSemSessao = Medir(porta, auth);
            std::printf("-- round %d: bare Beast, the same bytes, the kept-session callers --\n", rodada);
            const Medida mReferenciaScript = Medir(nu.Porta(), auth, script);
            const auto mantida = mMantida.rps, referencia = mReferencia.rps, semSessao = mSemSessao.rps,
                       referenciaScript = mReferenciaScript.rps;
            if (!mantida || !referencia || !semSessao || !referenciaScript || *referencia <= 0 ||
                *referenciaScript <= 0) {
                std::remove(script.c_str());
                state.SkipWithError("wrk não informou Requests/sec sem erros (instalado?)");
                return;
            }
            rMantida.push_back(*mantida / *referenciaScript);
            rMantidaPuro.push_back(*mantida / *referencia);
            rSemSessao.push_back(*semSessao / *referencia);
            rpsMantida.push_back(*mantida);
            rpsNu.push_back(*referencia);
            rpsNuScript.push_back(*referenciaScript);
            rpsSemSessao.push_back(*semSessao);
            cpuMantida.push_back(mMantida.cpuPorPedidoUs);
            cpuNu.push_back(mReferenciaScript.cpuPorPedidoUs);
            cpuSemSessao.push_back(mSemSessao.cpuPorPedidoUs);
            cpuNuPuro.push_back(mReferencia.cpuPorPedidoUs);
            cpuWrkScript.push_back(mReferenciaScript.cpuWrkPorPedidoUs);
            cpuWrkPuro.push_back(mReferencia.cpuWrkPorPedidoUs);
            std::printf("round %d: kept %.0f req/s, bare (same callers) %.0f, ratio %.2f; no session %.0f req/s, "
                        "bare (plain wrk) %.0f, ratio %.2f\n",
                        rodada, *mantida, *referenciaScript, rMantida.back(), *semSessao, *referencia,
                        rSemSessao.back());
        }
        std::remove(script.c_str());
        const double razaoMantida = Mediana(rMantida), razaoSemSessao = Mediana(rSemSessao);
        state.SetIterationTime(4.0 * kSegundosWrk * kRodadas);
        state.counters["nu_req_s"] = Mediana(rpsNu);
        state.counters["nu_mesmo_script_req_s"] = Mediana(rpsNuScript);
        state.counters["mantida_req_s"] = Mediana(rpsMantida);
        state.counters["sem_sessao_req_s"] = Mediana(rpsSemSessao);
        state.counters["razao_mantida"] = razaoMantida;
        state.counters["razao_mantida_wrk_puro"] = Mediana(rMantidaPuro);
        state.counters["razao_sem_sessao"] = razaoSemSessao;
        state.counters["sessoes_http_abertas"] = double(ServidorDoBench().DSHTTPService()->Sessions().Count());
        state.counters["cpu_us_mantida"] = Mediana(cpuMantida);
        state.counters["cpu_us_nu"] = Mediana(cpuNu);
        state.counters["cpu_us_sem_sessao"] = Mediana(cpuSemSessao);
        state.counters["cpu_us_wrk_script"] = Mediana(cpuWrkScript);
        state.counters["cpu_us_wrk_puro"] = Mediana(cpuWrkPuro);
        std::printf(
            "CPU per request, server side (medians of %d rounds): kept session %.1f us, bare (same callers) %.1f us; "
            "no session %.1f us, bare (plain wrk) %.1f us\n",
            kRodadas, Mediana(cpuMantida), Mediana(cpuNu), Mediana(cpuSemSessao), Mediana(cpuNuPuro));
        std::printf("CPU per request, wrk side (medians): bare with the kept-session callers %.1f us, plain wrk %.1f us\n",
                    Mediana(cpuWrkScript), Mediana(cpuWrkPuro));
        std::printf(
            "REST (medians of %d rounds): bare %.0f req/s (same callers as the kept sessions: %.0f req/s); kept "
            "session %.0f req/s, ratio %.2f against the same callers (target >= 0.90), %.2f against plain wrk; "
            "no session %.0f req/s, ratio %.2f (target >= 0.60); HTTP sessions open: %zu\n",
            kRodadas, Mediana(rpsNu), Mediana(rpsNuScript), Mediana(rpsMantida), razaoMantida, Mediana(rMantidaPuro),
            Mediana(rpsSemSessao), razaoSemSessao, ServidorDoBench().DSHTTPService()->Sessions().Count());
    }
}

void BM_Tcp(benchmark::State& state) {
    const uint16_t porta = ServidorDoBench().PortaTCPEscuta();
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
    const uint16_t porta = ServidorDoBench().PortaHTTPEscuta();
    const std::string auth = AutorizacaoWeb();
    Rodar(state, kClientes, [porta, auth](std::barrier<>& largada, std::vector<double>& lat) {
        ClienteRest(porta, kAlvo, auth, kChamadas, largada, lat);
    });
}

void BM_Ocioso(benchmark::State& state) {
    for (auto _ : state) {
        const double cpu0 = CpuDoProcesso();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double cpu = CpuDoProcesso() - cpu0;
        const double parede = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(parede);
        state.counters["cpu_ocioso_ms"] = cpu * 1e3;
        state.counters["pct_de_um_nucleo"] = 100.0 * cpu / parede;
        std::printf("Idle: %.1f ms of CPU in %.1f s, %.2f %% of one core (target <= 1 %%)\n", cpu * 1e3, parede,
                    100.0 * cpu / parede);
    }
}

}  // namespace

BENCHMARK(BM_RestContraBeast)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Tcp)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rest)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ocioso)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
