// Many-terminal benchmark: N terminals (1, 8 and 32), each a TCP client logged in with a
// session of its own, record one-ticket BP-e sales (ConfirmarPassagem_v3) in a loop for a
// few seconds: first each on departures of its own (demo line 4000's 20:00 outbound, a day
// per departure, seats 1..40), then all on one departure at a time, racing for the same
// next free seat (the seat guard's contention: one wins, the others are refused and move
// on). For each run it prints the sales per second, p50 and p99 of a sale, the statements
// per sale, the database server's CPU per sale (its process's user + system time, read
// from /proc: the database must run on this machine), and, as its ratio, the sales per
// second against the same statements replayed bare, each terminal's in its order, by N
// Connector/C clients at once (each replayed transaction rolled back, so the replay finds
// the departures as the run found them; aim: at least 0.8). After each run it checks that
// no seat holds two valid tickets and exits non-zero when one does. Every ticket, sale,
// trip and guard row it wrote is removed at the end.
// Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
// VELUMAR_BENCH_SEGUNDOS: seconds per run (3); VELUMAR_BENCH_TERMINAIS: "1,8,32".
#include <mysql.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/uCLPassagem.h"
#include "platform/db/Query.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Session.h"
#include "platform/rpc/Transfer.h"
#include "support/CargaHost.h"
#include "support/ContagemBanco.h"
#include "support/PacoteVendaDemo.h"
#include "support/PacotesTeste.h"
#include "support/PartidaDemo.h"
#include "support/RpcClient.h"

namespace {

using velumar::bench::Clock;
constexpr const char* kEmpresa = "84998";
constexpr int kPoltronas = 40;

std::atomic<int> g_formulario{0};

void Executar(const std::string& sql) { velumar::bench::BancoProprio("Bench").ExecSQL(sql); }

// One priced row on the departure and seat, a form number of its own (the row the sale
// recording benchmark sends).
boost::json::value Pacote(const velumar::bench::TPartidaDemo& partida, int poltrona) {
    return velumar::bench::PacoteVendaDemo(partida, 1, poltrona, kEmpresa,
                                           [] { return int64_t(84500000 + g_formulario++); }, "Passageiro de terminal");
}

boost::json::value Parametros(int terminal) {
    uCLPassagem::TConfirmacaoParam p;
    p.Agencia_Codigo = "0001";
    p.Agente_CodigoSAT = "3001";
    p.Funcionario_Id = 849000 + terminal;
    p.Usuario_Id = 3002;
    p.TipoConfirmacao = uCLPassagem::ctConfirmacao;
    p.Sessao.Usuario_Id = 3002;
    p.Sessao.Seccionamento_Id = 1;
    p.Sessao.Seccionamento_Codigo = "0001";
    return platform::rpc::TransferToJson(p);
}

// A terminal: its client, logged in at agency 0001, and every statement its session's
// connections send while `ouvindo`, in order.
struct Terminal {
    velumar::test::RpcClient cliente;
    std::mutex trava;
    std::vector<std::string> comandos;
    std::atomic<bool> ouvindo{false};

