// Schedule-list benchmark: CarregarHorariosParam of the schedule module over TCP for one
// travel day of 300 departures of a line of its own (a two-floor bus of two categories
// selling both fares, fares on, loyalty, PIX and cashback as the demo parameters say) and
// 10 connections of one leg each. Every statement the call sends is heard on the
// session's connections; the same statements are then replayed bare through
// Connector/C, each on a bare session standing for the connection it went to. Printed at
// the end: the database's time for the call's statements, replayed bare (aim: at most
// 300 ms), the call's time over it (aim: at most 1.5x), per listed entry the round trips
// and the statements the server ran (aim: at most 3), and the
// process's CPU per call (the server's worker runs the call in this process: its CPU is
// what the call spends beside waiting for its statements), and the last call's time
// outside its statements (before, between and after them). What does
// not change between rows (parameters, permissions, the PIX percentage, the fare-date
// rule, fare classes, route segments, vehicle types, revenue and kilometres) is asked once
// per call, and the cashback and sale-restriction procedures once for all rows (their
// list forms); the per-row routines (loyalty, and the fare pipeline per category) go once
// per round of the rows' reads, each through its list form, so what is left per entry is
// a fraction of a statement. The third version's list of the same day (its own fare
// procedures) is measured beside it: statements per listed entry, those the server ran and
// their time.
// Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "db/BareMysql.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Session.h"
#include "support/HorariosTeste.h"
#include "support/TarifasTeste.h"
#include "support/CargaHost.h"
#include "support/Relator.h"
#include "support/RpcClient.h"

