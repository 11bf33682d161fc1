// Schedule-search benchmark: what the completion of the answer rows costs over the bare
// selection. A line of its own with 40 departures on one day, each trip with special
// seats and a restriction check; "busca" runs the whole search (procedure, answer rows,
// and the completions: states, stoppages, restrictions, floors, special seats, via);
// "procedimento" only calls the procedure and reads its answer. The ratio busca /
// procedimento is printed at the end; the completions run one statement per kind for all
// rows, so the ratio stays flat as the number of departures grows.
//
// Seat-map benchmark: CarregarMapaPoltronaPrecificacao_v2 of the schedule module, in
// process on a session of its own, for a two-floor bus of 60 seats carrying 50
// markings; every statement the call sends is heard on the session's connections, then
// the same statements are replayed bare through Connector/C. The ratio call / bare is
// printed at the end (aim: at most 1.5x): the packets, the model and the look-ups cost
// little beyond their round trips, station names and ticket types being looked up once
// per code.
// Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "db/BareMysql.h"
#include "platform/rpc/Session.h"
#include "schedules/uSMHorarios.h"
#include "support/CargaHost.h"
#include "support/Relator.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "support/HorariosTeste.h"
#include "schedules/KaHorario.h"

namespace {

std::unique_ptr<platform::Connection> g_conn;
std::unique_ptr<horariostest::TDados> g_dados;
std::unique_ptr<horariostest::TViagemTeste> g_viagem;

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

// ---- Seat map ----

TVelumarServidor& ServidorMapa() {
    static std::unique_ptr<TVelumarServidor> srv =
        velumar::bench::IniciarServidor("velumar_bench_schedules", [](TVelumarServidor&) {});
    return *srv;
}

// The bus: 44 seats on floor 1 (11 rows), 16 on floor 2; 50 tickets and reservations of
// every kind the packet counts, sold by the trip's stops and by two other agencies.
int g_viagemMapa = 0;

void CriarOnibus() {
    if (g_viagemMapa) return;
    using horariostest::V;
    horariostest::TDados& d = *g_dados;
    horariostest::TViagemTeste& f = *g_viagem;
    const int mapa = d.Inserir("VRK.MapaPoltrona", {{"Descricao", V("Double deck 60")}});
    for (int n = 1; n <= 60; ++n) {
        const int andar = n <= 44 ? 1 : 2;
        const int k = andar == 1 ? n - 1 : n - 45;
        d.Inserir("VRK.MapaPoltronaItem", {{"MapaPoltrona_Id", V(mapa)},
                                           {"Numero", V(n)},
                                           {"Linha", V(k / 4 + 1)},
                                           {"Coluna", V(k % 4 + 1)},
                                           {"Andar", V(andar)}});
    }
    d.Inserir("VRK.MapaPoltronaTipoVeiculo",
              {{"MapaPoltrona_Id", V(mapa)}, {"TipoVeiculo_Id", V(f.tipoConv)}, {"PoltronaInicial", V(1)}});
    const int h = f.NovoHorario("Ida", "23:30:00");
    g_viagemMapa = f.NovaViagem(h, "23:30:00", mapa);
    const std::string agencias[] = {f.codigo[0], f.codigo[1], d.Codigo("G1"), d.Codigo("G2")};
    d.Inserir("VRK.Seccionamento", {{"Codigo", V(agencias[2])}, {"Nome", V("Agência G1")}});
    d.Inserir("VRK.Seccionamento", {{"Codigo", V(agencias[3])}, {"Nome", V("Agência G2")}});
    const char* tipos[] = {"01", "01", "10", "11", "06", "16", "18", "01"};
    for (int n = 1; n <= 50; ++n) {
        const bool reserva = n % 9 == 0;
        d.Inserir("DaROD.MSGPA50", {{"Codigo", V(f.empresa.substr(0, 5))},
                                    {"Modelo", V(reserva ? "RESERVA" : "BPE")},
                                    {"Serie", V("001")},
                                    {"Bilhete", V(d.Codigo("M" + std::to_string(n)).substr(0, 10))},
                                    {"Empresa", V(f.empresa)},
                                    {"CodLin", V(f.linhaCodigo)},
                                    {"Sentido", V("1")},
                                    {"Saida", V(horariostest::kDataSaida)},
                                    {"HorInic", V("23:30:00")},
                                    {"Viagem", V(horariostest::kDataSaida)},
                                    {"HorPart", V("23:30:00")},
                                    {"TipoBilh", V(tipos[n % 8])},
                                    {"Tipo", V("00")},
                                    {"Tarifa", V(n % 3 == 0 ? 0 : 90)},
                                    {"Poltrona", V(std::to_string(n))},
                                    {"CodAgExt", V(agencias[n % 4])},
                                    {"CodEmb", V(f.codigo[n % 2])},
                                    {"Desemb", V(f.codigo[2 + n % 2])},
                                    {"NomePass", V("Passageiro " + std::to_string(n))},
                                    {"NumDoc", V(std::to_string(1000000 + n))},
                                    {"OrgExp", V("SSP")},
                                    {"SitBilh", V("N")}});
    }
}

struct SessaoMapa {
    std::shared_ptr<platform::rpc::Session> s =
        std::make_shared<platform::rpc::Session>("BenchMapa", platform::rpc::TransportKind::InProcess, nullptr);
    platform::rpc::RequestContext ctx;
    platform::rpc::CallScope escopo{s.get(), &ctx};
};

void Mapa(TSMHorarios& m) {
    platform::Variant g1, g2, marcacao, situacao, espaco;
    int32_t mapaId = 0;
    m.CarregarMapaPoltronaPrecificacao_v2(g1, g2, marcacao, situacao, espaco, 0, g_viagemMapa,
                                          horariostest::DataSaida(), platform::TDateTime(), g_viagem->codigo[0],
                                          g_viagem->codigo[3], g_viagem->codigo[0], 0, mapaId,
                                          "05-Leito;12-Semi");
    benchmark::DoNotOptimize(mapaId);
}

struct MapaObservado {
    double sqlNsPorChamada = 0;
    std::vector<std::string> comandos;  // of the last call
};
MapaObservado g_mapa;

void BM_MapaPrecificacao_v2(benchmark::State& state) {
    ServidorMapa();
    CriarOnibus();
    SessaoMapa sessao;
    auto m = platform::rpc::ServerModule::Create<TSMHorarios>();
    std::chrono::nanoseconds sql{0};
    std::vector<std::string> comandos;
    auto ouvir = [&](const platform::StatementEvent& e) {
        sql += e.DatabaseTime;
        comandos.emplace_back(e.Sql);
    };
    platform::Connection* conexoes[] = {ServidorMapa().ConexaoMysqlGravacao(), ServidorMapa().ConexaoMysqlLeitura()};
    for (auto* c : conexoes) c->SetStatementObserver(ouvir);
    for (auto _ : state) {
        comandos.clear();
        Mapa(*m);
    }
    for (auto* c : conexoes) c->SetStatementObserver({});
    g_mapa.sqlNsPorChamada = double(sql.count()) / double(state.iterations());
    g_mapa.comandos = std::move(comandos);
}

void BM_MapaComandosSemCamada(benchmark::State& state) {
    if (g_mapa.comandos.empty()) {
        state.SkipWithError("rode junto de BM_MapaPrecificacao_v2");
        return;
    }
    platform::ConnectionParams p;
    p.Server = Env("VELUMAR_TEST_DB_HOST");
    p.Port = unsigned(std::stoul(Env("VELUMAR_TEST_DB_PORT")));
    p.Database = Env("VELUMAR_TEST_DB_DATABASE");
    p.UserName = Env("VELUMAR_TEST_DB_USER");
    p.Password = Env("VELUMAR_TEST_DB_PASSWORD");
    bench::BareMysql bare(p);
    for (auto _ : state)
        for (const std::string& sql : g_mapa.comandos) benchmark::DoNotOptimize(bare.Run(sql));
}

BENCHMARK(BM_MapaPrecificacao_v2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapaComandosSemCamada)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CriarDados();
    velumar::bench::Relator rel;
    benchmark::RunSpecifiedBenchmarks(&rel);
    if (const double r = rel.Razao("BM_Busca", "BM_Procedimento"); r > 0) std::printf("busca/procedimento: %.2f\n", r);
    if (const double r = rel.Razao("BM_MapaPrecificacao_v2", "BM_MapaComandosSemCamada"); r > 0)
        std::printf("mapa de poltronas: %zu comandos, SQL ouvido %.2f ms; chamada / comandos sem camada: %.2fx "
                    "(meta: no máximo 1.5x)\n",
                    g_mapa.comandos.size(), g_mapa.sqlNsPorChamada / 1e6,
                    r);
    g_viagem.reset();
    g_dados.reset();
    return 0;
}
