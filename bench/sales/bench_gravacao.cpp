// Sale-recording benchmark: ConfirmarPassagem_v3 over TCP with packets of 1, 10 and 40
// priced rows on a real departure: every call sells seats 1..N of demo line 4000's 20:00
// outbound on a day of its own (from 2028-01-01 on) that has a trip row, so each call runs
// the schedule check and each row the seat guard, the seat check and the form check (BP-e forms of
// company 84999, none to mark). In the same run every statement the calls send is heard
// on the session's connections; the report gives each call's time against its
// statements' time (aim: at most 2x), and the cost and statements per ticket against the
// budget. Tickets, trips and guard rows are removed at the end. Needs the private MariaDB:
// eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/uCLPassagem.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Session.h"
#include "platform/rpc/Transfer.h"
#include "support/Bancada.h"
#include "support/PacotesTeste.h"
#include "support/PacoteVendaDemo.h"
#include "support/PartidaDemo.h"

namespace {

// Statements per call measured when the budget was set (see OrcamentoComandos.h): once per
// call the schedule check of the departure (the trip with its states and stoppage) and the
// reference rows the server does not hold yet; per row the seat guard, the ticket's
// look-up, the seat and form checks, the ticket with its history, its complement, the sale
// item, one look-up of the form's discounts and the reservations the seat replaces. The
// server's reference rows (agencies' states, tax rules, travel reason, line, parameters)
// are read once, not per call (they were: 40, 202 and 742).
const std::map<std::string, int> kOrcamento = {
    {"ConfirmarPassagem_v3/1", 27},
    {"ConfirmarPassagem_v3/10", 180},
    {"ConfirmarPassagem_v3/40", 690}};

velumar::bench::Bancada g_bancada("velumar_bench_gravacao");

void Executar(const std::string& sql) {
    platform::Connection db(velumar::bench::ParametrosBanco(false), "Bench");
    db.Open();
    db.ExecSQL(sql);
}

// Each call records new form numbers: a ticket key takes a bounded number of history entries.
int g_proximo = 0;
// Each call sells on a departure day of its own, with its trip row.
velumar::bench::TPartidasDemo g_partidas(platform::EncodeDate(2028, 1, 1));
using TPartida = velumar::bench::TPartidaDemo;

boost::json::value Pacote(int linhas, const TPartida& partida) {
    return velumar::bench::PacoteVendaDemo(partida, linhas, 1, "84999", [] { return int64_t(84000000 + g_proximo++); },
                                           "Passageiro de bench");
}

boost::json::value Parametros() {
    uCLPassagem::TConfirmacaoParam p;
    p.Agencia_Codigo = "0001";
    p.Agente_CodigoSAT = "3001";
    p.Funcionario_Id = 84999;
    p.Usuario_Id = 3002;
    p.TipoConfirmacao = uCLPassagem::ctConfirmacao;
    p.Sessao.Usuario_Id = 3002;
    p.Sessao.Seccionamento_Id = 1;
    p.Sessao.Seccionamento_Codigo = "0001";
    return platform::rpc::TransferToJson(p);
}

void BM_ConfirmarPassagem_v3(benchmark::State& state) {
    const int linhas = int(state.range(0));
    auto& c = g_bancada.Cliente();
    c.Call("TSMVendas", "ConfirmarPassagem_v3", {Pacote(linhas, g_partidas.NovaPartida()), Parametros(), "", 0, 0, false});
    // (the warm-up)
    g_bancada.Zerar();
    for (auto _ : state) {
        state.PauseTiming();
        const boost::json::array args = g_bancada.ForaDaMedida([&] {
            return boost::json::array{Pacote(linhas, g_partidas.NovaPartida()), Parametros(), "", 0, 0, false};
        });
        state.ResumeTiming();
        const auto r = c.Call("TSMVendas", "ConfirmarPassagem_v3", args);
        if (!r.Result.as_bool()) state.SkipWithError(boost::json::value_to<std::string>(r.Out.at(0)).c_str());
    }
    g_bancada.Registrar("ConfirmarPassagem_v3/" + std::to_string(linhas), state, linhas);
}

BENCHMARK(BM_ConfirmarPassagem_v3)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

void Limpar() {
    const char* chave = "(SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = '84999')";
    Executar(std::string("DELETE FROM VRK.VendaItem WHERE MSGPA50_Id IN ") + chave);
    Executar(std::string("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN ") + chave);
    Executar("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '84999'");
    Executar("DELETE FROM DaROD.MSGPA50 WHERE Codigo = '84999'");
    Executar("DELETE FROM VRK.Venda WHERE Pessoa_Id_Vendedor = 84999");
    g_partidas.Remover();
}

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(argc, argv, velumar::bench::PorUnidadeComOrcamento("bilhete", kOrcamento), {}, Limpar);
}
