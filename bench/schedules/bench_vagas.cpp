// Vacancy benchmark: the three vacancy look-ups of the schedule module, in process on a
// session of their own, on a trip of 40 stops and 60 seats carrying 300 tickets spread
// over its segments. Every statement a call sends is heard on the session's
// connections; then the same statements are replayed bare through Connector/C. The
// ratio call / bare is printed for each look-up at the end (aim: at most 1.5x): the
// pair tables are compact seat-by-pair tables filled from one read of the sold seats,
// so what a call adds to its round trips stays small as the stops multiply.
// Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/KaUtils.h"
#include "db/BareMysql.h"
#include "platform/db/Connection.h"
#include "platform/rpc/Session.h"
#include "support/HorariosTeste.h"
#include "schedules/uSMHorarios.h"
#include "support/CargaHost.h"
#include "support/Relator.h"

namespace {

using horariostest::V;

// CriarViagem draws the boarding stop from the first 39 and the landing stop from those after it,
// so this must stay at 2 or more: with a single stop the first modulus would divide by zero.
constexpr int kParadas = 40;
// The last seat, 60, is the driver's bed, so tickets are drawn on seats 1 to 59.
constexpr int kPoltronas = 60;
// Every tenth ticket is an elderly one, which makes 30 of the 300.
constexpr int kBilhetes = 300;

// An empty variable counts as a missing one: both throw, so a run without the test environment
// stops before it touches a database.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) throw std::runtime_error(std::string(name) + " não definida");
    return v;
}

// Used for the connection that makes the data and for the bare replay, so both reach the same
// database. A port that does not start with a number makes stoul throw.
platform::ConnectionParams Parametros() {
    platform::ConnectionParams p;
    p.Server = Env("VELUMAR_TEST_DB_HOST");
    p.Port = unsigned(std::stoul(Env("VELUMAR_TEST_DB_PORT")));
    p.Database = Env("VELUMAR_TEST_DB_DATABASE");
    p.UserName = Env("VELUMAR_TEST_DB_USER");
    p.Password = Env("VELUMAR_TEST_DB_PASSWORD");
    return p;
}

// g_dados is built on *g_conn, so the connection has to outlive it; the declaration order gives
// this at exit and main keeps the same order in its resets.
std::unique_ptr<platform::Connection> g_conn;
std::unique_ptr<horariostest::TDados> g_dados;
// Filled by CriarViagem and read by the look-ups when they are called, not when the list in
// Consultas is built.
int g_viagem = 0;
std::string g_primeira, g_ultima;

