// Sale-query benchmark: CarregarDadosVendaPendentePDV and CarregarPassagensDaVenda of the
// sales module, in process on a session of their own, for a pending sale of 40 BP-e
// tickets with their complements. Every statement a call sends is heard on the session's
// connections, then the same statements are replayed bare through Connector/C (the rows
// fetched and dropped). The ratio call / bare is printed per method at the end (aim: at
// most 2x): building the packet of the rows must cost little beyond fetching them.
// Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/BareMysql.h"
#include "platform/db/Connection.h"
#include "platform/rpc/Session.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/uSMVendas.h"
#include "support/HorariosTeste.h"
#include "support/CargaHost.h"
#include "support/Relator.h"

namespace {

// Declared ahead of g_dados, which is built on *g_conn, so that even the reverse-order destruction
// of globals would release the helper before its connection.
std::unique_ptr<platform::Connection> g_conn;
std::unique_ptr<horariostest::TDados> g_dados;
// Id of the shared sale; 0 means it hasn't been created yet, which is what CriarVenda tests.
int g_venda = 0;

TVelumarServidor& Servidor() {
    // Started by the first call and kept for the whole process, so both methods are measured
    // against the same server and its connections.
    static std::unique_ptr<TVelumarServidor> srv =
        velumar::bench::IniciarServidor("velumar_bench_sales", [](TVelumarServidor&) {});
    return *srv;
}

// A pending sale of 40 BP-e tickets of the demo line, each with its complement.
void CriarVenda() {
    // Medir calls this on every run, and the benchmark library may run one function several times
    // while it settles the iteration count. The guard keeps all of them on one sale of 40 tickets.
    if (g_venda) return;
    using horariostest::V;
    g_conn = std::make_unique<platform::Connection>(velumar::bench::ParametrosBanco(false), "Bench");
    g_conn->Open();
    g_dados = std::make_unique<horariostest::TDados>(*g_conn);
    g_venda = g_dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")}, {"Seccionamento_Id", V(1)}});
    for (int n = 1; n <= 40; ++n) {
        char bilhete[16];
        // Zero-padded to ten digits, so n = 1 gives 0900000001 and n = 40 gives 0900000040: each
        // ticket gets a number of its own.
        std::snprintf(bilhete, sizeof bilhete, "%010d", 900000000 + n);
        const int id = g_dados->Inserir("DaRod.MSGPA50", {{"Codigo", V("00001")},
                                                          {"Empresa", V("00001")},
                                                          {"Modelo", V("       BPE")},
                                                          {"Serie", V("    9")},
                                                          {"Bilhete", V(bilhete)},
                                                          {"CodLin", V("1000")},
                                                          {"Sentido", V("1")},
                                                          {"Saida", V("2030-01-10")},
                                                          {"HorInic", V("07:30:00")},
                                                          {"Categ", V("01")},
                                                          {"Poltrona", V(std::to_string(n))},
                                                          {"CodOrig", V("0001")},
                                                          {"CodDes", V("0120")},
                                                          {"CodEmb", V("0001")},
                                                          {"Desemb", V("0120")},
                                                          {"CodAgExt", V("0001")},
                                                          {"Tarifa", V("120.00")},
                                                          {"TaxaEmb", V("4.50")},
                                                          {"Seguro", V("1.50")},
                                                          {"Pedagio", V("6.40")},
                                                          {"TipoBilh", V("01")},
                                                          {"SitBilh", V("N")},
                                                          {"NomePass", V("PASSAGEIRO " + std::to_string(n))}});
        // The ticket's new id ties it to the sale here and to its complement below, so the ticket
        // row has to be inserted first.
        g_dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(g_venda)}, {"MSGPA50_Id", V(id)}});
        g_dados->Inserir("DaRod.MSGPA50Complemento",
                         {{"MSGPA50_Id", V(id)}, {"TarifaReal", V("120.00")}, {"ICMSValor", V("14.40")}});
    }
}

