// Fast-route benchmark: ConfirmarPassagemFast over TCP with packets of 1, 10 and 40 BP-e
// ticket rows on a real departure: every call sells seats 1..N of demo line 4000's 20:00
// outbound on a day of its own (from 2029-01-01 on) with its trip row, so each call runs
// the schedule check and each row the seat guard, the seat check and the form check (company 85005,
// every iteration on forms no earlier one used, so each row is a new ticket with its
// complement, discount rows and sale item).
// In the same run every statement the calls send is heard on the session's connections;
// the report gives each call's time against its statements' time (aim: at most 2x), the
// cost and the statements per ticket against the budget. The tickets are removed at the
// end. Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/uTipo_Sessao.h"
#include "platform/core/Currency.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Session.h"
#include "platform/rpc/Transfer.h"
#include "support/Bancada.h"
#include "support/PacoteFast.h"
#include "support/PartidaDemo.h"

namespace {

// Statements per call measured when the budget was set (see OrcamentoComandos.h): once per
// call the schedule check, what the rows share and the owner checks of the session's agent
// and of the sale named (two statements); per row the ticket's look-up, the seat
// guard and check, the form check, the ticket with its history, its complement, the
// discount (one look-up, the discount and its item) and the reservations the seat
// replaces; the BP-e items of the call and its child tickets' look-up once at the end.
const std::map<std::string, int> kOrcamento = {
    {"ConfirmarPassagemFast/1", 47},
    {"ConfirmarPassagemFast/10", 218},
    {"ConfirmarPassagemFast/40", 788}};

using platform::Currency;
using platform::Variant;

velumar::bench::Bancada g_bancada("velumar_bench_rapida");
int g_numero = 0;

void Executar(const std::string& sql) {
    platform::Connection db(velumar::bench::ParametrosBanco(false), "Bench");
    db.Open();
    db.ExecSQL(sql);
}

velumar::bench::TPartidasDemo g_partidas(platform::EncodeDate(2029, 1, 1));

// The packet of n rows on the next free form numbers, seats 1..n of the departure: the
// tests' row of the fast route moved onto company 85005 and line 4000's departure.
boost::json::value Pacote(int n, const velumar::bench::TPartidaDemo& partida) {
    const Variant trinta(Currency::FromPlainString("30.00"));
    std::vector<vendastest::fast::Linha> linhas;
    for (int i = 0; i < n; ++i) {
        vendastest::fast::Linha l = vendastest::fast::LinhaBase(std::to_string(++g_numero));
        for (const char* c : {"Empresa_Codigo", "Bilhete_Empresa"}) l[c] = Variant("85005");
        l["Poltrona"] = Variant(int64_t(i + 1));
        l["Linha_Codigo"] = Variant("4000");
        l["DataHoraSaida"] = l["DataHoraViagem"] = Variant(partida.saida);
        l["Viagem_Id"] = Variant(partida.viagem);
        l["Destino_Codigo"] = l["Desembarque_Codigo"] = Variant("0120");
        for (const char* c : {"TarifaGravar", "TarifaReal", "TarifaPromocional", "Total"}) l[c] = trinta;
        l["DescontoRecurso"] = Variant(Currency::FromPlainString("2.00"));
        l["Passageiro_Nome"] = Variant("Passageiro de carga");
        linhas.push_back(std::move(l));
    }
    return vendastest::fast::Pacote(linhas);
}

void BM_ConfirmarPassagemFast(benchmark::State& state) {
    const int linhas = int(state.range(0));
    TSessao s;
    s.Usuario_Id = 3002;
    s.Seccionamento_Id = 1;
    s.Seccionamento_Codigo = "0001";
    s.Funcionario_CodigoSAT = "3001";
    const boost::json::value sessao = platform::rpc::TransferToJson(s);
    auto& c = g_bancada.Cliente();
    auto chamar = [&] {
        return c.Call("TSMVendas", "ConfirmarPassagemFast", {Pacote(linhas, g_partidas.NovaPartida()), sessao, 85005, "", 0, 0, false});
    };
    chamar();  // warm-up: modules created, statements prepared
    g_bancada.Zerar();
    for (auto _ : state) {
        state.PauseTiming();
        boost::json::array args = {Pacote(linhas, g_partidas.NovaPartida()), sessao, 85005, "", 0, 0, false};
        state.ResumeTiming();
        auto r = c.Call("TSMVendas", "ConfirmarPassagemFast", std::move(args));
        if (!r.Result.as_bool()) state.SkipWithError(std::string(r.Out.at(0).as_string()).c_str());
    }
    g_bancada.Registrar("ConfirmarPassagemFast/" + std::to_string(linhas), state, linhas);
}

BENCHMARK(BM_ConfirmarPassagemFast)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

void Limpar() {
    Executar("DELETE I FROM VRK.VendaItemBPe I JOIN DaROD.MSGPA50 P ON P.Id = I.MSGPA50_Id WHERE P.Codigo = '85005'");
    Executar("DELETE C FROM DaROD.MSGPA50Complemento C JOIN DaROD.MSGPA50 P ON P.Id = C.MSGPA50_Id "
             "WHERE P.Codigo = '85005'");
    Executar("DELETE C FROM VRK.MSGPA50Componente C JOIN DaROD.MSGPA50 P ON P.Id = C.MSGPA50_Id "
             "WHERE P.Codigo = '85005'");
    Executar("DELETE FROM DaROD.DescontoItem WHERE Empresa = '85005'");
    Executar("DELETE FROM DaROD.Desconto WHERE Nome = 'Passageiro de carga'");
    Executar("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '85005'");
    Executar("DELETE FROM DaROD.MSGPA50 WHERE Codigo = '85005'");
    g_partidas.Remover();
}

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(argc, argv, velumar::bench::PorUnidadeComOrcamento("bilhete", kOrcamento), Limpar, Limpar);
}