// The line, its 40 stops (one km apart times ten), the 60-seat bus and the trip, with an
// elderly quota, a driver's bed, a women's seat and 300 tickets on random stretches.
void CriarViagem() {
    g_conn = std::make_unique<platform::Connection>(Parametros(), "BenchVagas");
    g_conn->Open();
    g_dados = std::make_unique<horariostest::TDados>(*g_conn);
    horariostest::TDados& d = *g_dados;
    std::vector<std::string> codigos;
    std::vector<int> secc;
    for (int i = 0; i < kParadas; ++i) {
        // The cut code is the one stored for the stop and, further down, the one written in the
        // tickets; the two tables meet by this text, so both must take it from codigos.
        codigos.push_back(d.Codigo(std::to_string(i)).substr(0, 10));
        secc.push_back(d.Inserir("VRK.Seccionamento", {{"Codigo", V(codigos.back())},
                                                       {"Nome", V("Parada " + std::to_string(i))},
                                                       {"eRodoviaria", V(1)}}));
    }
    g_primeira = codigos.front();
    g_ultima = codigos.back();
    const int pessoa = d.Inserir("VRK.Pessoa", {{"Nome", V("Empresa de bancada")}});
    // A random five-digit company, 10000 to 99999, keeps a run's tickets apart from rows that
    // another run may have left. A draw of 123456 gives 123456 % 90000 = 33456, hence 43456.
    const std::string empresa = std::to_string(10000 + std::random_device{}() % 90000);
    d.Inserir("VRK.PessoaEmpresa", {{"Codigo", V(empresa)}, {"Nome", V("Empresa de bancada")}, {"Pessoa_Id", V(pessoa)}});
    const std::string linhaCodigo = d.Codigo("L");
    const int linha = d.Inserir("VRK.Linha", {{"Codigo", V(linhaCodigo)},
                                              {"Pessoa_Id", V(pessoa)},
                                              {"SeccionamentoOrigem_Id", V(secc.front())},
                                              {"SeccionamentoDestino_Id", V(secc.back())}});
    // No route row is made: the line's id stands in as the route id. The stops below are given the
    // same value in Rota_Id, and the two must agree for the itinerary to find its stops.
    const int itinerario = d.Inserir("VRK.ItinerarioLinhaRota", {{"Linha_Id", V(linha)}, {"Rota_Id", V(linha)}});
    const int tipo = d.Inserir("VRK.TipoVeiculo", {{"CategoriaSAT", V("01")}, {"Descricao_Empresa", V("Bancada")}});
    const int mapa = d.Inserir("VRK.MapaPoltrona", {{"Descricao", V("Bancada 60")}});
    // Seats go four to a row, in 15 rows. Seat 7 falls in row 6 / 4 + 1 = 2, column 6 % 4 + 1 = 3,
    // and seat 60 in row 15, column 4.
    for (int n = 1; n <= kPoltronas; ++n)
        d.Inserir("VRK.MapaPoltronaItem", {{"MapaPoltrona_Id", V(mapa)},
                                           {"Numero", V(n)},
                                           {"Linha", V((n - 1) / 4 + 1)},
                                           {"Coluna", V((n - 1) % 4 + 1)},
                                           {"Andar", V(1)}});
    d.Inserir("VRK.MapaPoltronaTipoVeiculo", {{"MapaPoltrona_Id", V(mapa)}, {"TipoVeiculo_Id", V(tipo)}});
    const int horario = d.Inserir("VRK.Horario", {{"Linha_Id", V(linha)},
                                                  {"Descricao", V("Bancada")},
                                                  {"Sentido", V("Ida")},
                                                  {"HoraSaida", V("06:00:00")},
                                                  {"TipoVeiculo_Id", V(tipo)},
                                                  {"MapaPoltrona_Id", V(mapa)}});
    g_viagem = d.Inserir("VRK.Viagem", {{"Horario_Id", V(horario)},
                                        {"DataSaida", V(horariostest::kDataSaida)},
                                        {"HoraSaida", V("06:00:00")},
                                        {"TipoVeiculo_Id", V(tipo)},
                                        {"MapaPoltrona_Id", V(mapa)}});
    // A stop needs its place on the route first, because both the line's distance and the trip's
    // item refer to that id. Distance and time grow by 10 per stop, from 0 to 390 at the last,
    // which gives the stops a strict order.
    for (int i = 0; i < kParadas; ++i) {
        const int complemento = d.Inserir("VRK.ComplementoRota", {{"Rota_Id", V(linha)}, {"Seccionamento_Id", V(secc[i])}});
        d.Inserir("VRK.LinhaKmTempo", {{"ItinerarioLinhaRota_Id", V(itinerario)},
                                       {"ComplementoRota_Id", V(complemento)},
                                       {"Sentido", V("1")},
                                       {"KmPercurso", V(i * 10)}});
        d.Inserir("VRK.ViagemItem", {{"Viagem_Id", V(g_viagem)},
                                     {"ComplementoRota_Id", V(complemento)},
                                     {"TempoTotal", V(i * 10)},
                                     {"TempoParada", V(0)}});
    }
    d.Inserir("VRK.ViagemPoltronaEspecial", {{"Viagem_Id", V(g_viagem)}, {"Tipo", V("Idoso")}, {"Quantidade", V(10)}});
    // The women's seat is tied to a seat number, so its id is kept for the row that names seat 7;
    // the elderly quota above is a bare quantity of 10 with no seats named.
    const int mulher = d.Inserir("VRK.ViagemPoltronaEspecial",
                                 {{"Viagem_Id", V(g_viagem)}, {"Tipo", V("Espaço mulher")}, {"Quantidade", V(1)}});
    d.Inserir("VRK.ViagemPoltronaEspecialNumero", {{"ViagemPoltronaEspecial_Id", V(mulher)}, {"Poltrona", V("7")}});
    d.Inserir("VRK.ViagemCamaMotorista", {{"Viagem_Id", V(g_viagem)}, {"Poltrona", V(kPoltronas)}});
    // The fixed seed gives the same stretches and seats in every run, so timings of different runs
    // compare. The draws per ticket are boarding, landing and seat, in that order; one more draw
    // in the loop would shift all that follow.
    std::mt19937 aleatorio(20300115);
    for (int n = 0; n < kBilhetes; ++n) {
        // Gives 0 to 38: the last stop is left out because nobody can travel on from it.
        const int de = int(aleatorio() % (kParadas - 1));
        // Lands at least one stop later and at most at stop 39. From stop 10 the modulus is 29,
        // giving 11 to 39; from stop 38 it is 1, giving 39, so it does not reach zero.
        const int ate = de + 1 + int(aleatorio() % (kParadas - 1 - de));
        const bool idoso = n % 10 == 0;
        // The seat is drawn without looking at the stretches already sold, so one seat may hold
        // several tickets. Elderly tickets carry type 11 and fare zero, the others type 01 and
        // fare 50.
        d.Inserir("DaROD.MSGPA50", {{"Codigo", V(empresa)},
                                    {"Modelo", V("BPE")},
                                    {"Serie", V("001")},
                                    {"Bilhete", V(PadZerosInt(n + 1, 10))},
                                    {"Empresa", V(empresa)},
                                    {"CodLin", V(linhaCodigo)},
                                    {"Sentido", V("1")},
                                    {"Saida", V(horariostest::kDataSaida)},
                                    {"HorInic", V("06:00:00")},
                                    {"Viagem", V(horariostest::kDataSaida)},
                                    {"HorPart", V("06:00:00")},
                                    {"TipoBilh", V(idoso ? "11" : "01")},
                                    {"Tipo", V("00")},
                                    {"Tarifa", V(idoso ? "0.00" : "50.00")},
                                    {"Poltrona", V(PadZerosInt(1 + int(aleatorio() % (kPoltronas - 1)), 2))},
                                    {"CodAgExt", V(codigos[de])},
                                    {"CodOrig", V(codigos[de])},
                                    {"CodDes", V(codigos[ate])},
                                    {"CodEmb", V(codigos[de])},
                                    {"Desemb", V(codigos[ate])},
                                    {"SitBilh", V("N")}});
    }
}

