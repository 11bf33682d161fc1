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
#include "support/Bancada.h"

namespace {

// Statements per call measured when the budget was set (see OrcamentoComandos.h).
const std::map<std::string, int> kOrcamento = {
    {"ImprimirVendaPassagemFormaPagamentoRateio/1", 39}, {"ImprimirVendaPassagemFormaPagamentoRateio/10", 154},
    {"ImprimirVendaPassagemFormaPagamentoRateio/40", 544}, {"ImprimirVendaPassagemTEF/1", 29},
    {"ImprimirVendaPassagemTEF/10", 137}, {"ImprimirVendaPassagemTEF/40", 497},
    {"ImprimirVendaPassagemTEF_v2/1", 37}, {"ImprimirVendaPassagemTEF_v2/10", 161},
    {"ImprimirVendaPassagemTEF_v2/40", 581}};

velumar::bench::Bancada g_bancada("velumar_bench_impressao_venda");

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
    auto& c = g_bancada.Cliente();
    c.Call("TSMVendas", metodo, args);  // warm-up: modules created
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMVendas", metodo, args));
    g_bancada.Registrar(std::string(metodo) + "/" + std::to_string(n), state, n + 2);
}

void BM_ImprimirVendaPassagemFormaPagamentoRateio(benchmark::State& s) {
    Imprimir(s, "ImprimirVendaPassagemFormaPagamentoRateio");
}
void BM_ImprimirVendaPassagemTEF(benchmark::State& s) { Imprimir(s, "ImprimirVendaPassagemTEF"); }
void BM_ImprimirVendaPassagemTEF_v2(benchmark::State& s) { Imprimir(s, "ImprimirVendaPassagemTEF_v2"); }

BENCHMARK(BM_ImprimirVendaPassagemFormaPagamentoRateio)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImprimirVendaPassagemTEF)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImprimirVendaPassagemTEF_v2)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(argc, argv, velumar::bench::PorUnidadeComOrcamento("bilhete", kOrcamento), RemoverVendas,
                           RemoverVendas);
}
