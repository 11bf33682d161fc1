// Sale cancellation benchmark over TCP: CancelamentoPassagensViaTEF of sales of 1, 10 and
// 40 tickets, each with a child and a travel-insurance voucher (BP-e items without an
// issued BP-e, so no event leaves), made here at agency 0001 and removed at the end. The
// call may run again on a cancelled sale (it cancels again), so one sale serves every
// iteration. Every statement the call sends is heard on the session's connections; the
// report gives the call's time against its statements' time (aim: at most 2x) and the
// statements per ticket. Needs the private MariaDB: eval "$(scripts/db env)" first; run by
// hand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/uTipo_Sessao.h"
#include "platform/db/Query.h"
#include "platform/rpc/Transfer.h"
#include "support/Bancada.h"

namespace {

velumar::bench::Bancada g_bancada("velumar_bench_cancelamento");
std::vector<std::string> g_limpeza;
int g_bilhetes = 0;

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchCancelamento"); }

int32_t Inserir(const std::string& sql) {
    Banco().ExecSQL(sql);
    return int32_t(Banco().LastInsertId());
}

int32_t Bilhete(const std::string& modelo, const char* tipo) {
    char numero[32];
    std::snprintf(numero, sizeof numero, "%05d%05d", int(::getpid() % 100000), ++g_bilhetes);
    const int32_t p = Inserir(
        "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodOrig, CodDes, CodEmb, CodAgExt, Tarifa, "
        "TipoBilh, SitBilh, NomePass) VALUES ('00001', '00001', LPAD('" + modelo + "', 10, ' '), '    1', '" +
        std::string(numero) + "', '0001', '0120', '0001', '0001', 100, '" + tipo + "', 'N', 'BENCH')");
    const std::string ps = std::to_string(p);
    g_limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '" + std::string(numero) + "'");
    g_limpeza.push_back("DELETE FROM VRK.PassagemCancelamento WHERE MSGPA50_Id = " + ps);
    g_limpeza.push_back("DELETE FROM VRK.SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id IN (SELECT Id "
                        "FROM VRK.SeguroViagemPassagem WHERE Passagem_Id = " + ps + ")");
    g_limpeza.push_back("DELETE FROM VRK.SeguroViagemPassagem WHERE Passagem_Id = " + ps);
    g_limpeza.push_back("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " + ps);
    g_limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id = " + ps);
    return p;
}

// A sale of n BP-e items without an issued BP-e, each ticket with a child and an
// insurance voucher.
int32_t Venda(int n) {
    const int32_t venda =
        Inserir("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, Sistema) VALUES (1, 'Venda', 1, 'VRK')");
    const std::string v = std::to_string(venda);
    for (int i = 0; i < n; ++i) {
        const std::string p = std::to_string(Bilhete("BPE0001SP", "01"));
        const std::string filho = std::to_string(Bilhete("BPE0001SP", "08"));
        const std::string voucher = std::to_string(Bilhete("VOUCHER", "27"));
        Banco().ExecSQL("INSERT INTO VRK.VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" + v + ", " + p + ")");
        Banco().ExecSQL("INSERT INTO VRK.PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES (" +
                        p + ", " + filho + ", 2), (" + p + ", " + voucher + ", 11)");
        Banco().ExecSQL("INSERT INTO VRK.SeguroViagemPassagem (Passagem_Id) VALUES (" + voucher + ")");
    }
    g_limpeza.push_back("DELETE FROM VRK.VendaItemBPe WHERE Venda_Id = " + v);
    g_limpeza.push_back("DELETE FROM VRK.Venda WHERE Id = " + v);
    return venda;
}

TSessao Sessao() {
    TSessao s;
    s.Usuario_Id = 3002;
    s.Seccionamento_Id = 1;
    s.Seccionamento_Codigo = "0001";
    s.Terminal_Id = 1;
    return s;
}

void BM_CancelamentoPassagensViaTEF(benchmark::State& state) {
    const int n = int(state.range(0));
    auto& c = g_bancada.Cliente();
    const boost::json::array args{Venda(n), platform::rpc::TransferToJson(Sessao())};
    c.Call("TSMVendas", "CancelamentoPassagensViaTEF", args);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMVendas", "CancelamentoPassagensViaTEF", args));
    const std::string nome = "CancelamentoPassagensViaTEF/" + std::to_string(n);
    g_bancada.Registrar(nome, state, n, "BM_" + nome + "/iterations:10");
}

BENCHMARK(BM_CancelamentoPassagensViaTEF)->Arg(1)->Arg(10)->Arg(40)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(
        argc, argv,
        [](const std::string&, const velumar::bench::Medida& m, double) {
            char linha[80];
            std::snprintf(linha, sizeof linha, "; %.1f comandos por passagem", m.comandosPorChamada / m.unidades);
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