// Started by the first call and kept until the process ends, so the three look-ups share one
// server and its connections.
TVelumarServidor& Servidor() {
    static std::unique_ptr<TVelumarServidor> srv =
        velumar::bench::IniciarServidor("velumar_bench_vagas", [](TVelumarServidor&) {});
    return *srv;
}

// The member order matters: escopo is built from s and ctx and is destroyed before them. The
// object must live as long as the calls made under it.
struct Sessao {
    std::shared_ptr<platform::rpc::Session> s =
        std::make_shared<platform::rpc::Session>("BenchVagas", platform::rpc::TransportKind::InProcess, nullptr);
    platform::rpc::RequestContext ctx;
    platform::rpc::CallScope escopo{s.get(), &ctx};
};

// What one look-up's calls sent: the statements of the last call and their database time.
struct Observado {
    // A mean over the calls of a run, in nanoseconds, whereas comandos holds the last call alone.
    double sqlNsPorChamada = 0;
    std::vector<std::string> comandos;
};
// Keyed by the names in Consultas. Chamada writes an entry, SemCamada replays it and main prints
// it.
std::map<std::string, Observado> g_observado;

using Consulta = std::function<void(TSMHorarios&)>;

// The library may run this several times while it looks for an iteration count. The totals are
// local and start from zero, and the last run overwrites the entry in g_observado.
void Chamada(benchmark::State& state, const std::string& nome, const Consulta& consulta) {
    Servidor();
    Sessao sessao;
    auto m = platform::rpc::ServerModule::Create<TSMHorarios>();
    std::chrono::nanoseconds sql{0};
    std::vector<std::string> comandos;
    // Captures locals by reference, so it must be taken off the connections before this function
    // returns. Its own small cost falls inside the timed call.
    auto ouvir = [&](const platform::StatementEvent& e) {
        sql += e.DatabaseTime;
        comandos.emplace_back(e.Sql);
    };
    // The server has one connection for writing and one for reading; both are heard so that a
    // statement is counted whichever it goes through.
    platform::Connection* conexoes[] = {Servidor().ConexaoMysqlGravacao(), Servidor().ConexaoMysqlLeitura()};
    for (auto* c : conexoes) c->SetStatementObserver(ouvir);
    for (auto _ : state) {
        // Drops the previous call's statements; without this the replay would run the statements
        // of all iterations and the ratio would mean nothing.
        comandos.clear();
        consulta(*m);
    }
    for (auto* c : conexoes) c->SetStatementObserver({});
    g_observado[nome] = {double(sql.count()) / double(state.iterations()), std::move(comandos)};
}

