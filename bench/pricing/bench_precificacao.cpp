// bench_precificacao: the fare pipeline (BuscarTarifaDescontoV1) pricing a whole 44-seat map
// on each of its three paths — the outside dynamic-pricing service (answered by a fake
// server of this process on 127.0.0.1), the own pricing rule and the discount rules —
// against the same SQL statements sent bare, in the same order, on a Connector/C session of
// its own. The observed run records every statement the call sends on the session's
// connections; the bare run replays them. The counters give the statements per call and
// the ratio call / bare (the goal: at most 2). Run by hand against the private database:
//   eval "$(scripts/db env)"; build/bench/pricing/bench_precificacao
// Its own rows (ids from 52900, stations B001-B004, line B10) are inserted once and kept.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../db/BareMysql.h"
#include "base/uTipo_Tarifa.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/rpc/Session.h"
#include "pricing/uSMPrecificacao.h"
#include "support/CargaHost.h"
#include "support/FakeHttpServer.h"
#include "support/Relator.h"

namespace {

using namespace velumar::bench;

// Both statics are set up on the first call, so the route is registered once, before any caller
// can get the server's address. Mundo stores that address as the pricing URL; later calls just
// return the same object.
velumar::test::FakeHttpServer& Servico() {
    static velumar::test::FakeHttpServer f;
    static bool pronto = [] {
        f.On("GET", "/suggested_price/",
             velumar::test::FakeResponse::Json(R"([{"c":"Convencional","p":"123,45"},)"
                                               R"({"c":"Espaço Panorâmico","p":"150,00"}])"));
        return true;
    }();
    (void)pronto;
    return f;
}

// Builds the data all three paths need. INSERT IGNORE skips a row whose key already exists, so a
// second run adds nothing, but a value changed here does not reach a database that already holds
// the row.
void Mundo(platform::Connection& c) {
    std::string poltronas;
    // Four seats to a row: seat 13 becomes id 52913, row (13-1)/4+1 = 4, column (13-1)%4+1 = 1,
    // and seat 44 ends the map at row 11, column 4.
    for (int n = 1; n <= 44; ++n)
        poltronas += std::string(n > 1 ? "," : "") + "(" + std::to_string(52900 + n) + ", 52901, " +
                     std::to_string(n) + ", " + std::to_string((n - 1) / 4 + 1) + ", " + std::to_string((n - 1) % 4 + 1) +
                     ", 1)";
    // Rows that others refer to come first. The three stretches from B001 share the same base fare
    // of 100 and fee of 5; what separates them is that B002 has a PrecificacaoRegra row, B003 a
    // PrecificacaoZozididoz row, and B004 neither, which leaves it the discounts of line B10.
    const std::vector<std::string> sql = {
        "INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES (52901, 'B001', 'Origem B'),"
        " (52902, 'B002', 'Regra própria B'), (52903, 'B003', 'Serviço B'), (52904, 'B004', 'Descontos B')",
        "INSERT IGNORE INTO VRK.TipoVeiculo (Id, CategoriaSAT, Descricao_Empresa) VALUES (52906, '06', 'Seis B')",
        "INSERT IGNORE INTO VRK.Linha (Id, Codigo) VALUES (52901, 'B10')",
        "INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, HoraSaida, Sentido) VALUES (52901, 52901, '08:30:00', 'Ida')",
        "INSERT IGNORE INTO VRK.MapaPoltrona (Id, Descricao) VALUES (52901, 'Bench 44 lugares')",
        "INSERT IGNORE INTO VRK.MapaPoltronaItem (Id, MapaPoltrona_Id, Numero, Linha, Coluna, Andar) VALUES " +
            poltronas,
        "INSERT IGNORE INTO VRK.Viagem (Id, Horario_Id, DataSaida, HoraSaida, MapaPoltrona_Id)"
        " VALUES (52901, 52901, '2030-07-10', '08:30:00', 52901)",
        "INSERT IGNORE INTO VRK.PrecificacaoPoltronaEspaco (Id, MapaPoltrona_Id, Poltrona, Tipo) VALUES"
        " (52901, 52901, 1, 'Espaço panorâmico'), (52902, 52901, 2, 'Espaço panorâmico')",
        "INSERT IGNORE INTO VRK.TarifaTrecho (Id, Linha_Id, Embarque_Id, Desembarque_Id, TipoVeiculo_Id, DataInicial,"
        " Mensagem, TarifaCalc, Tarifa, TarifaReferencial, TaxaEmbarque)"
        " SELECT t.Id, 52901, 52901, t.Des, (SELECT MIN(Id) FROM VRK.TipoVeiculo WHERE CategoriaSAT = '06'),"
        " '2020-01-01', 'OK', 100, 100, 100, 5 FROM (SELECT 52902 AS Id, 52902 AS Des UNION ALL SELECT 52903, 52903"
        " UNION ALL SELECT 52904, 52904) t",
        "INSERT IGNORE INTO VRK.PrecificacaoRegra (Id, Origem_Id, Destino_Id, PrecificacaoPorPoltrona, Preco,"
        " PrecoApNenhum, PrecoApOtimo, PrecoEspacoNenhum, PrecoEspacoPanoramico) VALUES"
        " (52901, 52901, 52902, 1, 0, 30, 45, 10, 8)",
        "INSERT IGNORE INTO VRK.PrecificacaoPoltrona (Id, Precificacao_Id, Poltrona, Percentagem) VALUES"
        " (52901, 52901, 12, -10), (52902, 52901, 13, 20)",
        "INSERT IGNORE INTO VRK.PrecificacaoZozididoz (Id, Origem_Id, Destino_Id) VALUES (52901, 52901, 52903)",
        "INSERT IGNORE INTO VRK.DescontoRegra (Id, Tipo, Descricao, Percentagem, TipoTarifa, Progressivo, Linha_Codigo)"
        " VALUES (52901, 'Efetivo', 'Efetivo B', 10, 'Cheia', 1, 'B10')",
        "INSERT IGNORE INTO VRK.DescontoPoltrona (Id, Linha_Codigo, Poltrona, Percentagem) VALUES"
        " (52901, 'B10', 3, 10), (52902, 'B10', 7, 20)",
    };
    for (const std::string& s : sql) c.ExecSQL(s);
    // Each literal carries name and value with the quotes between them, so the first one expands
    // to VALUES ('HabilitaLogErrorFormatacao', '0').
    for (const char* p : {"HabilitaLogErrorFormatacao', '0", "PedagioAdicionalIntegrado', 'N",
                          "MelhorIdadeDescontoPercentual', '40"})
        c.ExecSQL(std::string("INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('") + p + "')");
    // Unlike the rows above, this one overwrites an existing value: a URL kept from an earlier run
    // has to give way to the address of this process's fake server.
    c.ExecSQL("INSERT INTO VRK.Parametro (Nome, Valor) VALUES ('PrecificacaoZozidIdozURL', '" + Servico().BaseUrl() +
              "/') ON DUPLICATE KEY UPDATE Valor = VALUES(Valor)");
}

// Starts the host once and then seeds the data once. Each benchmark that calls the pipeline calls
// this before its timed loop, so neither step is measured.
TVelumarServidor& Servidor() {
    static std::unique_ptr<TVelumarServidor> srv =
        IniciarServidor("velumar_bench_precificacao", [](TVelumarServidor&) {});
    // The seeding connection lives only inside this initializer. If it throws, the static stays
    // uninitialized and the next call seeds again on the host already started.
    static bool pronto = [] {
        auto c = std::make_unique<platform::Connection>(TVelumarServidor::ParametrosGravacao());
        c->Open();
        Mundo(*c);
        return true;
    }();
    (void)pronto;
    return *srv;
}

// Gives the calling thread a session for as long as the object lives. The benchmarks declare it
// before the module, so the module is destroyed while the session is still in place.
struct Sessao {
    std::shared_ptr<platform::rpc::Session> s = std::make_shared<platform::rpc::Session>(
        "BenchPrecificacao", platform::rpc::TransportKind::InProcess, nullptr);
    platform::rpc::RequestContext ctx;
    // Must stay the last member: it takes pointers to the session and to ctx, so both have to be
    // built before it and destroyed after it.
    platform::rpc::CallScope escopo{s.get(), &ctx};
};

// The whole map of trip 52901 from B001 to the path's stretch.
TTarifaV1 Tarifa(const char* destino) {
    // Codes, ids, date and time have to match the rows Mundo inserts. The sale date is fixed as
    // well, so the input does not depend on the day of the run.
    TTarifaV1 t;
    t.Linha_Codigo = "B10";
    t.Origem_Codigo = t.Embarque_Codigo = "B001";
    t.Destino_Codigo = t.Desembarque_Codigo = destino;
    t.Categoria_Codigo = "06";
    t.BuscarLinhaEstadual = true;
    t.DataOperacao = platform::EncodeDate(2030, 7, 10);
    t.DataVenda = platform::EncodeDateTime(2030, 7, 1, 10, 0, 0);
    t.DataViagem = platform::EncodeDateTime(2030, 7, 10, 8, 30, 0);
    t.DataSaida = platform::EncodeDate(2030, 7, 10);
    t.HoraSaida = platform::EncodeTime(8, 30, 0, 0);
    t.Horario_Sentido = "Ida";
    t.Linha_Id = t.Horario_Id = t.Viagem_Id = 52901;
    t.Agencia_Id = t.Sessao.Seccionamento_Id = 52901;
    t.Sessao.Seccionamento_Codigo = "B001";
    // Seats 12 and 13, one per line, are the two with their own percentages (-10 and 20) in
    // PrecificacaoPoltrona.
    t.ListaPoltronasAndar1 = "12\n13";
    return t;
}

// The benchmark argument indexes this array, and main uses the same number for kCaminhos, so the
// two must keep the same order.
const char* kDestinos[] = {"B003", "B002", "B004"};  // outside service, own rule, discount rules
const char* kCaminhos[] = {"serviço externo", "regra própria", "regras de desconto"};

struct Observado {
    std::vector<std::string> statements;
    double sqlNsPorChamada = 0;
};
// Filled by BM_PipelineObservado under the path's number, then read by BM_PipelineComandosCrus and
// main.
std::map<int, Observado> g_observado;

// The library may call this function several times while it settles the iteration count; each call
// replaces the path's entry in g_observado.
void BM_PipelineObservado(benchmark::State& state) {
    Servidor();
    Sessao sessao;
    const int caminho = int(state.range(0));
    auto modulo = platform::rpc::ServerModule::Create<TSMPrecificacao>();
    std::chrono::nanoseconds sql{0};
    std::vector<std::string> statements;
    // Copies the statement text, since the list is replayed long after the event is gone.
    auto observar = [&](const platform::StatementEvent& e) {
        sql += e.DatabaseTime;
        statements.emplace_back(e.Sql);
    };
    // Taken after the session is in place, because these are the connections the session's calls
    // use. A null entry is skipped both when attaching and when detaching.
    std::vector<platform::Connection*> conexoes = {Servidor().ConexaoMysqlGravacao(), Servidor().ConexaoMysqlLeitura(),
                                                  Servidor().ConexaoMysqlGravacaoLocal()};
    for (platform::Connection* c : conexoes)
        if (c) c->SetStatementObserver(observar);
    const TTarifaV1 modelo = Tarifa(kDestinos[caminho]);
    for (auto _ : state) {
        // Leaves only the last call's statements in the list, while the database time keeps adding
        // up over all iterations.
        statements.clear();
        TTarifaV1 t = modelo;
        benchmark::DoNotOptimize(modulo->Pipeline().BuscarTarifaDescontoV1(t, true));
    }
    // The observer refers to locals of this function, so it has to be detached before they go out
    // of scope.
    for (platform::Connection* c : conexoes)
        if (c) c->SetStatementObserver({});
    // The time is a mean per call: 5,000,000 ns over 1000 iterations gives 5000 ns, shown below as
    // 5 us.
    g_observado[caminho] = {statements, double(sql.count()) / double(state.iterations())};
    state.counters["comandos"] = double(statements.size());
    state.counters["sql_us"] = g_observado[caminho].sqlNsPorChamada / 1000.0;
}

// The same call with nobody listening: the time the goal compares.
void BM_Pipeline(benchmark::State& state) {
    Servidor();
    Sessao sessao;
    auto modulo = platform::rpc::ServerModule::Create<TSMPrecificacao>();
    const TTarifaV1 modelo = Tarifa(kDestinos[state.range(0)]);
    for (auto _ : state) {
        // A fresh copy gives every call the same input, whatever the previous one did to its own.
        // The copy is part of the measured time.
        TTarifaV1 t = modelo;
        benchmark::DoNotOptimize(modulo->Pipeline().BuscarTarifaDescontoV1(t, true));
    }
}

void BM_PipelineComandosCrus(benchmark::State& state) {
    const int caminho = int(state.range(0));
    // One connection, opened outside the timed loop and shared by the three paths. Statements
    // first heard on the read connection are replayed here too, with the write connection's
    // parameters.
    static bench::BareMysql bare(TVelumarServidor::ParametrosGravacao());
    // Without a recording, as when a filter selects only this benchmark, there is nothing to
    // replay, so the run is reported as an error instead of timing an empty loop.
    auto it = g_observado.find(caminho);
    if (it == g_observado.end() || it->second.statements.empty()) {
        state.SkipWithError("rode junto de BM_PipelineObservado");
        return;
    }
    for (auto _ : state)
        for (const std::string& sql : it->second.statements) benchmark::DoNotOptimize(bare.Run(sql));
    state.counters["comandos"] = double(it->second.statements.size());
}

}  // namespace

// Registration order matters: the observed run has to come before the replay that uses its
// statements.
BENCHMARK(BM_PipelineObservado)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pipeline)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PipelineComandosCrus)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    velumar::bench::Relator rel;
    benchmark::RunSpecifiedBenchmarks(&rel);
    for (int c = 0; c < 3; ++c) {
        // The library appends the argument to the benchmark's name, so path 1 is looked up as
        // BM_Pipeline/1.
        const std::string arg = "/" + std::to_string(c);
        // Divides the unobserved run, not the observed one, by the replay, which keeps the cost of
        // recording out of the ratio: 900 us against 500 us would print 1.80x. The line is left
        // out unless the ratio is positive.
        if (const double r = rel.Razao("BM_Pipeline" + arg, "BM_PipelineComandosCrus" + arg); r > 0)
            std::printf("BuscarTarifaDescontoV1, %s: %zu comandos; chamada / comandos sem camada: %.2fx "
                        "(meta: no máximo 2x)\n",
                        kCaminhos[c], g_observado[c].statements.size(), r);
    }
    return 0;
}
