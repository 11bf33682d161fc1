// Two server programs side by side on one database: each started as a process of its own
// (an instance folder of its own, `--configurar` from the private database's coordinates),
// then N terminals (1, 8 and 16), each a TCP client logged in as the demo seller, make
// one-ticket counter sales in a loop for a few seconds: the pricing of the seat
// (ConfirmarMarcacaoPoltronaPDV) and its recording (ConfirmarPassagem_v3), each terminal
// on departures of its own (demo line 4000's 20:00 outbound, seats 1..40, a new day when
// one fills). For each server and terminal count it prints the sales per second, p50 and
// p99 of a sale, the statements the database received per sale and its CPU per sale (the
// database's process, read from /proc: it must run on this machine), the two servers on
// one line. The servers run one after the other, never at once. Every ticket, sale, trip
// and guard row it wrote is removed at the end.
// Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand:
//   VELUMAR_BENCH_ANTERIOR=<a former SvcVelumarServidor> build/bench/sales/bench_servidores
// VELUMAR_BENCH_NOVO: the program measured against it (build/SvcVelumarServidor);
// VELUMAR_BENCH_SEGUNDOS: seconds per run (5); VELUMAR_BENCH_TERMINAIS: "1,8,16".
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include "platform/rpc/Marshal.h"
#include "platform/rpc/Transfer.h"
#include "support/CargaHost.h"
#include "support/ContagemBanco.h"
#include "support/PacoteVendaDemo.h"
#include "support/PacotesTeste.h"
#include "support/PartidaDemo.h"
#include "support/RpcClient.h"

