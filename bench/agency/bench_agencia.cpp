// Agency benchmark over TCP: ListarPassagemAgente over days of 100, 1 000 and 5 000
// voucher tickets (two per cash sale) at an agency of its own, each packet's cost per row
// weighed against a bare fetch of the same statement and rows on a connection of the
// benchmark's own (aim: at most 2x); ConsultarExtrato of a day of 1 000 cash movements
// against the time of the statements it sent (aim: at most 2x). The rows are made at start
// and removed at the end. Needs the private MariaDB: eval "$(scripts/db env)" first; run
// by hand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "agency/uSMAgencia.h"
#include "base/uTipo_Agencia.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "platform/rpc/Transfer.h"
#include "support/Bancada.h"

namespace {

velumar::bench::Bancada g_bancada("velumar_bench_agencia");
constexpr const char* kAgencia = "B671";
constexpr int kAgenciaId = 67190;
std::map<int, double> g_cruaNsPorLinha, g_linhas;

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchAgencia"); }

// The day of a size: 100 tickets on 01/02/2032, 1 000 on the 2nd, 5 000 on the 3rd.
std::string Dia(int n) { return n == 100 ? "2032-02-01" : n == 1000 ? "2032-02-02" : "2032-02-03"; }
double DiaNum(int n) { return platform::EncodeDate(2032, 2, n == 100 ? 1 : n == 1000 ? 2 : 3).Value; }

void Limpar() {
    for (const char* sql :
         {"DELETE P FROM VRK.VendaPagamento P JOIN VRK.Venda V ON V.Id = P.Venda_Id WHERE V.Seccionamento_Id = 67190",
          "DELETE I FROM VRK.VendaItemBPe I JOIN VRK.Venda V ON V.Id = I.Venda_Id WHERE V.Seccionamento_Id = 67190",
          "DELETE C FROM DaROD.MSGPA50Complemento C JOIN DaROD.MSGPA50 P ON P.Id = C.MSGPA50_Id WHERE P.CodAgExt = "
          "'B671'",
          "DELETE FROM DaROD.MSGPA50 WHERE CodAgExt = 'B671'", "DELETE FROM VRK.Venda WHERE Seccionamento_Id = 67190",
          "DELETE FROM VRK.Seccionamento WHERE Id = 67190"}) {
        try {
            Banco().ExecSQL(sql);
        } catch (...) {
        }
    }
}

// n tickets of 50,00, two per sale paid 100,00 in cash, made by set statements.
void CriarDia(int n) {
    const std::string d = Dia(n), vendas = std::to_string(n / 2);
    Banco().ExecSQL("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, Sistema) "
                    "SELECT 1, 'Venda', 67190, '" + d + "', '10:00:00', 'VRK' FROM seq_1_to_" + vendas);
    Banco().ExecSQL("INSERT INTO VRK.VendaPagamento (Venda_Id, Tipo, Valor) SELECT Id, 'Dinheiro', 100 FROM VRK.Venda "
                    "WHERE Seccionamento_Id = 67190 AND DataRegistro = '" + d + "'");
    Banco().ExecSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, Empresa, Viagem, Venda, Hora, CodAgExt, "
                    "Operador, SitBilh, Tarifa, TipoBilh, Agencia) SELECT '00067', 'VOUCHER', '009', LPAD(V.Id * 2 + "
                    "S.seq, 10, '0'), '00067', '2032-03-01', '" + d + "', '10:00:00', 'B671', 'B67', 'N', 50, '01', "
                    "CAST(V.Id AS CHAR) FROM VRK.Venda V JOIN seq_0_to_1 S WHERE V.Seccionamento_Id = 67190 AND "
                    "V.DataRegistro = '" + d + "'");
    Banco().ExecSQL("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, IntermediacaoValor, TaxaServicoValor) SELECT "
                    "Id, 0, 0 FROM DaROD.MSGPA50 WHERE CodAgExt = 'B671' AND Venda = '" + d + "'");
    Banco().ExecSQL("INSERT INTO VRK.VendaItemBPe (Venda_Id, MSGPA50_Id) SELECT CAST(Agencia AS SIGNED), Id FROM "
                    "DaROD.MSGPA50 WHERE CodAgExt = 'B671' AND Venda = '" + d + "'");
}

