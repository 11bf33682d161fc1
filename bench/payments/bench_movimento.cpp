// Cash movement benchmark over TCP: ListarMovimentoFinanceiro over an open movement of 10,
// 100 and 500 items of mixed kinds (sold tickets, refunds, TEF settlements, made here at an
// agency of its own and removed at the end). Every statement the call sends is heard on
// the session's connections; the report gives each call's time against its statements'
// time (aim: at most 2x) and the statements per item. Needs the private MariaDB:
// eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/db/Query.h"
#include "support/Bancada.h"

namespace {

velumar::bench::Bancada g_bancada("velumar_bench_movimento");
std::vector<std::string> g_limpeza;
int g_bilhetes = 0;

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchMovimento"); }

int32_t Inserir(const std::string& sql) {
    Banco().ExecSQL(sql);
    return int32_t(Banco().LastInsertId());
}

// An agency of its own with an open movement of user 3002 holding n items: two sold
// tickets, one refund and one TEF settlement in every four.
int32_t Agencia(int n) {
    char codigo[16];
    std::snprintf(codigo, sizeof codigo, "B%05d%d", int(::getpid() % 100000), n);
    const int32_t agencia = Inserir("INSERT INTO VRK.Seccionamento (Codigo, Nome) VALUES ('" + std::string(codigo) +
                                    "', 'Bancada caixa')");
    const std::string a = std::to_string(agencia);
    const int32_t mov = Inserir("INSERT INTO VRK.MovimentoFinanceiro (Seccionamento_Id, Usuario_Id) VALUES (" + a +
                                ", 3002)");
    const std::string m = std::to_string(mov);
    for (int i = 0; i < n; ++i) {
        int kind = 1;
        int32_t doc = 0;
        if (i % 4 < 2) {
            char bilhete[16];
            std::snprintf(bilhete, sizeof bilhete, "%05d%05d", int(::getpid() % 100000), ++g_bilhetes);
            doc = Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Tarifa, TaxaEmb, Seguro, "
                          "Pedagio, Balsa, TipoBilh, SitBilh) VALUES ('00001', '00001', '       BPE', '    1', '" +
                          std::string(bilhete) + "', 100, 5, 0, 0, 0, '01', 'N')");
            g_limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(doc));
        } else if (i % 4 == 2) {
            kind = 3;
            doc = 54000;
        } else {
            kind = 9;
            doc = 86001;
        }
        Banco().ExecSQL("INSERT INTO VRK.MovimentoFinanceiroItem (MovimentoFinanceiro_Id, DocumentoFinanceiro_Id, "
                        "DocumentoFinanceiro_Documento_Id, ValorEntrada) VALUES (" + m + ", " + std::to_string(kind) +
                        ", " + std::to_string(doc) + ", 10)");
    }
    g_limpeza.push_back("DELETE FROM VRK.MovimentoFinanceiroItem WHERE MovimentoFinanceiro_Id = " + m);
    g_limpeza.push_back("DELETE FROM VRK.MovimentoFinanceiro WHERE Id = " + m);
    g_limpeza.push_back("DELETE FROM VRK.Seccionamento WHERE Id = " + a);
    return agencia;
}

void BM_ListarMovimentoFinanceiro(benchmark::State& state) {
    const int n = int(state.range(0));
    auto& c = g_bancada.Cliente();
    const boost::json::array args{Agencia(n), 3002};
    c.Call("TSMMovimentoFinanceiro", "ListarMovimentoFinanceiro", args);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMMovimentoFinanceiro", "ListarMovimentoFinanceiro", args));
    g_bancada.Registrar("ListarMovimentoFinanceiro/" + std::to_string(n), state, n,
                        "BM_ListarMovimentoFinanceiro/" + std::to_string(n) + "/iterations:10");
}

BENCHMARK(BM_ListarMovimentoFinanceiro)->Arg(10)->Arg(100)->Arg(500)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(
        argc, argv,
        [](const std::string&, const velumar::bench::Medida& m, double) {
            char linha[80];
            std::snprintf(linha, sizeof linha, "; %.2f comandos por item", m.comandosPorChamada / m.unidades);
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