    void Abrir(TVelumarServidor& srv, int numero) {
        cliente.Open("127.0.0.1", srv.PortaTCPEscuta());
        cliente.Connect(velumar::test::RpcClient::TerminalProperties(std::to_string(numero)));
        platform::rpc::Principal p;
        p.Usuario_Id = 3002;
        p.Usuario_Login = "admin";
        p.Seccionamento_Id = 1;
        p.Seccionamento_Codigo = "0001";
        p.Terminal_Id = 1;
        auto s = srv.DSServer()->Sessions().Find(cliente.SessionName());
        s->SetPrincipal(p);
        platform::rpc::CallScope escopo(s.get(), nullptr);
        auto ouvir = [this](const platform::StatementEvent& e) {
            if (!ouvindo) return;
            std::lock_guard<std::mutex> g(trava);
            comandos.emplace_back(e.Sql);
        };
        VelumarServidor->ConexaoMysqlGravacao()->SetStatementObserver(ouvir);
        VelumarServidor->ConexaoMysqlLeitura()->SetStatementObserver(ouvir);
    }
};

// The departures of a run: each terminal's own, or one shared at a time whose next free
// seat every terminal tries.
class Partidas {
public:
    Partidas(int terminais, bool compartilhada, platform::TDateTime primeiroDia)
        : compartilhada_(compartilhada) {
        for (int t = 0; t < (compartilhada ? 1 : terminais); ++t)
            proprias_.push_back({velumar::bench::TPartidasDemo(
                                     platform::TDateTime(double(primeiroDia) + 40.0 * t)),
                                 {}, kPoltronas + 1});
    }
    // The departure and seat terminal `t` tries next.
    std::pair<velumar::bench::TPartidaDemo, int> Proxima(int t) {
        std::lock_guard<std::mutex> g(trava_);
        Propria& p = proprias_[compartilhada_ ? 0 : size_t(t)];
        if (p.poltrona > kPoltronas) {
            p.atual = p.dias.NovaPartida();
            p.poltrona = 1;
        }
        return {p.atual, p.poltrona};
    }
    // The seat was taken (by this terminal or, refused, by another): the next one is tried.
    void Tentada(int t, const velumar::bench::TPartidaDemo& partida, int poltrona) {
        std::lock_guard<std::mutex> g(trava_);
        Propria& p = proprias_[compartilhada_ ? 0 : size_t(t)];
        if (p.atual.viagem == partida.viagem && p.poltrona == poltrona) ++p.poltrona;
    }
    void Remover() {
        for (auto& p : proprias_) p.dias.Remover();
    }

private:
    struct Propria {
        velumar::bench::TPartidasDemo dias;
        velumar::bench::TPartidaDemo atual;
        int poltrona;
    };
    bool compartilhada_;
    std::mutex trava_;
    std::vector<Propria> proprias_;
};

struct Resultado {
    int vendas = 0, recusas = 0;
    double segundos = 0, cpu = 0, segundosCru = 0;
    size_t comandos = 0;
    std::vector<double> ms;
    int duplas = 0, falhasCru = 0;
};

// The statements of each terminal replayed by a bare client of its own, all at once; each
// transaction rolled back. Answers the seconds the slowest took.
double ReplayCru(const std::vector<std::unique_ptr<Terminal>>& terminais, int n, int& falhas) {
    std::atomic<int> erros{0};
    std::vector<std::thread> threads;
    const auto inicio = Clock::now();
    for (int t = 0; t < n; ++t) {
        threads.emplace_back([&, t] {
            const platform::ConnectionParams p = velumar::bench::ParametrosBanco(false);
            MYSQL* m = mysql_init(nullptr);
            unsigned protocolo = MYSQL_PROTOCOL_TCP;
            mysql_options(m, MYSQL_OPT_PROTOCOL, &protocolo);
            mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
            if (!mysql_real_connect(m, p.Server.c_str(), p.UserName.c_str(), p.Password.c_str(), p.Database.c_str(),
                                    p.Port, nullptr, CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS | CLIENT_MULTI_STATEMENTS)) {
                ++erros;
                mysql_close(m);
                return;
            }
            mysql_query(m, "SET SESSION sql_mode = 'STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES,NO_ENGINE_SUBSTITUTION'");
            for (const std::string& c : terminais[size_t(t)]->comandos) {
                const std::string sql = c == "COMMIT" ? std::string("ROLLBACK") : c;
                if (mysql_real_query(m, sql.data(), sql.size()) != 0) ++erros;
                do {
                    if (MYSQL_RES* r = mysql_store_result(m)) mysql_free_result(r);
                } while (mysql_next_result(m) == 0);
            }
            mysql_query(m, "ROLLBACK");
            mysql_close(m);
        });
    }
    for (auto& t : threads) t.join();
    falhas = erros;
    return std::chrono::duration<double>(Clock::now() - inicio).count();
}

Resultado Rodar(TVelumarServidor& srv, std::vector<std::unique_ptr<Terminal>>& terminais, int n, bool compartilhada,
                double segundos, platform::TDateTime primeiroDia) {
    Resultado r;
    Partidas partidas(n, compartilhada, primeiroDia);
    for (int t = 0; t < n; ++t) {
        terminais[size_t(t)]->comandos.clear();
        terminais[size_t(t)]->ouvindo = true;
    }
    (void)srv;
    std::mutex trava;
    std::atomic<bool> fim{false};
    std::vector<std::thread> threads;
    const double cpu0 = velumar::bench::CpuDoBanco();
    const auto inicio = Clock::now();
    for (int t = 0; t < n; ++t) {
        threads.emplace_back([&, t] {
            Terminal& term = *terminais[size_t(t)];
            int vendas = 0, recusas = 0;
            std::vector<double> ms;
            while (!fim) {
                auto [partida, poltrona] = partidas.Proxima(t);
                const boost::json::array args = {Pacote(partida, poltrona), Parametros(t), "", 0, 0, false};
                const auto antes = Clock::now();
                const auto resposta = term.cliente.Call("TSMVendas", "ConfirmarPassagem_v3", args);
                const double duracao = std::chrono::duration<double, std::milli>(Clock::now() - antes).count();
                if (resposta.Result.as_bool()) {
                    ++vendas;
                    ms.push_back(duracao);
                } else {
                    // The first refusal of a run is shown: a refusal other than the seat
                    // taken means the run measures nothing.
                    if (recusas++ == 0 && t == 0)
                        std::fprintf(stderr, "recusa: %s\n",
                                     boost::json::value_to<std::string>(resposta.Out.at(0)).c_str());
                }
                partidas.Tentada(t, partida, poltrona);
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
    for (int t = 0; t < n; ++t) {
        terminais[size_t(t)]->ouvindo = false;
        r.comandos += terminais[size_t(t)]->comandos.size();
    }
    std::sort(r.ms.begin(), r.ms.end());
    {
        platform::Query q(&velumar::bench::BancoProprio("Bench"));
        q.Open(std::string("SELECT COUNT(*) FROM (SELECT 1 FROM DaROD.MSGPA50 WHERE CodLin = '4000' AND SitBilh = 'N' "
                           "AND Saida >= '") +
               platform::FormatDateTime("yyyy-mm-dd", primeiroDia) +
               "' AND Poltrona IS NOT NULL GROUP BY Saida, HorInic, Sentido, Poltrona HAVING COUNT(*) > 1) D");
        r.duplas = int(q.Fields(0).AsInteger());
    }
    r.segundosCru = ReplayCru(terminais, n, r.falhasCru);
    partidas.Remover();
    return r;
}

void Limpar() {
    velumar::bench::RemoverBilhetesDemo(velumar::bench::BancoProprio("Bench"), kEmpresa);
    Executar("DELETE FROM VRK.Venda WHERE Pessoa_Id_Vendedor BETWEEN 849000 AND 849999");
}

}  // namespace

int main() {
    const double segundos = std::stod(velumar::bench::Env("VELUMAR_BENCH_SEGUNDOS", "3"));
    std::vector<int> ns;
    {
        std::istringstream in(velumar::bench::Env("VELUMAR_BENCH_TERMINAIS", "1,8,32"));
        std::string n;
        while (std::getline(in, n, ',')) ns.push_back(std::stoi(n));
    }
    Limpar();
    auto srv = velumar::bench::IniciarServidor("velumar_bench_terminais", [](TVelumarServidor&) {});
    std::vector<std::unique_ptr<Terminal>> terminais;
    for (int t = 0; t < *std::max_element(ns.begin(), ns.end()); ++t) {
        terminais.push_back(std::make_unique<Terminal>());
        terminais.back()->Abrir(*srv, t + 1);
    }
    // A warm-up sale per terminal (sessions, caches, the statement forms), on its own day.
    Rodar(*srv, terminais, int(terminais.size()), false, 0.5, platform::EncodeDate(2031, 1, 1));
    int falhas = 0;
    std::printf("%-10s %9s %9s %9s %9s %9s %9s %11s %12s %8s %7s\n", "partidas", "terminais", "vendas/s", "p50 ms",
                "p99 ms", "recusas", "cmd/venda", "cpu ms/venda", "cru vendas/s", "razão", "duplas");
    int dia = 0;
    for (bool compartilhada : {false, true}) {
        for (int n : ns) {
            const Resultado r = Rodar(*srv, terminais, n, compartilhada, segundos,
                                      platform::EncodeDate(uint16_t(2035 + 4 * dia++), 1, 1));
            const double vendasS = r.vendas / r.segundos;
            const double cruS = r.vendas / r.segundosCru;
            const auto pct = [&](double q) { return r.ms.empty() ? 0.0 : r.ms[size_t(double(r.ms.size() - 1) * q)]; };
            std::printf("%-10s %9d %9.1f %9.1f %9.1f %9d %9.1f %11.1f %12.1f %8.2f %7d%s\n",
                        compartilhada ? "uma" : "próprias", n, vendasS, pct(0.5), pct(0.99), r.recusas,
                        r.vendas ? double(r.comandos) / r.vendas : 0.0, r.vendas ? r.cpu * 1000.0 / r.vendas : 0.0, cruS,
                        vendasS / cruS, r.duplas,
                        r.falhasCru ? (" (" + std::to_string(r.falhasCru) + " comandos recusados no replay)").c_str() : "");
            std::fflush(stdout);
            if (r.duplas) falhas++;
        }
    }
    for (auto& t : terminais) t->cliente.Close();
    srv.reset();
    Limpar();
    if (falhas) std::printf("ERRO: poltrona com dois bilhetes válidos\n");
    return falhas ? 1 : 0;
}