void Preparar() {
    Limpar();
    Banco().ExecSQL("INSERT INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES (67190, 'B671', 'Bench agência')");
    for (int n : {100, 1000, 5000}) CriarDia(n);
}

boost::json::array Filtro(int n) {
    const double d = DiaNum(n);
    return {kAgencia, "", "", d, d, false, false};
}

void BM_ListarPassagemAgente(benchmark::State& state) {
    const int n = int(state.range(0));
    auto& c = g_bancada.Cliente();
    c.Call("TSMAgencia", "ListarPassagemAgente", Filtro(n));  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMAgencia", "ListarPassagemAgente", Filtro(n)));
    g_bancada.Registrar("ListarPassagemAgente/" + std::to_string(n), state, n,
                        "BM_ListarPassagemAgente/" + std::to_string(n) + "/iterations:5");
}

// The same statement and rows fetched bare, every value read once.
void BM_ListarPassagemAgenteCrua(benchmark::State& state) {
    const int n = int(state.range(0));
    platform::Query q(&Banco());
    q.SetSQL(TSMAgencia::SqlListarPassagemAgente(true, false, false, false, false));
    q.ParamByName("DataIni").SetAsDate(platform::TDateTime(DiaNum(n)));
    q.ParamByName("DataFim").SetAsDate(platform::TDateTime(DiaNum(n)));
    q.ParamByName("Agencia").SetAsString(kAgencia);
    int64_t linhas = 0, ns = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        q.Open();
        for (; !q.Eof(); q.Next())
            for (int i = 0; i < q.FieldCount(); ++i) benchmark::DoNotOptimize(q.Fields(i).Value());
        linhas += q.RecordCount();
        q.Close();
        ns += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    }
    g_linhas[n] = double(linhas) / double(state.iterations());
    g_cruaNsPorLinha[n] = g_linhas[n] > 0 ? double(ns) / double(state.iterations()) / g_linhas[n] : 0;
}

// The cash statement of the 1 000-ticket day: 500 cash payments.
void BM_ConsultarExtrato(benchmark::State& state) {
    auto& c = g_bancada.Cliente();
    TExtratoMovimentoFinanceiroDinheiro f;
    f.Agencia_Codigo = kAgencia;
    f.DataVenda = platform::TDateTime(DiaNum(1000));
    const boost::json::array args{platform::rpc::TransferToJson(f)};
    c.Call("TSMAgencia", "ConsultarExtrato", args);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMAgencia", "ConsultarExtrato", args));
    g_bancada.Registrar("ConsultarExtrato", state, 500, "BM_ConsultarExtrato/iterations:20");
}

BENCHMARK(BM_ListarPassagemAgenteCrua)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListarPassagemAgente)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsultarExtrato)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(
        argc, argv,
        [](const std::string& nome, const velumar::bench::Medida& m, double ms) {
            char linha[220];
            const int n = m.unidades;
            if (nome.rfind("ListarPassagemAgente/", 0) == 0 && g_cruaNsPorLinha[n] > 0) {
                const double porLinha = ms * 1e6 / g_linhas[n];
                std::snprintf(linha, sizeof linha,
                              "; %.0f linhas, %.2f us por linha no pacote contra %.2f us na busca crua: %.2fx "
                              "(meta: no máximo 2x)",
                              g_linhas[n], porLinha / 1e3, g_cruaNsPorLinha[n] / 1e3, porLinha / g_cruaNsPorLinha[n]);
            } else {
                std::snprintf(linha, sizeof linha, "; %.2f comandos por movimento", m.comandosPorChamada / n);
            }
            return std::string(linha);
        },
        Preparar, Limpar);
}
