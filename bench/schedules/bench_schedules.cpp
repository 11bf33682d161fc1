// Schedule-search benchmark: what the completion of the answer rows costs over the bare
// selection. A line of its own with 40 departures on one day, each trip with special
// seats and a restriction check; "busca" runs the whole search (procedure, answer rows,
// and the completions: states, stoppages, restrictions, floors, special seats, via);
// "procedimento" only calls the procedure and reads its answer. The ratio busca /
// procedimento is printed at the end; the completions run one statement per kind for all
// rows, so the ratio stays flat as the number of departures grows.
// Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "schedules/HorariosTeste.h"
#include "schedules/KaHorario.h"

namespace {

std::unique_ptr<platform::Connection> g_conn;
std::unique_ptr<horariostest::TDados> g_dados;
std::unique_ptr<horariostest::TViagemTeste> g_viagem;
std::map<std::string, double> g_tempos;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) throw std::runtime_error(std::string(name) + " não definida");
    return v;
}

void CriarDados() {
    platform::ConnectionParams p;
    p.Server = Env("VELUMAR_TEST_DB_HOST");
    p.Port = unsigned(std::stoul(Env("VELUMAR_TEST_DB_PORT")));
    p.Database = Env("VELUMAR_TEST_DB_DATABASE");
    p.UserName = Env("VELUMAR_TEST_DB_USER");
    p.Password = Env("VELUMAR_TEST_DB_PASSWORD");
    g_conn = std::make_unique<platform::Connection>(p, "Bench");
    g_conn->Open();
    g_dados = std::make_unique<horariostest::TDados>(*g_conn);
    g_viagem = std::make_unique<horariostest::TViagemTeste>(*g_dados);
    using horariostest::V;
    for (int i = 0; i < 39; ++i) {
        char hora[16];
        std::snprintf(hora, sizeof hora, "%02d:%02d:00", 5 + i / 3, (i % 3) * 20);
        const int h = g_viagem->NovoHorario("Ida", hora);
        const int v = g_viagem->NovaViagem(h, hora, g_viagem->mapa);
        const int e = g_dados->Inserir("VRK.ViagemPoltronaEspecial",
                                       {{"Viagem_Id", V(v)}, {"Tipo", V("Idoso")}, {"Quantidade", V(2)}});
        g_dados->Inserir("VRK.ViagemPoltronaEspecialNumero",
                         {{"ViagemPoltronaEspecial_Id", V(e)}, {"Poltrona", V("3")}});
    }
}

void PrepararBusca(TKaHorarioBusca& b) {
    b.Connection = g_conn.get();
    b.Origem = g_viagem->codigo[0];
    b.Destino = g_viagem->codigo[3];
    b.DataViagem = horariostest::DataSaida();
}

void BM_Busca(benchmark::State& state) {
    for (auto _ : state) {
        TKaHorarioBusca b;
        PrepararBusca(b);
        if (!b.Executar() || b.Horarios().size() != 40) state.SkipWithError("busca sem as 40 partidas");
        benchmark::DoNotOptimize(b.Horarios().size());
    }
}

void BM_Procedimento(benchmark::State& state) {
    for (auto _ : state) {
        platform::Query p(g_conn.get());
        p.SetSQL("CALL Proc_ConsHorarios(:Data, :O, :D, :O, :D, 1, 1, 0, 1, 0, NULL, NULL, NULL)");
        p.ParamByName("Data").SetAsDate(horariostest::DataSaida());
        p.ParamByName("O").SetAsString(g_viagem->codigo[0]);
        p.ParamByName("D").SetAsString(g_viagem->codigo[3]);
        p.ExecSQL();
        platform::Query q(g_conn.get());
        q.Open("SELECT * FROM Proc_ConsHorarios ORDER BY HoraViagem, Conexao_Id");
        benchmark::DoNotOptimize(q.RecordCount());
    }
}

BENCHMARK(BM_Busca)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Procedimento)->Unit(benchmark::kMillisecond);

class Relatorio : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) g_tempos[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CriarDados();
    Relatorio rel;
    benchmark::RunSpecifiedBenchmarks(&rel);
    if (g_tempos.count("BM_Busca") && g_tempos.count("BM_Procedimento") && g_tempos["BM_Procedimento"] > 0)
        std::printf("busca/procedimento: %.2f\n", g_tempos["BM_Busca"] / g_tempos["BM_Procedimento"]);
    g_viagem.reset();
    g_dados.reset();
    return 0;
}