namespace {

using velumar::bench::Clock;
constexpr const char* kEmpresa = "84995";
constexpr int kPoltronas = 40;

std::atomic<int> g_formulario{0};

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchServidores"); }

int64_t Inteiro(const std::string& sql) {
    platform::Query q(&Banco());
    q.Open(sql);
    return q.Fields(0).AsLargeInt();
}

// A server program running in an instance folder of its own, stopped with SIGTERM.
class Processo {
public:
    Processo(const std::string& programa, const std::string& nome, uint16_t porta) : porta_(porta) {
        pasta_ = std::filesystem::temp_directory_path() / ("velumar_bench_" + nome + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(pasta_);
        const platform::ConnectionParams g = velumar::bench::ParametrosBanco(false);
        const platform::ConnectionParams l = velumar::bench::ParametrosBanco(true);
        const std::map<std::string, std::string> ambiente = {
            {"VELUMAR_DB_HOST", g.Server},         {"VELUMAR_DB_PORT", std::to_string(g.Port)},
            {"VELUMAR_DB_DATABASE", g.Database},   {"VELUMAR_DB_USER", g.UserName},
            {"VELUMAR_DB_PASSWORD", g.Password},   {"VELUMAR_DB_READ_HOST", l.Server},
            {"VELUMAR_DB_READ_PORT", std::to_string(l.Port)}, {"VELUMAR_DB_READ_USER", l.UserName},
            {"VELUMAR_DB_READ_PASSWORD", l.Password}, {"VELUMAR_PORTA", std::to_string(porta)}};
        if (Rodar(programa, {"--home", pasta_.string(), "--configurar"}, ambiente, true) != 0)
            throw std::runtime_error(programa + " --configurar falhou");
        pid_ = Rodar(programa, {"--home", pasta_.string()}, ambiente, false);
        // Up when its port answers.
        for (int i = 0; i < 200; ++i) {
            try {
                boost::asio::io_context io;
                boost::asio::ip::tcp::socket s(io);
                s.connect({boost::asio::ip::make_address("127.0.0.1"), porta_});
                return;
            } catch (const std::exception&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        throw std::runtime_error(programa + " não abriu a porta " + std::to_string(porta_));
    }
    ~Processo() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int st = 0;
            ::waitpid(pid_, &st, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(pasta_, ec);
    }
    uint16_t Porta() const { return porta_; }

private:
    // Runs the program; waits for it and answers its exit code, or answers its pid.
    static int Rodar(const std::string& programa, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& ambiente, bool esperar) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (const auto& [k, v] : ambiente) ::setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(programa.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            if (std::freopen("/dev/null", "w", stdout)) {
            }
            ::execv(programa.c_str(), argv.data());
            ::_exit(127);
        }
        if (!esperar) return pid;
        int st = 0;
        ::waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    std::filesystem::path pasta_;
    uint16_t porta_;
    pid_t pid_ = -1;
};

struct Resultado {
    int vendas = 0, recusas = 0;
    double segundos = 0, cpu = 0;
    velumar::bench::ContagemBanco banco;
    std::vector<double> ms;
};

// n terminals selling for `segundos` on `porta`, each on departures of its own from `dia`.
Resultado Rodar(uint16_t porta, int n, double segundos, platform::TDateTime dia) {
    std::vector<std::unique_ptr<velumar::test::RpcClient>> clientes;
    for (int t = 0; t < n; ++t) {
        auto c = std::make_unique<velumar::test::RpcClient>();
        c->Open("127.0.0.1", porta);
        c->Connect({{"DSEstacao", "CAIXA-01"}, {"DSAuthenticationUser", "1"}, {"DSVersao", "1.0.0.0"},
                    {"DSIp", "127.0.0.1"}, {"DSVersaoSO", "Linux"}});
        const auto login = c->Call("TSMPrincipal", "VerificaLoginTerminalSeccionamento",
                                   {"vendedor", "velumar", "1.0.0.0", "CAIXA-01", "DEMO-0001", nullptr});
        if (!login.Result.as_bool())
            throw std::runtime_error("login recusado: " + boost::json::serialize(login.Out.at(0)));
        clientes.push_back(std::move(c));
    }
    std::vector<velumar::bench::TPartidasDemo> partidas;
    for (int t = 0; t < n; ++t) partidas.emplace_back(platform::TDateTime(double(dia) + 400.0 * t));
    Resultado r;
    std::mutex trava;
    std::atomic<bool> fim{false};
    const velumar::bench::ContagemBanco b0 = velumar::bench::LerContagemBanco();
    const double cpu0 = velumar::bench::CpuDoBanco();
    const auto inicio = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t) {
        threads.emplace_back([&, t] {
            velumar::test::RpcClient& c = *clientes[size_t(t)];
            std::vector<double> ms;
            int vendas = 0, recusas = 0;
            velumar::bench::TPartidaDemo partida;
            int poltrona = kPoltronas + 1;
            while (!fim) {
                if (poltrona > kPoltronas) {
                    std::lock_guard<std::mutex> g(trava);  // the set-up's own connection is shared
                    partida = partidas[size_t(t)].NovaPartida();
                    poltrona = 1;
                }
                const auto antes = Clock::now();
                const auto preco = c.Call("TSMVendas", "ConfirmarMarcacaoPoltronaPDV",
                                          {velumar::bench::PrecificacaoVendaDemo(partida, poltrona,
                                                                                 velumar::bench::SessaoDemo(4601)),
                                           platform::rpc::PacketToJson(vendastest::PacotePassagem({}, false).AsPacket())});
                const auto venda =
                    c.Call("TSMVendas", "ConfirmarPassagem_v3",
                           {velumar::bench::PacoteVendaDemo(partida, 1, poltrona, kEmpresa,
                                                            [] { return int64_t(84950000 + g_formulario++); },
                                                            "Passageiro de balcão"),
                            velumar::bench::ParametrosVendaDemo("4601", 4601, velumar::bench::SessaoDemo(4601)),
                            "", 0, 0, false});
                ++poltrona;
                if (preco.Result.as_bool() && venda.Result.as_bool()) {
                    ++vendas;
                    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - antes).count());
                } else if (recusas++ == 0 && t == 0) {
                    std::fprintf(stderr, "recusa: %s %s\n", boost::json::serialize(preco.Out).substr(0, 200).c_str(),
                                 boost::json::serialize(venda.Out).substr(0, 200).c_str());
                }
                if (Clock::now() - inicio > std::chrono::duration<double>(segundos)) fim = true;
            }
            std::lock_guard<std::mutex> g(trava);
            r.vendas += vendas;
            r.recusas += recusas;
            r.ms.insert(r.ms.end(), ms.begin(), ms.end());
        });
    }
    for (auto& t : threads) t.join();
    r.segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
    r.cpu = velumar::bench::CpuDoBanco() - cpu0;
    r.banco = velumar::bench::Entre(b0, velumar::bench::LerContagemBanco());
    std::sort(r.ms.begin(), r.ms.end());
    for (auto& c : clientes) c->Close();
    for (auto& p : partidas) p.Remover();
    return r;
}

void Limpar(int64_t vendaAntes) {
    velumar::bench::RemoverBilhetesDemo(Banco(), kEmpresa);
    Banco().ExecSQL("DELETE FROM VRK.Venda WHERE Pessoa_Id_Vendedor = 4601 AND Id > " + std::to_string(vendaAntes) +
                    " AND NOT EXISTS (SELECT 1 FROM VRK.VendaItem WHERE VendaItem.Venda_Id = Venda.Id)");
}

}  // namespace

