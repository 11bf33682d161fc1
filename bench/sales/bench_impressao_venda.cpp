// Sale print-data benchmark: ImprimirVendaPassagemFormaPagamentoRateio,
// ImprimirVendaPassagemTEF and ImprimirVendaPassagemTEF_v2 over TCP on sales of 1, 10 and
// 40 BP-e tickets plus two system-printed forms, paid in cash and by card. In the same run
// every statement the calls send is heard on the session's connections; the report gives
// each call's time against its statements' time (aim: at most 2x), the statements per
// ticket and the cost per ticket. The sales are written at start (ids 90500-90899) and
// removed at the end. Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/rpc/Session.h"
#include "support/CargaHost.h"
#include "support/ClienteMedido.h"
#include "support/OrcamentoComandos.h"
#include "support/RpcClient.h"

namespace {

// Statements per call measured when the budget was set (see OrcamentoComandos.h).
const std::map<std::string, int> kOrcamento = {
    {"ImprimirVendaPassagemFormaPagamentoRateio/1", 39}, {"ImprimirVendaPassagemFormaPagamentoRateio/10", 154},
    {"ImprimirVendaPassagemFormaPagamentoRateio/40", 544}, {"ImprimirVendaPassagemTEF/1", 29},
    {"ImprimirVendaPassagemTEF/10", 137}, {"ImprimirVendaPassagemTEF/40", 497},
    {"ImprimirVendaPassagemTEF_v2/1", 37}, {"ImprimirVendaPassagemTEF_v2/10", 161},
    {"ImprimirVendaPassagemTEF_v2/40", 581}};

using velumar::bench::IniciarServidor;

TVelumarServidor& Servidor() {
    static std::unique_ptr<TVelumarServidor> srv =
        IniciarServidor("velumar_bench_impressao_venda", [](TVelumarServidor&) {});
    return *srv;
}

std::atomic<int64_t> g_sqlNs{0};
std::atomic<int64_t> g_comandos{0};
struct Medida {
    double sqlNsPorChamada = 0;
    double comandosPorChamada = 0;
    int bilhetes = 0;
};
std::map<std::string, Medida> g_medidas;
std::map<std::string, double> g_tempos;

velumar::test::RpcClient& Cliente() {
    static velumar::test::RpcClient c;
    static const bool aberto = (velumar::bench::AbrirClienteMedido(Servidor(), c, g_sqlNs, g_comandos), true);
    (void)aberto;
    return c;
}

platform::Connection& Banco() {
    static platform::Connection db(velumar::bench::ParametrosBanco(false), "BenchImpressao");
    static bool aberto = false;
    if (!aberto) {
        db.Open();
        aberto = true;
    }
    return db;
}

// Sale 90500 + n: n BP-e tickets and two forms of the demo product IMP/9, cash and card.
int32_t CriarVenda(int n) {
    const int32_t venda = 90500 + n;
    const std::string v = std::to_string(venda);
    auto& db = Banco();
    db.ExecSQL("INSERT IGNORE INTO VRK.Venda (Id, Tipo, Confirmada, DataRegistro, HoraRegistro, Seccionamento_Id, "
               "Pessoa_Id_Vendedor, Usuarios_Id) VALUES (" + v + ", 'Venda', 1, '2026-12-01', '10:00:00', 1, 3001, 3002)");
    auto passagem = [&](int32_t id, const char* modelo, const char* serie, const std::string& bilhete) {
        db.ExecSQL("INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, Linha, CodLin, "
                   "Sentido, Saida, HorInic, Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, "
                   "Operador, TipoBilh, SitBilh, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, NomePass, Venda, DataCaixa, "
                   "Categ) VALUES (" + std::to_string(id) + ", '00001', '00001', LPAD('" + modelo + "', 10, ' '), "
                   "LPAD('" + serie + "', 5, ' '), LPAD('" + bilhete + "', 10, '0'), '1000', '1000', '1', "
                   "'2027-07-20', '20:00:00', '2027-07-20', '20:00:00', '10', '0001', '0120', '0001', '0120', '0001', "
                   "'3001', '01', 'N', 30.00, 0, 0, 0, 0, 'Passageiro de carga', '2026-12-01', '2026-12-01', '01')");
    };
    for (int i = 0; i < n; ++i) {
        const int32_t id = (n == 1 ? 90700 : n == 10 ? 90710 : 90730) + i;
        passagem(id, "BPE", "1", std::to_string(id));
        db.ExecSQL("INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id) VALUES (" + std::to_string(id) +
                   ", " + v + ", " + std::to_string(id) + ")");
    }
    for (int f = 0; f < 2; ++f) {
        const int32_t id = 90800 + n * 2 + f;
        passagem(id, "IMP", "9", std::to_string(id));
        db.ExecSQL("INSERT IGNORE INTO VRK.ProdutoIndividual (Id, Produto_Id, Numero, Seccionamento_Id) VALUES (" +
                   std::to_string(id) + ", 90001, " + std::to_string(id) + ", 1)");
        db.ExecSQL("INSERT IGNORE INTO VRK.VendaItem (Id, Venda_Id, ProdutoIndividual_Id) VALUES (" +
                   std::to_string(id) + ", " + v + ", " + std::to_string(id) + ")");
    }
    const std::string p = std::to_string(90600 + n * 2);
    const std::string q = std::to_string(90601 + n * 2);
    db.ExecSQL("INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor) VALUES (" + p + ", " + v +
               ", 'Dinheiro', 30.00), (" + q + ", " + v + ", 'Cartão de crédito', 60.00)");
    return venda;
}

void RemoverVendas() {
    auto& db = Banco();
    db.ExecSQL("DELETE FROM VRK.VendaItemBPe WHERE Venda_Id BETWEEN 90501 AND 90540");
    db.ExecSQL("DELETE FROM VRK.VendaItem WHERE Venda_Id BETWEEN 90501 AND 90540");
    db.ExecSQL("DELETE FROM VRK.VendaPagamento WHERE Venda_Id BETWEEN 90501 AND 90540");
    db.ExecSQL("DELETE FROM VRK.ProdutoIndividual WHERE Id BETWEEN 90800 AND 90899");
    db.ExecSQL("DELETE FROM DaROD.MSGPA50 WHERE Id BETWEEN 90700 AND 90899");
    db.ExecSQL("DELETE FROM VRK.Venda WHERE Id BETWEEN 90501 AND 90540");
}

void Imprimir(benchmark::State& state, const char* metodo) {
    const int n = int(state.range(0));
    const boost::json::array args = {CriarVenda(n), 0, 1, boost::json::array{}};
    auto& c = Cliente();
    c.Call("TSMVendas", metodo, args);  // warm-up: modules created
    g_sqlNs = 0;
    g_comandos = 0;
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMVendas", metodo, args));
    Medida& m = g_medidas[std::string(metodo) + "/" + std::to_string(n)];
    m.sqlNsPorChamada = double(g_sqlNs.load()) / double(state.iterations());
    m.comandosPorChamada = double(g_comandos.load()) / double(state.iterations());
    m.bilhetes = n + 2;
}

void BM_ImprimirVendaPassagemFormaPagamentoRateio(benchmark::State& s) {
    Imprimir(s, "ImprimirVendaPassagemFormaPagamentoRateio");
}
void BM_ImprimirVendaPassagemTEF(benchmark::State& s) { Imprimir(s, "ImprimirVendaPassagemTEF"); }
void BM_ImprimirVendaPassagemTEF_v2(benchmark::State& s) { Imprimir(s, "ImprimirVendaPassagemTEF_v2"); }

BENCHMARK(BM_ImprimirVendaPassagemFormaPagamentoRateio)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImprimirVendaPassagemTEF)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImprimirVendaPassagemTEF_v2)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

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
    RemoverVendas();
    Relatorio rel;
    benchmark::RunSpecifiedBenchmarks(&rel);
    RemoverVendas();
    for (const auto& [nome, m] : g_medidas) {
        const std::string bm = "BM_" + nome;
        if (!g_tempos.count(bm) || m.sqlNsPorChamada <= 0) continue;
        const double ms = g_tempos[bm];
        const double sql = m.sqlNsPorChamada / 1e6;
        std::printf("%s: %.2f ms por chamada, %.0f comandos com %.2f ms no banco; chamada / comandos: %.2fx "
                    "(meta: no máximo 2x); %.3f ms por bilhete%s\n",
                    nome.c_str(), ms, m.comandosPorChamada, sql, ms / sql, ms / m.bilhetes,
                    velumar::bench::OrcamentoComandos(kOrcamento, nome, m.comandosPorChamada, m.bilhetes, "bilhete")
                        .c_str());
    }
    return 0;
}
