// bench_monitor: the monitor module under 50 clients at once, through the whole service
// object started in this process. `Ativo` over TCP (one session per client) and over REST
// (credentials checked on every request, session kept with the Pragma header) measures
// the path every monitor call takes; `RetornaUsuariosConectados` over TCP, with the 50
// clients listed as point-of-sale terminals, adds one agency look-up per listed client
// on the shared local connection, so the two TCP figures side by side show what that
// connection costs under load. Reports calls per second and the 50th and 99th
// percentiles of the call latency. Needs the private database.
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
#include "host/uSMMonitor.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "support/RpcClient.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;

constexpr int kClientes = 50;
constexpr int kChamadas = 200;

std::string Env(const char* n, const char* def = "") {
    const char* v = std::getenv(n);
    return v && *v ? v : def;
}

struct Ambiente {
    std::unique_ptr<TVelumarServidor> Servidor;
    std::string Autorizacao;  // "Basic ..." of the web caller
};

Ambiente& Amb() {
    static Ambiente a = [] {
        Ambiente r;
        std::string pasta =
            (std::filesystem::temp_directory_path() / ("velumar_bench_monitor_" + std::to_string(::getpid()))).string() + "/";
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

        // The web caller's credentials as the database holds them; the demo ones when
        // missing, never changed when present.
        platform::Connection db(TVelumarServidor::ParametrosGravacao(), "Bench");
        db.Open();
        db.ExecSQL(
            "INSERT IGNORE INTO Parametro (Nome, Valor) VALUES ('DataSnapWebUser', 'velumarweb'), "
            "('DataSnapWebPassword', 'troque-esta-senha')");
        platform::Query q(&db);
        q.Open("SELECT Nome, Valor FROM Parametro WHERE Nome IN ('DataSnapWebUser', 'DataSnapWebPassword')");
        std::string usuario, senha;
        for (q.First(); !q.Eof(); q.Next())
            (q.FieldByName("Nome").AsString() == "DataSnapWebUser" ? usuario : senha) = q.FieldByName("Valor").AsString();
        std::string plain = usuario + ":" + senha;
        std::string b64(beast::detail::base64::encoded_size(plain.size()), '\0');
        b64.resize(beast::detail::base64::encode(b64.data(), plain.data(), plain.size()));
        r.Autorizacao = "Basic " + b64;

        TVelumarServidor::Opcoes op;
        op.PortasLivres = true;
        op.EnderecoEscuta = "127.0.0.1";
        op.PararServico = [] {};
        r.Servidor = std::make_unique<TVelumarServidor>(op);
        if (!r.Servidor->Registro().Find("TSMMonitor"))
            r.Servidor->Registro().Register<TSMMonitor>("DSCMonitor", "TSMMonitor");
        r.Servidor->ServiceCreate();
        r.Servidor->ServiceStart();
        return r;
    }();
    return a;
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
        for (int i = 0; i < kClientes; ++i) threads.emplace_back([&, i] { cliente(largada, porCliente[i]); });
        largada.arrive_and_wait();
        auto inicio = Clock::now();
        for (auto& t : threads) t.join();
        double segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
        std::vector<double> todas;
        for (auto& v : porCliente) todas.insert(todas.end(), v.begin(), v.end());
        Relatar(state, todas, segundos);
    }
}

// Each client a point-of-sale terminal (so it is listed) calling one monitor method.
void Tcp(benchmark::State& state, const char* metodo, int chamadas) {
    const uint16_t porta = Amb().Servidor->PortaTCPEscuta();
    // Reused by every round: a phase ends when all clients have arrived.
    std::barrier<> fim(kClientes);
    Rodar(state, [porta, metodo, chamadas, &fim](std::barrier<>& largada, std::vector<double>& lat) {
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
    Rodar(state, [porta, auth](std::barrier<>& largada, std::vector<double>& lat) {
        boost::asio::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), porta));
        std::string pragma;
        beast::flat_buffer buffer;
        largada.arrive_and_wait();
        for (int k = 0; k < kChamadas; ++k) {
            auto t0 = Clock::now();
            http::request<http::string_body> req{http::verb::get, "/datasnap/rest/TSMMonitor/Ativo", 11};
            req.set(http::field::host, "127.0.0.1");
            req.set(http::field::authorization, auth);
            if (!pragma.empty()) req.set(http::field::pragma, pragma);
            http::write(stream, req);
            http::response<http::string_body> res;
            http::read(stream, buffer, res);
            if (res.result_int() != 200) throw std::runtime_error("REST: " + res.body());
            if (pragma.empty()) {
                std::string p(res[http::field::pragma]);
                pragma = p.substr(0, p.find(','));
            }
            lat.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
    });
}

}  // namespace

BENCHMARK(BM_Tcp_Ativo)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rest_Ativo)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tcp_RetornaUsuariosConectados)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
