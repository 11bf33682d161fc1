// Parcels benchmark over TCP: the classic CarregarEncomenda of a parcel with 1, 5 and 20
// legs (the tariff recomputed, one distance statement per leg) against the statements it
// sent (aim: at most 2x), and RastrearEncomenda over a month of demo parcels (a sender's
// 300 parcels of two legs each, 600 rows) whose packet's cost per row is weighed against a
// bare fetch of the same statement and rows on a connection of the benchmark's own (aim:
// at most 2x). Parcels are made on the demo line 4000 (trip 4001) and removed at the end.
// Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "parcels/uSMEncomendas.h"
#include "platform/db/Query.h"
#include "support/BuscaCrua.h"
#include "support/Bancada.h"

namespace {

velumar::bench::Bancada g_bancada("velumar_bench_encomendas");
std::vector<std::string> g_limpeza;
constexpr int kParcelasMes = 300;
int32_t g_remetenteMes = 0;
double g_linhasMes = 0;
double g_cruaNsPorLinha = 0;

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchEncomendas"); }

int32_t Inserir(const std::string& sql) {
    Banco().ExecSQL(sql);
    return int32_t(Banco().LastInsertId());
}

// A parcel of the demo sender 70001 registered on `dia` with n legs along line 4000.
int32_t Parcela(int pernas, const std::string& dia = "2027-06-14", int32_t remetente = 70001) {
    const int32_t id = Inserir(
        "INSERT INTO VRK.Encomenda (DataRegistro, HoraRegistro, Seccionamento_Id_AgenciaEmitente, "
        "Pessoa_Id_AgenteEmitente, Pessoa_Id_Remetente, Pessoa_Nome_Destinatario, Confirmada, FormaPagamento, "
        "ValorTarifa) VALUES ('" + dia + "', '10:00:00', 1, 3001, " + std::to_string(remetente) +
        ", 'Bench destinatário', 1, 'Dinheiro', 40)");
    const std::string e = std::to_string(id);
    const char* trechos[] = {"(1, 2202)", "(2202, 2203)"};
    for (int i = 0; i < pernas; ++i) {
        const std::string t = trechos[i % 2];
        Banco().ExecSQL("INSERT INTO VRK.EncomendaExpedicao (Encomenda_Id, Viagem_Id, Seccionamento_Id_Inicial, "
                        "Seccionamento_Id_Final) VALUES (" + e + ", 4001, " + t.substr(1, t.size() - 2) + ")");
    }
    g_limpeza.push_back("DELETE FROM VRK.EncomendaExpedicao WHERE Encomenda_Id = " + e);
    g_limpeza.push_back("DELETE FROM VRK.Encomenda WHERE Id = " + e);
    return id;
}

void BM_CarregarEncomenda(benchmark::State& state) {
    const int n = int(state.range(0));
    auto& c = g_bancada.Cliente();
    const int32_t id = Parcela(n);
    c.Call("TSMEncomendas", "CarregarEncomenda", {id});  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMEncomendas", "CarregarEncomenda", {id}));
    g_bancada.Registrar("CarregarEncomenda/" + std::to_string(n), state, n,
                        "BM_CarregarEncomenda/" + std::to_string(n) + "/iterations:50");
}

// The month: one sender of its own, ten parcels a day over 30 days of July 2027.
void Mes() {
    if (g_remetenteMes) return;
    g_remetenteMes = Inserir("INSERT INTO VRK.Pessoa (Nome, Tipo) VALUES ('Bench remetente do mês', 'Fisica')");
    g_limpeza.push_back("DELETE FROM VRK.Pessoa WHERE Id = " + std::to_string(g_remetenteMes));
    for (int i = 0; i < kParcelasMes; ++i) {
        char dia[16];
        std::snprintf(dia, sizeof dia, "2027-07-%02d", 1 + i % 30);
        Parcela(2, dia, g_remetenteMes);
    }
}

void BM_RastrearEncomenda(benchmark::State& state) {
    Mes();
    auto& c = g_bancada.Cliente();
    const boost::json::array args{0, g_remetenteMes, "", "", 0};
    c.Call("TSMEncomendas", "RastrearEncomenda", args);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMEncomendas", "RastrearEncomenda", args));
    g_bancada.Registrar("RastrearEncomenda", state, kParcelasMes * 2, "BM_RastrearEncomenda/iterations:30");
}

// The same statement and rows fetched bare, every value read once.
void BM_RastrearEncomendaCrua(benchmark::State& state) {
    Mes();
    platform::Query q(&Banco());
    q.SetSQL(TSMEncomendas::SqlRastrearEncomenda());
    using platform::FieldType;
    q.ParamByName("Encomenda").Clear(FieldType::Integer);
    for (const char* p : {"AgOrigem", "AgDestino", "AgEmitente"}) q.ParamByName(p).Clear(FieldType::String);
    q.ParamByName("Data").Clear(FieldType::Date);
    q.ParamByName("Doc").SetAsInteger(g_remetenteMes);
    const velumar::bench::MedidaCrua m = velumar::bench::BuscaCrua(state, q);
    g_linhasMes = m.linhas;
    g_cruaNsPorLinha = m.nsPorLinha;
}

BENCHMARK(BM_CarregarEncomenda)->Arg(1)->Arg(5)->Arg(20)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RastrearEncomenda)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RastrearEncomendaCrua)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(
        argc, argv,
        [](const std::string& nome, const velumar::bench::Medida& m, double ms) {
            char linha[200];
            if (nome == "RastrearEncomenda" && g_cruaNsPorLinha > 0) {
                const double porLinha = ms * 1e6 / g_linhasMes;
                std::snprintf(linha, sizeof linha,
                              "; %.0f linhas, %.2f us por linha no pacote contra %.2f us na busca crua: %.2fx "
                              "(meta: no máximo 2x)",
                              g_linhasMes, porLinha / 1e3, g_cruaNsPorLinha / 1e3, porLinha / g_cruaNsPorLinha);
            } else {
                std::snprintf(linha, sizeof linha, "; %.1f comandos por perna", m.comandosPorChamada / m.unidades);
            }
            return std::string(linha);
        },
        {},
        [] {
            for (const std::string& sql : g_limpeza) {
                try {
                    Banco().ExecSQL(sql);
                } catch (...) {
                }
            }
        });
}
