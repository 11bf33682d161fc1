// bench_host: a trivial call through the whole service object, 50 clients at once, over
// TCP (one session per client) and over REST (credentials checked on every request
// against the parameters, session kept with the Pragma header). Reports calls per
// second and the 99th percentile of the call latency; a bare-Eco call with no database
// work, so what is measured is the host's own path. Needs the private database.
#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/core/detail/base64.hpp>
#include <boost/beast/http.hpp>

#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "host/uSMContainer.h"
#include "platform/db/Connection.h"
#include "platform/rpc/Module.h"
#include "support/RpcClient.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;

constexpr int kClientes = 50;
constexpr int kChamadas = 200;
const char* kUsuarioWeb = "bench-web";
const char* kSenhaWeb = "bench-senha";

class TSMBench : public platform::rpc::ServerModule {
public:
    std::string Eco(std::string t) { return t; }
    static void Publish(platform::rpc::MethodTable<TSMBench>& t) { t.Publish("Eco", &TSMBench::Eco, {"t"}); }
};

std::string Env(const char* n, const char* def = "") {
    const char* v = std::getenv(n);
    return v && *v ? v : def;
}

TVelumarServidor& Servidor() {
    static std::unique_ptr<TVelumarServidor> srv = [] {
        std::string pasta = (std::filesystem::temp_directory_path() / ("velumar_bench_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(pasta);
        SetExeFolder(pasta);
        TConfigLocal& c = ConfigLocal();
        c.SetDatasnapPortaTCP(1414);
        c.SetSServidorGravacao(Env("VELUMAR_TEST_DB_HOST", "127.0.0.1"));
        c.SetPortaGravacao(std::stoi(Env("VELUMAR_TEST_DB_PORT", "3307")));
        c.SetSBancoGravacao(Env("VELUMAR_TEST_DB_DATABASE", "VRK"));
        c.SetSUsuarioGravacao(Env("VELUMAR_TEST_DB_USER", "velumar"));
        c.SetSSenhaGravacao(Env("VELUMAR_TEST_DB_PASSWORD", "velumar"));
        c.SetSServidorLeitura(c.GetSServidorGravacao());
        c.SetPortaLeitura(c.GetPortaGravacao());
        c.SetSBancoLeitura(c.GetSBancoGravacao());
        c.SetSUsuarioLeitura(Env("VELUMAR_TEST_DB_READ_USER", "velumar_leitura"));
        c.SetSSenhaLeitura(Env("VELUMAR_TEST_DB_READ_PASSWORD", "velumar_leitura"));
        TVelumarServidor::Opcoes op;
        op.PortasLivres = true;
        op.EnderecoEscuta = "127.0.0.1";
        op.PararServico = [] {};
        auto s = std::make_unique<TVelumarServidor>(op);
        s->Registro().Register<TSMBench>("DSCBench", "TSMBench");
        s->Registro().AllowBeforeLogin("TSMBench");
        s->ServiceCreate();
        s->ServiceStart();
        platform::Connection db(TVelumarServidor::ParametrosGravacao(), "Bench");
        db.Open();
        db.ExecSQL(std::string("INSERT INTO Parametro (Nome, Valor) VALUES ('DataSnapWebUser', '") + kUsuarioWeb +
                   "') ON DUPLICATE KEY UPDATE Valor = VALUES(Valor)");
        db.ExecSQL(std::string("INSERT INTO Parametro (Nome, Valor) VALUES ('DataSnapWebPassword', '") + kSenhaWeb +
                   "') ON DUPLICATE KEY UPDATE Valor = VALUES(Valor)");
        return s;
    }();
    return *srv;
}

void Relatar(benchmark::State& state, std::vector<double>& latencias, double segundos) {
    std::sort(latencias.begin(), latencias.end());
    state.SetIterationTime(segundos);
    state.counters["chamadas_por_s"] = double(latencias.size()) / segundos;
    state.counters["p99_us"] = latencias.empty() ? 0 : latencias[size_t(double(latencias.size() - 1) * 0.99)];
    state.counters["p50_us"] = latencias.empty() ? 0 : latencias[latencias.size() / 2];
}

template <class Cliente>
void Rodar(benchmark::State& state, Cliente&& cliente) {
    for (auto _ : state) {
        std::vector<std::vector<double>> porCliente(kClientes);
        std::barrier largada(kClientes + 1);
        std::vector<std::thread> threads;
        for (int i = 0; i < kClientes; ++i)
            threads.emplace_back([&, i] { cliente(largada, porCliente[i]); });
        largada.arrive_and_wait();
        auto inicio = Clock::now();
        for (auto& t : threads) t.join();
        double segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
        std::vector<double> todas;
        for (auto& v : porCliente) todas.insert(todas.end(), v.begin(), v.end());
        Relatar(state, todas, segundos);
    }
}

void BM_Tcp(benchmark::State& state) {
    const uint16_t porta = Servidor().PortaTCPEscuta();
    Rodar(state, [porta](std::barrier<>& largada, std::vector<double>& lat) {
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
    std::string plain = std::string(kUsuarioWeb) + ":" + kSenhaWeb;
    std::string auth(beast::detail::base64::encoded_size(plain.size()), '\0');
    auth.resize(beast::detail::base64::encode(auth.data(), plain.data(), plain.size()));
    auth = "Basic " + auth;
    Rodar(state, [porta, auth](std::barrier<>& largada, std::vector<double>& lat) {
        boost::asio::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), porta));
        std::string pragma;
        beast::flat_buffer buffer;
        largada.arrive_and_wait();
        for (int k = 0; k < kChamadas; ++k) {
            auto t0 = Clock::now();
            http::request<http::string_body> req{http::verb::get, "/datasnap/rest/TSMBench/Eco/x", 11};
            req.set(http::field::host, "127.0.0.1");
            req.set(http::field::authorization, auth);
            if (!pragma.empty()) req.set(http::field::pragma, pragma);
            http::write(stream, req);
            http::response<http::string_body> res;
            http::read(stream, buffer, res);
            if (pragma.empty()) {
                std::string p(res[http::field::pragma]);
                pragma = p.substr(0, p.find(','));
            }
            lat.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
    });
}

}  // namespace

BENCHMARK(BM_Tcp)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rest)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
