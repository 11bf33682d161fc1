// CargaHost: what the host benchmarks share. A service object started in this process
// on free ports of 127.0.0.1 against the private database (VELUMAR_TEST_DB_*), the web
// caller's credentials as the database holds them, N clients started together with the
// calls/s and latency percentiles they saw, and a REST client that keeps its session.
#pragma once

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "host/uSMContainer.h"
#include "platform/core/Base64.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "uGanchos.h"
#include "uRegistroClasses.h"

namespace velumar::bench {

using Clock = std::chrono::steady_clock;

inline std::string Env(const char* n, const char* def = "") {
    const char* v = std::getenv(n);
    return v && *v ? v : def;
}

// The private database's write (read) account, VELUMAR_TEST_DB_* with scripts/db's
// defaults.
inline platform::ConnectionParams ParametrosBanco(bool leitura) {
    platform::ConnectionParams p;
    p.Server = Env("VELUMAR_TEST_DB_HOST", "127.0.0.1");
    p.Port = unsigned(std::stoi(Env("VELUMAR_TEST_DB_PORT", "3307")));
    p.Database = Env("VELUMAR_TEST_DB_DATABASE", "VRK");
    p.UserName = leitura ? Env("VELUMAR_TEST_DB_READ_USER", "velumar_leitura") : Env("VELUMAR_TEST_DB_USER", "velumar");
    p.Password = leitura ? Env("VELUMAR_TEST_DB_READ_PASSWORD", "velumar_leitura")
                         : Env("VELUMAR_TEST_DB_PASSWORD", "velumar");
    return p;
}

// A running service object; `registrar` adds the modules the benchmark calls.
// A benchmark's own write connection, named `nome` in the server's process list, opened on
// first use and kept for the process: the rows a benchmark sets up and removes go through
// it, outside the measured calls.
inline platform::Connection& BancoProprio(const std::string& nome) {
    static std::mutex trava;
    static std::map<std::string, std::unique_ptr<platform::Connection>> abertas;
    std::lock_guard<std::mutex> l(trava);
    auto& c = abertas[nome];
    if (!c) {
        c = std::make_unique<platform::Connection>(ParametrosBanco(false), nome);
        c->Open();
    }
    return *c;
}

inline std::unique_ptr<TVelumarServidor> IniciarServidor(const std::string& nome,
                                                         const std::function<void(TVelumarServidor&)>& registrar) {
    std::string pasta =
        (std::filesystem::temp_directory_path() / (nome + "_" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(pasta);
    SetExeFolder(pasta);
    TConfigLocal& c = ConfigLocal();
    c.SetDatasnapPortaTCP(1414);
    c.SetConexaoGravacao(ParametrosBanco(false));
    c.SetConexaoLeitura(ParametrosBanco(true));
    TVelumarServidor::Opcoes op;
    op.PortasLivres = true;
    op.EnderecoEscuta = "127.0.0.1";
    op.PararServico = [] {};
    op.RegistrarClasses = RegistrarClasses;
    // As the program does at start: the modules' hooks (the counter issue of the form stock,
    // the sales steps of the lower modules) are set before the service takes a call.
    InstalarGanchos();
    auto s = std::make_unique<TVelumarServidor>(op);
    registrar(*s);
    s->ServiceCreate();
    s->ServiceStart();
    return s;
}

// "Basic ..." of the web caller as the database holds it: the demo credentials when
// missing, never changed when present.
inline std::string AutorizacaoWeb() {
    namespace beast = boost::beast;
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
    return "Basic " + platform::Base64Encode(usuario + ":" + senha);
}

inline void Relatar(benchmark::State& state, std::vector<double>& latencias, double segundos) {
    std::sort(latencias.begin(), latencias.end());
    state.SetIterationTime(segundos);
    state.counters["chamadas_por_s"] = double(latencias.size()) / segundos;
    state.counters["p99_us"] = latencias.empty() ? 0 : latencias[size_t(double(latencias.size() - 1) * 0.99)];
    state.counters["p50_us"] = latencias.empty() ? 0 : latencias[latencias.size() / 2];
}

// `clientes` threads run `cliente(largada, latencias)`; the clock starts when all have
// connected and passed the starting barrier.
template <class Cliente>
void Rodar(benchmark::State& state, int clientes, Cliente&& cliente) {
    for (auto _ : state) {
        std::vector<std::vector<double>> porCliente(clientes);
        std::barrier largada(clientes + 1);
        std::vector<std::thread> threads;
        for (int i = 0; i < clientes; ++i) threads.emplace_back([&, i] { cliente(largada, porCliente[i]); });
        largada.arrive_and_wait();
        auto inicio = Clock::now();
        for (auto& t : threads) t.join();
        double segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
        std::vector<double> todas;
        for (auto& v : porCliente) todas.insert(todas.end(), v.begin(), v.end());
        Relatar(state, todas, segundos);
    }
}

// One REST client on a kept-alive connection, keeping the session the first answer names.
inline void ClienteRest(uint16_t porta, const std::string& alvo, const std::string& autorizacao, int chamadas,
                        std::barrier<>& largada, std::vector<double>& lat) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    boost::asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), porta));
    std::string pragma;
    beast::flat_buffer buffer;
    largada.arrive_and_wait();
    for (int k = 0; k < chamadas; ++k) {
        auto t0 = Clock::now();
        http::request<http::string_body> req{http::verb::get, alvo, 11};
        req.set(http::field::host, "127.0.0.1");
        req.set(http::field::authorization, autorizacao);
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
}

}  // namespace velumar::bench