namespace {

namespace json = boost::json;
using horariostest::V;

std::unique_ptr<platform::Connection> g_conn;
std::unique_ptr<horariostest::TDados> g_dados;
std::unique_ptr<horariostest::TViagemTeste> g_viagem;

constexpr int kPartidas = 300;
constexpr int kConexoes = 10;

platform::ConnectionParams Parametros() {
    platform::ConnectionParams p;
    p.Server = velumar::bench::Env("VELUMAR_TEST_DB_HOST", "127.0.0.1");
    p.Port = unsigned(std::stoul(velumar::bench::Env("VELUMAR_TEST_DB_PORT", "3308")));
    p.Database = velumar::bench::Env("VELUMAR_TEST_DB_DATABASE", "VRK");
    p.UserName = velumar::bench::Env("VELUMAR_TEST_DB_USER", "velumar");
    p.Password = velumar::bench::Env("VELUMAR_TEST_DB_PASSWORD", "velumar");
    return p;
}

void CriarDados() {
    g_conn = std::make_unique<platform::Connection>(Parametros(), "Bench");
    g_conn->Open();
    g_dados = std::make_unique<horariostest::TDados>(*g_conn);
    g_viagem = std::make_unique<horariostest::TViagemTeste>(*g_dados);
    horariostest::TDados& d = *g_dados;
    horariostest::TViagemTeste& f = *g_viagem;
    d.Db().ExecSQL("UPDATE Horario SET VendaMultiplasTarifas = 1 WHERE Id = " + std::to_string(f.horario));
    for (int i = 1; i < kPartidas; ++i) {
        char hora[16];
        std::snprintf(hora, sizeof hora, "%02d:%02d:%02d", i / 13, (i % 13) * 4, i % 60);
        const int h = f.NovoHorario("Ida", hora);
        d.Db().ExecSQL("UPDATE Horario SET VendaMultiplasTarifas = 1 WHERE Id = " + std::to_string(h));
        f.NovaViagem(h, hora, f.mapa);
    }
    horariostest::Tarifa(d, f, 0, 3, "01", 120.00, 5.00);
    horariostest::Tarifa(d, f, 0, 3, "05", 150.00, 5.00);
    for (int i = 0; i < kConexoes; ++i) {
        horariostest::TConexaoTeste c(d, f);
        c.Perna(f.horario, f.viagem, 0, 3, i % 2 == 0);
    }
}

TVelumarServidor& Servidor() {
    static std::unique_ptr<TVelumarServidor> srv =
        velumar::bench::IniciarServidor("velumar_bench_listas", [](TVelumarServidor&) {});
    return *srv;
}

// A point-of-sale session bound to the demo operator of agency 0001.
velumar::test::RpcClient& Cliente() {
    static velumar::test::RpcClient c;
    static bool aberto = false;
    if (!aberto) {
        c.Open("127.0.0.1", Servidor().PortaTCPEscuta());
        c.Connect(velumar::test::RpcClient::TerminalProperties("1"));
        platform::rpc::Principal p;
        p.Usuario_Id = 3002;
        p.Usuario_Login = "admin";
        p.Seccionamento_Id = 1;
        p.Seccionamento_Codigo = "0001";
        p.Terminal_Id = 1;
        Servidor().DSServer()->Sessions().Find(c.SessionName())->SetPrincipal(p);
        aberto = true;
    }
    return c;
}

// The third version's list of the same day, priced by its own fare procedures.
size_t ListarV3() {
    const horariostest::TViagemTeste& f = *g_viagem;
    char data[32];
    const platform::TDateTime dia = horariostest::DataSaida();
    int a = 0, m = 0, d = 0;
    platform::DecodeDate(dia, a, m, d);
    std::snprintf(data, sizeof data, "%04d-%02d-%02dT00:00:00", a, m, d);
    auto r = Cliente().Call("TSMHorarios", "CarregarHorariosParam_v3",
                            {f.codigo[0], f.codigo[3], f.codigo[0], f.codigo[3], data, "0001", 0, 3002, true, false, "",
                             "", "1899-12-30T00:00:00"});
    if (!r.Result.is_object() || !r.Result.as_object().contains("packet")) return 0;
    const json::string& xml = r.Result.as_object().at("packet").as_string();
    return platform::DataPacket::FromXml(std::string_view(xml.data(), xml.size()))->RowCount();
}

size_t Listar() {
    const horariostest::TViagemTeste& f = *g_viagem;
    json::object sessao = {{"type", "uTipo.TSessao"},
                           {"id", 2},
                           {"fields", {{"Usuario_Id", 3002}, {"Seccionamento_Id", 1}, {"Seccionamento_Codigo", "0001"}}}};
    json::object pedido = {{"type", "uTipo.TConsHorarioParam"},
                           {"id", 1},
                           {"fields",
                            {{"FOrigem", f.codigo[0]},
                             {"FDestino", f.codigo[3]},
                             {"FEmbarque", f.codigo[0]},
                             {"FDesembarque", f.codigo[3]},
                             {"FDataViagem", horariostest::DataSaida().Value},
                             {"FSessao", sessao},
                             {"FMostrarTarifa", true}}}};
    auto r = Cliente().Call("TSMHorarios", "CarregarHorariosParam", {pedido});
    if (!r.Result.is_object() || !r.Result.as_object().contains("packet")) return 0;
    const json::string& xml = r.Result.as_object().at("packet").as_string();
    return platform::DataPacket::FromXml(std::string_view(xml.data(), xml.size()))->RowCount();
}

struct Observado {
    double sqlNsPorChamada = 0;
    double cpuMsPorChamada = 0;  // the whole process's: the server's worker does the call
    size_t linhas = 0;
    std::vector<std::string> comandos;           // of the last call, one per round trip
    std::vector<int> conexoes;                   // the session connection each one went to
    std::vector<std::vector<std::string>> lotes;  // the statements a round trip carried, when several
    std::vector<double> ms;                       // each round trip's database time
    std::vector<uint64_t> linhasLidas;            // each round trip's rows (of every result set kept)
    std::vector<double> msSemCamada;              // each round trip's time replayed bare (BM_ListaComandosSemCamada)
    // Of the last call, the time outside its statements: before the first, between one's end
    // and the next one's start (summed), and after the last (the answer included): work the
    // database does not overlap.
    double msAntes = 0, msEntre = 0, msDepois = 0;
    size_t Executados() const {
        size_t n = 0;
        for (const auto& l : lotes) n += l.empty() ? 1 : l.size();
        return n;
    }
};

bool EhCall(const std::string& sql) {
    size_t i = sql.find_first_not_of(" \t\r\n");
    return i != std::string::npos && sql.size() >= i + 5 && (sql.compare(i, 4, "CALL") == 0 || sql.compare(i, 4, "call") == 0) &&
           (sql[i + 4] == ' ' || sql[i + 4] == '(');
}
Observado g_lista, g_listaV3;

// Runs `listar` as the benchmark's loop, hearing every statement of the session's
// connections; what the last call sent is kept in `obs`. `esperadas`: the rows the list
// must bring, or 0 for any but none.
void Observar(benchmark::State& state, size_t (*listar)(), size_t esperadas, Observado& obs) {
    const size_t trouxe = listar();
    if (trouxe == 0 || (esperadas != 0 && trouxe != esperadas)) {
        state.SkipWithError("a lista não trouxe as partidas e conexões esperadas");
        return;
    }
    // The session's own connections, as its calls use them.
    auto sessao = Servidor().DSServer()->Sessions().Find(Cliente().SessionName());
    std::vector<platform::Connection*> conexoes;
    {
        platform::rpc::RequestContext ctx;
        platform::rpc::CallScope escopo(sessao.get(), &ctx);
        conexoes = {Servidor().ConexaoMysqlGravacao(), Servidor().ConexaoMysqlLeitura(),
                    Servidor().ConexaoMysqlLeituraLocal()};
    }
    std::chrono::nanoseconds sql{0};
    std::vector<std::string> comandos;
    std::vector<int> de;
    std::vector<std::vector<std::string>> lotes;
    std::vector<double> ms;
    std::vector<uint64_t> lidas;
    using Relogio = std::chrono::steady_clock;
    Relogio::time_point inicio, fimAnterior;
    double antes = 0, entre = 0;
    for (size_t i = 0; i < conexoes.size(); ++i)
        conexoes[i]->SetStatementObserver([&, i](const platform::StatementEvent& e) {
            const auto fim = Relogio::now();
            const auto comeco = fim - e.DatabaseTime;
            if (comandos.empty()) antes = std::chrono::duration<double, std::milli>(comeco - inicio).count();
            else entre += std::max(0.0, std::chrono::duration<double, std::milli>(comeco - fimAnterior).count());
            fimAnterior = fim;
            sql += e.DatabaseTime;
            comandos.emplace_back(e.Sql);
            de.push_back(int(i));
            lotes.emplace_back(e.Batch.begin(), e.Batch.end());
            ms.push_back(double(e.DatabaseTime.count()) / 1e6);
            lidas.push_back(e.Rows);
        });
    size_t linhas = 0;
    auto cpu = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
               double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    const double cpuAntes = cpu();
    double depois = 0;
    for (auto _ : state) {
        comandos.clear();
        de.clear();
        lotes.clear();
        ms.clear();
        lidas.clear();
        antes = entre = 0;
        inicio = fimAnterior = Relogio::now();
        linhas = listar();
        depois = std::chrono::duration<double, std::milli>(Relogio::now() - fimAnterior).count();
    }
    obs.msAntes = antes;
    obs.msEntre = entre;
    obs.msDepois = depois;
    obs.cpuMsPorChamada = (cpu() - cpuAntes) / double(state.iterations());
    for (auto* c : conexoes) c->SetStatementObserver({});
    obs.sqlNsPorChamada = double(sql.count()) / double(state.iterations());
    obs.linhas = linhas;
    obs.comandos = std::move(comandos);
    obs.conexoes = std::move(de);
    obs.lotes = std::move(lotes);
    obs.ms = std::move(ms);
    obs.linhasLidas = std::move(lidas);
}

void BM_CarregarHorariosParam(benchmark::State& state) {
    Observar(state, Listar, size_t(kPartidas + kConexoes), g_lista);
}

// The third version leaves out a connection whose leg is a listed trip: its count is
// not checked.
void BM_CarregarHorariosParam_v3(benchmark::State& state) { Observar(state, ListarV3, 0, g_listaV3); }

void BM_ListaComandosSemCamada(benchmark::State& state) {
    if (g_lista.comandos.empty()) {
        state.SkipWithError("rode junto de BM_CarregarHorariosParam");
        return;
    }
    // One bare session per session connection the call used, each statement on its own:
    // the same round trips, the same database sessions.
    bench::BareMysql bare[] = {bench::BareMysql(Parametros()), bench::BareMysql(Parametros()),
                               bench::BareMysql(Parametros())};
    // Each round trip's own time too, to tell the server's work from the client's work the
    // call's statement times carry (VELUMAR_BENCH_COMANDOS).
    std::vector<double>& ms = g_lista.msSemCamada;
    ms.assign(g_lista.comandos.size(), 0);
    size_t vezes = 0;
    for (auto _ : state) {
        ++vezes;
        for (size_t i = 0; i < g_lista.comandos.size(); ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(bare[g_lista.conexoes[i]].Run(g_lista.comandos[i]));
            ms[i] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        }
    }
    for (double& m : ms) m /= double(vezes ? vezes : 1);
}

// The same statements through the database layer alone, on a connection of its own: what
// the layer costs over Connector/C, apart from the server around it.
void BM_ListaComandosPelaCamada(benchmark::State& state) {
    if (g_lista.comandos.empty()) {
        state.SkipWithError("rode junto de BM_CarregarHorariosParam");
        return;
    }
    platform::Connection c(Parametros(), "Bench");
    c.Open();
    std::vector<std::vector<bool>> calls;
    for (const auto& lote : g_lista.lotes) {
        calls.emplace_back();
        for (const std::string& s : lote) calls.back().push_back(EhCall(s));
    }
    for (auto _ : state)
        for (size_t i = 0; i < g_lista.comandos.size(); ++i) {
            if (g_lista.lotes[i].empty()) benchmark::DoNotOptimize(c.ExecSQL(g_lista.comandos[i]));
            else benchmark::DoNotOptimize(c.RunBatch(g_lista.lotes[i], calls[i]).size());
        }
}

BENCHMARK(BM_CarregarHorariosParam)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();
BENCHMARK(BM_CarregarHorariosParam_v3)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();
BENCHMARK(BM_ListaComandosSemCamada)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();
BENCHMARK(BM_ListaComandosPelaCamada)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CriarDados();
    velumar::bench::Relator rel;
    benchmark::RunSpecifiedBenchmarks(&rel);
    if (g_lista.linhas > 0) {
        // A round trip may carry several statements (the rows' reads sent together): the
        // target counts what the server ran.
        const double porLinha = double(g_lista.Executados()) / double(g_lista.linhas);
        const double sqlMs = g_lista.sqlNsPorChamada / 1e6;
        // The runs carry their minimum time in their names: their times are read by the
        // benchmark's own name.
        const double chamada = rel.MedianaReal("BM_CarregarHorariosParam"),
                     semCamada = rel.MedianaReal("BM_ListaComandosSemCamada");
        std::printf("lista de horários: %zu linhas, %zu idas e voltas (%.2f por linha), executados no servidor %zu "
                    "(%.1f por linha; meta: no máximo 3)%s, SQL ouvido %.2f ms",
                    g_lista.linhas, g_lista.comandos.size(), double(g_lista.comandos.size()) / double(g_lista.linhas),
                    g_lista.Executados(), porLinha, porLinha <= 3.0 ? "" : " ACIMA DA META", sqlMs);
        // The database's time is the statements' own, replayed bare: a list form's time as
        // the call hears it also holds the rows' work the call does while that list's
        // answers arrive. Without the replay, the heard time stands for it.
        const double bancoMs = semCamada > 0 ? semCamada : sqlMs;
        std::printf(", tempo do banco%s %.2f ms (meta: no máximo 300 ms)%s", semCamada > 0 ? " (sem camada)" : "",
                    bancoMs, bancoMs <= 300.0 ? "" : " ACIMA DA META");
        if (chamada > 0 && semCamada > 0)
            std::printf("; chamada / comandos sem camada: %.2fx (meta: no máximo 1.5x)", chamada / semCamada);
        std::printf("; CPU do processo por chamada %.1f ms; fora dos comandos (última chamada): antes %.1f ms, entre "
                    "eles %.1f ms, depois %.1f ms\n",
                    g_lista.cpuMsPorChamada, g_lista.msAntes, g_lista.msEntre, g_lista.msDepois);
    }
    if (g_listaV3.linhas > 0) {
        const double porLinha = double(g_listaV3.Executados()) / double(g_listaV3.linhas);
        const double sqlMs = g_listaV3.sqlNsPorChamada / 1e6;
        std::printf("lista de horários v3: %zu linhas, %zu idas e voltas (%.2f por linha), executados no servidor %zu "
                    "(%.1f por linha; meta: no máximo 3)%s, SQL ouvido %.2f ms (meta: no máximo 300 ms)%s\n",
                    g_listaV3.linhas, g_listaV3.comandos.size(),
                    double(g_listaV3.comandos.size()) / double(g_listaV3.linhas), g_listaV3.Executados(), porLinha,
                    porLinha <= 3.0 ? "" : " ACIMA DA META", sqlMs, sqlMs <= 300.0 ? "" : " ACIMA DA META");
    }
    // VELUMAR_BENCH_COMANDOS=<file>: the last call's statements as the server ran them, one
    // a line, each round trip led by its database time, its time replayed bare (when
    // BM_ListaComandosSemCamada ran) and the rows it read (a round trip of several
    // statements indented after the first), to see where they go; the third version's in
    // <file>.v3.
    if (const char* arquivo = std::getenv("VELUMAR_BENCH_COMANDOS")) {
        auto escrever = [](const std::string& nome, const Observado& obs) {
            FILE* out = std::fopen(nome.c_str(), "w");
            if (!out) return;
            for (size_t i = 0; i < obs.comandos.size(); ++i) {
                std::fprintf(out, "[%.2f ms", obs.ms[i]);
                if (i < obs.msSemCamada.size()) std::fprintf(out, ", sem camada %.2f ms", obs.msSemCamada[i]);
                std::fprintf(out, ", %llu linhas] ", static_cast<unsigned long long>(obs.linhasLidas[i]));
                if (obs.lotes[i].empty()) std::fprintf(out, "%s\n", obs.comandos[i].c_str());
                for (size_t j = 0; j < obs.lotes[i].size(); ++j)
                    std::fprintf(out, "%s%s\n", j ? "  " : "", obs.lotes[i][j].c_str());
            }
            std::fclose(out);
        };
        escrever(arquivo, g_lista);
        escrever(std::string(arquivo) + ".v3", g_listaV3);
    }
    // VELUMAR_BENCH_MANTER=1: the day's rows stay in the database, so that the statements
    // file can be replayed by hand against them (a fresh database folder drops them).
    if (std::getenv("VELUMAR_BENCH_MANTER")) {
        (void)g_viagem.release();
        (void)g_dados.release();
        return 0;
    }
    g_viagem.reset();
    g_dados.reset();
    return 0;
}
