// Bancada: the harness of the benchmarks that call a server module over TCP and weigh each
// call against the statements it sent. One service object of this process on free ports
// (CargaHost.h), one client logged in as the demo administrator whose session's statements
// are counted (ClienteMedido.h), the counters, the measures per call, the reporter that
// keeps each run's time, and the line each measured call prints after the runs:
//   "<call>: X ms por chamada, N comandos com Y ms no banco; chamada / comandos: Zx (meta:
//   no máximo 2x)", what the database counted of it (the statements it received from every
//   connection of the server, the local one included, and those it ran inside routines and
//   triggers: ContagemBanco.h), and what the benchmark adds (per ticket, a statement
//   budget).
// One Bancada per program, used from the benchmark thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/CargaHost.h"
#include "support/ClienteMedido.h"
#include "support/ContagemBanco.h"
#include "support/OrcamentoComandos.h"
#include "support/Relator.h"
#include "support/RpcClient.h"

namespace velumar::bench {

// A measured call: its statements' database time and count per call, the units (tickets,
// rows) one call handles, and the run's name in the benchmark report.
struct Medida {
    double sqlNsPorChamada = 0;
    double comandosPorChamada = 0;
    // As the database counted them: received from any of the server's connections, and
    // run inside stored routines and triggers.
    double recebidosPorChamada = 0;
    double rotinasPorChamada = 0;
    int unidades = 1;
    std::string execucao;
};

class Bancada {
public:
    using Registro = std::function<void(TVelumarServidor&)>;
    // What a benchmark adds to a call's line, given its measure and time per call (ms).
    using Complemento = std::function<std::string(const std::string& nome, const Medida& m, double ms)>;

    explicit Bancada(std::string nome, Registro registrar = [](TVelumarServidor&) {})
        : nome_(std::move(nome)), registrar_(std::move(registrar)) {}

    // Started at the first use.
    TVelumarServidor& Servidor() {
        if (!servidor_) servidor_ = IniciarServidor(nome_, registrar_);
        return *servidor_;
    }
    // Connected, logged in and heard at the first use.
    velumar::test::RpcClient& Cliente() {
        if (!clienteAberto_) {
            AbrirClienteMedido(Servidor(), cliente_, sqlNs, comandos);
            clienteAberto_ = true;
        }
        return cliente_;
    }

    // Before the timed loop, after the warm-up call.
    void Zerar() {
        sqlNs = 0;
        comandos = 0;
        foraDaMedida_ = {};
        banco0_ = LerContagemBanco();
    }
    // Runs a loop's set-up between measured calls (rows a call needs, a check that is not
    // the measured call) without counting its statements.
    template <typename F>
    auto ForaDaMedida(F&& f) {
        const int64_t ns = sqlNs, n = comandos;
        struct Repor {
            Bancada& b;
            int64_t ns, n;
            ContagemBanco antes;
            ~Repor() {
                b.sqlNs = ns;
                b.comandos = n;
                b.foraDaMedida_ += Entre(antes, LerContagemBanco());
            }
        } repor{*this, ns, n, LerContagemBanco()};
        return f();
    }
    // The counters of the finished loop, per iteration, kept under `nome`; the run is
    // "BM_<nome>" unless told.
    Medida& Registrar(const std::string& nome, const benchmark::State& state, int unidades = 1,
                      std::string execucao = {}) {
        Medida& m = medidas[nome];
        m.sqlNsPorChamada = double(sqlNs.load()) / double(state.iterations());
        m.comandosPorChamada = double(comandos.load()) / double(state.iterations());
        // The readings around each set-up are statements received too: two per iteration
        // that had one, one for the closing reading.
        ContagemBanco feito = Entre(banco0_, LerContagemBanco());
        feito.recebidos -= foraDaMedida_.recebidos + 2 * foraDaMedida_.vezes;
        feito.rotinas -= foraDaMedida_.rotinas;
        m.recebidosPorChamada = double(feito.recebidos) / double(state.iterations());
        m.rotinasPorChamada = double(feito.rotinas) / double(state.iterations());
        m.unidades = unidades;
        m.execucao = execucao.empty() ? "BM_" + nome : std::move(execucao);
        return m;
    }

    // Runs the program's benchmarks (`antes` and `depois` around them: clean-ups), then
    // prints each measured call's line with `complemento` after it.
    int Rodar(int argc, char** argv, const Complemento& complemento = {}, const std::function<void()>& antes = {},
              const std::function<void()>& depois = {}) {
        benchmark::Initialize(&argc, argv);
        if (antes) antes();
        Relator rel;
        benchmark::RunSpecifiedBenchmarks(&rel);
        if (depois) depois();
        for (const auto& [nome, m] : medidas) {
            const double ms = rel.Tempo(m.execucao);
            if (ms <= 0 || m.sqlNsPorChamada <= 0) continue;
            const double sql = m.sqlNsPorChamada / 1e6;
            std::printf("%s: %.2f ms por chamada, %.0f comandos com %.2f ms no banco (o banco recebeu %.0f e rodou "
                        "%.0f em rotinas); chamada / comandos: %.2fx (meta: no máximo 2x)%s\n",
                        nome.c_str(), ms, m.comandosPorChamada, sql, m.recebidosPorChamada, m.rotinasPorChamada,
                        ms / sql,
                        complemento ? complemento(nome, m, ms).c_str() : "");
        }
        std::fflush(stdout);
        // The server stops here, while the process's settings and logs it uses at its end
        // still exist (they are statics made after this object).
        if (clienteAberto_) cliente_.Close();
        servidor_.reset();
        return 0;
    }

    std::atomic<int64_t> sqlNs{0};
    std::atomic<int64_t> comandos{0};
    std::map<std::string, Medida> medidas;

private:
    std::string nome_;
    Registro registrar_;
    std::unique_ptr<TVelumarServidor> servidor_;
    velumar::test::RpcClient cliente_;
    bool clienteAberto_ = false;
    // The set-ups' counts and how many there were.
    struct ForaDaMedidaTotal : ContagemBanco {
        int64_t vezes = 0;
        ForaDaMedidaTotal& operator+=(const ContagemBanco& c) {
            ContagemBanco::operator+=(c);
            ++vezes;
            return *this;
        }
    };
    ContagemBanco banco0_;
    ForaDaMedidaTotal foraDaMedida_;
};

// "; X ms por <unidade>" and the call's statement budget in `orcamento`.
inline Bancada::Complemento PorUnidadeComOrcamento(const char* unidade, const std::map<std::string, int>& orcamento) {
    return [unidade, &orcamento](const std::string& nome, const Medida& m, double ms) {
        char linha[80];
        std::snprintf(linha, sizeof linha, "; %.3f ms por %s", ms / m.unidades, unidade);
        return linha + OrcamentoComandos(orcamento, nome, m.comandosPorChamada, m.unidades, unidade);
    };
}

}  // namespace velumar::bench