int main() {
    const double segundos = std::stod(velumar::bench::Env("VELUMAR_BENCH_SEGUNDOS", "5"));
    std::vector<int> ns;
    {
        std::istringstream in(velumar::bench::Env("VELUMAR_BENCH_TERMINAIS", "1,8,16"));
        std::string n;
        while (std::getline(in, n, ',')) ns.push_back(std::stoi(n));
    }
    std::vector<std::pair<std::string, std::string>> programas;
    if (const std::string a = velumar::bench::Env("VELUMAR_BENCH_ANTERIOR"); !a.empty()) programas.push_back({"anterior", a});
    programas.push_back(
        {"novo", std::filesystem::absolute(velumar::bench::Env("VELUMAR_BENCH_NOVO", "build/SvcVelumarServidor")).string()});
    const int64_t vendaAntes = Inteiro("SELECT IFNULL(MAX(Id), 0) FROM VRK.Venda");
    Limpar(vendaAntes);
    std::map<std::pair<std::string, int>, Resultado> resultados;
    int dia = 0;
    for (size_t i = 0; i < programas.size(); ++i) {
        const auto& [nome, programa] = programas[i];
        Processo servidor(programa, nome, uint16_t(21400 + (::getpid() % 500) * 2 + i));
        // The warm-up, on days of its own: a run's tickets stay until the end.
        Rodar(servidor.Porta(), 1, 1.0, platform::EncodeDate(uint16_t(2040 + 10 * dia++), 1, 1));
        for (int n : ns)
            resultados[{nome, n}] =
                Rodar(servidor.Porta(), n, segundos, platform::EncodeDate(uint16_t(2040 + 10 * dia++), 1, 1));
    }
    std::printf("%9s", "terminais");
    for (const auto& p : programas)
        std::printf(" | %-8s %9s %7s %7s %9s %9s", p.first.c_str(), "vendas/s", "p50 ms", "p99 ms", "cmd/venda",
                    "cpu ms");
    std::printf("\n");
    for (int n : ns) {
        std::printf("%9d", n);
        for (const auto& p : programas) {
            const Resultado& r = resultados[{p.first, n}];
            const auto pct = [&](double q) { return r.ms.empty() ? 0.0 : r.ms[size_t(double(r.ms.size() - 1) * q)]; };
            std::printf(" | %-8s %9.1f %7.1f %7.1f %9.1f %9.2f", "", r.vendas / r.segundos, pct(0.5), pct(0.99),
                        r.vendas ? double(r.banco.recebidos) / r.vendas : 0.0, r.vendas ? r.cpu * 1000.0 / r.vendas : 0.0);
        }
        std::printf("\n");
    }
    std::printf("(comandos e cpu por venda contam também a preparação das partidas: dois comandos a cada %d vendas)\n",
                kPoltronas);
    Limpar(vendaAntes);
    return 0;
}