// Depends on Chamada having run first under the same name in this process. A filter that picks
// this benchmark alone ends in the skip message.
void SemCamada(benchmark::State& state, const std::string& nome) {
    auto it = g_observado.find(nome);
    if (it == g_observado.end() || it->second.comandos.empty()) {
        state.SkipWithError("rode junto da chamada");
        return;
    }
    // Connecting happens before the loop, so the replay is charged for the statements and not for
    // the login.
    bench::BareMysql bare(Parametros());
    for (auto _ : state)
        for (const std::string& sql : it->second.comandos) benchmark::DoNotOptimize(bare.Run(sql));
}

// The order here is the order of registration and of the final report. The two stretch look-ups
// ask from the first stop to the last, so the whole trip is in range.
const std::vector<std::pair<std::string, Consulta>>& Consultas() {
    static const std::vector<std::pair<std::string, Consulta>> c = {
        {"VagasNaViagem",
         [](TSMHorarios& m) { benchmark::DoNotOptimize(m.ConsultarVagasDisponiveisNaViagem(g_viagem, "Idoso gratuito")); }},
        {"VagasTrechoATrecho",
         [](TSMHorarios& m) {
             benchmark::DoNotOptimize(m.ConsultarVagasDisponiveisNaViagemTrechoATrecho(g_viagem, g_primeira, g_ultima));
         }},
        {"PlanoTrechoATrecho",
         [](TSMHorarios& m) {
             benchmark::DoNotOptimize(m.ConsultarVagasTrechoATrecho(g_viagem, false, g_primeira, g_ultima, 2));
         }},
    };
    return c;
}

void Registrar() {
    // The call is registered ahead of its replay because the replay needs the statements it
    // records. The pair is copied into plain locals since structured bindings cannot be captured
    // portably by a lambda before C++20.
    for (const auto& [nome, consulta] : Consultas()) {
        const std::string n = nome;
        const Consulta c = consulta;
        benchmark::RegisterBenchmark(("BM_" + n).c_str(), [n, c](benchmark::State& s) { Chamada(s, n, c); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_" + n + "SemCamada").c_str(), [n](benchmark::State& s) { SemCamada(s, n); })
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The trip must exist before any look-up runs, as they read g_viagem and the two end stops.
    CriarViagem();
    Registrar();
    velumar::bench::Relator rel;
    benchmark::RunSpecifiedBenchmarks(&rel);
    for (const auto& [nome, consulta] : Consultas()) {
        // Rebuilds the names given in Registrar; a change there must be made here too, or the
        // ratio is not found.
        const std::string chamada = "BM_" + nome, bare = chamada + "SemCamada";
        const double r = rel.Razao(chamada, bare);
        // A filter can leave out one half of a pair; such a look-up gets no line in the report.
        if (r <= 0) continue;
        const Observado& o = g_observado[nome];
        // Nanoseconds divided by 1e6 give milliseconds: 2500000 prints as 2.50.
        std::printf("%s: %zu comandos, SQL ouvido %.2f ms; chamada / comandos sem camada: %.2fx (meta: no máximo 1.5x)\n",
                    nome.c_str(), o.comandos.size(), o.sqlNsPorChamada / 1e6, r);
    }
    // The data goes first because it was built on this connection.
    g_dados.reset();
    g_conn.reset();
    return 0;
}