// Member order matters: escopo takes the addresses of the session and of ctx, so it must be built
// after both and destroyed before them.
struct Sessao {
    std::shared_ptr<platform::rpc::Session> s =
        std::make_shared<platform::rpc::Session>("BenchVendas", platform::rpc::TransportKind::InProcess, nullptr);
    platform::rpc::RequestContext ctx;
    platform::rpc::CallScope escopo{s.get(), &ctx};
};

// Filled by Medir and read by Bare under the same key, so the two sides of a pair must pass the
// same name.
std::map<std::string, std::vector<std::string>> g_comandos;  // of the last call, per method

// Times chamada on a fresh module while recording the SQL it sends, then leaves that list for
// Bare. Server, sale, session and module are all set up before the loop, outside the timing.
template <class Chamada>
void Medir(benchmark::State& state, const std::string& nome, Chamada chamada) {
    Servidor();
    CriarVenda();
    Sessao sessao;
    // Created after sessao, so it is also destroyed while the session's scope is still in place.
    auto m = platform::rpc::ServerModule::Create<TSMVendas>();
    std::vector<std::string> comandos;
    // Copies each statement's text into a string of its own, because the list is replayed long
    // after the event has passed.
    auto ouvir = [&](const platform::StatementEvent& e) { comandos.emplace_back(e.Sql); };
    platform::Connection* conexoes[] = {Servidor().ConexaoMysqlGravacao(), Servidor().ConexaoMysqlLeitura()};
    for (auto* c : conexoes) c->SetStatementObserver(ouvir);
    for (auto _ : state) {
        // Without this the list would grow with every iteration, and Bare would replay many calls'
        // statements against the time of one.
        comandos.clear();
        benchmark::DoNotOptimize(chamada(*m));
    }
    // The observers hold a reference to the local comandos, so they are removed before it is moved
    // from and goes out of scope.
    for (auto* c : conexoes) c->SetStatementObserver({});
    g_comandos[nome] = std::move(comandos);
}

void Bare(benchmark::State& state, const std::string& nome) {
    // operator[] adds an empty list for an unknown name, so the check below also catches a filter
    // that selected only the bare benchmark.
    const auto& comandos = g_comandos[nome];
    if (comandos.empty()) {
        state.SkipWithError("rode junto da chamada");
        return;
    }
    // Built before the loop, so its setup stays out of the timing.
    bench::BareMysql bare(velumar::bench::ParametrosBanco(false));
    // One iteration replays the whole list in the order it was sent, which makes it comparable
    // with one iteration of Medir.
    for (auto _ : state)
        for (const std::string& sql : comandos) benchmark::DoNotOptimize(bare.Run(sql));
}

void BM_Pendente(benchmark::State& s) {
    Medir(s, "Pendente", [](TSMVendas& m) { return m.ConsultasVenda().CarregarDadosVendaPendentePDV(g_venda); });
}
void BM_PendenteSemCamada(benchmark::State& s) { Bare(s, "Pendente"); }
void BM_DaVenda(benchmark::State& s) {
    Medir(s, "DaVenda", [](TSMVendas& m) { return m.ConsultasVenda().CarregarPassagensDaVenda(g_venda); });
}
void BM_DaVendaSemCamada(benchmark::State& s) { Bare(s, "DaVenda"); }

// Each call is registered before its bare twin because benchmarks run in registration order by
// default and the twin needs the recorded statements.
BENCHMARK(BM_Pendente)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PendenteSemCamada)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DaVenda)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DaVendaSemCamada)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    velumar::bench::Relator rel;
    benchmark::RunSpecifiedBenchmarks(&rel);
    for (const char* nome : {"Pendente", "DaVenda"}) {
        // Rebuilds the registered names: "Pendente" gives BM_Pendente and BM_PendenteSemCamada.
        // Renaming a benchmark function means changing this list too.
        const std::string a = std::string("BM_") + nome;
        // A pair without a positive ratio prints no line.
        if (const double r = rel.Razao(a, a + "SemCamada"); r > 0)
            std::printf("%s: 40 passagens, chamada / linhas sem camada: %.2fx (meta: no máximo 2x)\n", nome, r);
    }
    // The helper was built on g_conn, so it goes first, and both go before main returns.
    g_dados.reset();
    g_conn.reset();
    return 0;
}
