// Refunds benchmark over TCP: VerificarPassagemV1 of a journey of 1, 4 and 10 tickets,
// ConfirmarDevolucaoPassagemV4 of 1, 4 and 10 rows, CarregarDevolucao of requests of 1, 10
// and 40 items and ConfirmarDevolucaoPassagem of recorded requests of 1 and 10 items
// (sales paid in cash and by card made here at agency 0001, removed at the end). Every statement the calls send is heard on the
// session's connections; the report gives each call's time against its statements' time
// (aim: at most 2x) and the statements per ticket. Needs the private MariaDB:
// eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Transfer.h"
#include "support/Bancada.h"

namespace {

// Shared by the four benchmarks and main. A benchmark borrows its client, clears the counts once
// its warm-up is over and registers its result last, so setup and first-call costs stay out of the
// figures.
velumar::bench::Bancada g_bancada("velumar_bench_devolucao");
// Unit word for each result name, written while the benchmarks run and read when main formats the
// report line. Both sides must use the same key, for example "CarregarDevolucao/10".
std::map<std::string, std::string> g_por;
// DELETE statements that main runs from front to back at the end. Position matters: statements
// that must run ahead of those already queued are inserted at the front, the others are appended.
std::vector<std::string> g_limpeza;
// Counts tickets across the whole run and is not reset between benchmarks, so ticket numbers do
// not repeat within one process.
int g_bilhetes = 0;

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchDevolucao"); }

// Works for one INSERT into a table with an auto-increment id. The id belongs to the connection
// that ran the INSERT, so it is read at once, before another statement runs there.
int32_t Inserir(const std::string& sql) {
    Banco().ExecSQL(sql);
    return int32_t(Banco().LastInsertId());
}

// A confirmed sale at agency 0001 of n tickets of 100,00 in one journey, paid half in cash
// and half by card; the ids of its tickets.
std::vector<int32_t> Viagem(int n) {
    // Rows are written parent first because the later INSERTs need the generated ids: the sale,
    // its one leg, then each ticket with its links to both.
    const int32_t venda =
        Inserir("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, Sistema) VALUES (1, 'Venda', 1, 'VRK')");
    const std::string v = std::to_string(venda);
    const int32_t trecho = Inserir("INSERT INTO VRK.VendaTrecho (Venda_Id) VALUES (" + v + ")");
    std::vector<int32_t> r;
    for (int i = 0; i < n; ++i) {
        char bilhete[16];
        // Five digits from the process id and five from the counter: process 1234567 making its
        // first ticket gives "3456700001". Ten characters and the terminator fit the 16-byte
        // buffer.
        std::snprintf(bilhete, sizeof bilhete, "%05d%05d", int(::getpid() % 100000), ++g_bilhetes);
        const int32_t p = Inserir(
            "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, "
            "Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, TipoBilh, SitBilh, NomePass, Venda) VALUES ('00001', '00001', "
            "'       BPE', '    1', '" + std::string(bilhete) +
            "', '0001', '0120', '0001', '0120', '0001', 100, 0, 0, 0, 0, '01', 'N', 'BENCH', CURDATE())");
        const std::string ps = std::to_string(p);
        Banco().ExecSQL("INSERT INTO VRK.VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" + v + ", " + ps + ")");
        Banco().ExecSQL("INSERT INTO VRK.VendaTrechoItem (VendaTrecho_Id, MSGPA50_Id) VALUES (" + std::to_string(trecho) +
                        ", " + ps + ")");
        // Rows that the refund calls may add for this ticket are found by its number or id, so
        // their removal is queued together with the ticket's own.
        g_limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '" + std::string(bilhete) + "'");
        g_limpeza.push_back("DELETE FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = " + ps);
        g_limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id = " + ps);
        r.push_back(p);
    }
    // The two payments add up to the tickets' fares: for n = 4, 200 in cash and 200 by card
    // against 4 x 100.
    Banco().ExecSQL("INSERT INTO VRK.VendaPagamento (Venda_Id, Tipo, Valor) VALUES (" + v + ", 'Dinheiro', " +
                    std::to_string(50 * n) + "), (" + v + ", 'Cartão de crédito', " + std::to_string(50 * n) + ")");
    // Goes to the front because its subquery reads VendaPagamento: once the sale's payments are
    // deleted it would match nothing and leave the reimbursement rows behind.
    g_limpeza.insert(g_limpeza.begin(), "DELETE FROM VRK.VendaPagamentoReembolso WHERE VendaPagamento_Id IN (SELECT Id "
                                        "FROM VRK.VendaPagamento WHERE Venda_Id = " + v + ")");
    for (const std::string& t : {"VendaItemBPe", "VendaPagamento", "VendaTrecho"})
        g_limpeza.push_back("DELETE FROM VRK." + t + " WHERE Venda_Id = " + v);
    g_limpeza.push_back("DELETE FROM VRK.VendaTrechoItem WHERE VendaTrecho_Id = " + std::to_string(trecho));
    g_limpeza.push_back("DELETE FROM VRK.Venda WHERE Id = " + v);
    return r;
}

// The ids must agree with the rows made here: section 1 with code "0001" is where the sales are
// recorded, and user 3002 also owns the requests written by Registrada.
TSessao Sessao() {
    TSessao s;
    s.Usuario_Id = 3002;
    s.Seccionamento_Id = 1;
    s.Seccionamento_Codigo = "0001";
    s.Terminal_Id = 1;
    s.Funcionario_CodigoSAT = "3001";
    return s;
}

// Reads the ticket number back by id, since Viagem returns only ids; the row must exist. Model and
// series are sent without the left padding that the INSERT stores.
boost::json::array ArgsVerificar(int32_t passagem) {
    platform::Query q(&Banco());
    q.SetSQL("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(passagem));
    q.Open();
    return boost::json::array{"00001", "BPE", "1", q.Fields(0).AsString(), false, true, 0, 0, 0,
                              platform::rpc::TransferToJson(Sessao()), nullptr, false};
}

// The last argument has to equal the name Google Benchmark builds, such as
// "BM_VerificarPassagemV1/4/iterations:10", so a change to Iterations(10) below must be repeated
// here. The unit is set to "passagem"; a benchmark counting something else overwrites it after
// this call.
void Registrar(const std::string& nome, benchmark::State& state, int n) {
    g_bancada.Registrar(nome, state, n, "BM_" + nome + "/iterations:10");
    g_por[nome] = "passagem";
}

void BM_VerificarPassagemV1(benchmark::State& state) {
    // The call names just the last ticket of the journey, while the statements are divided by all
    // n tickets.
    const int n = int(state.range(0));
    auto& c = g_bancada.Cliente();
    const auto args = ArgsVerificar(Viagem(n).back());
    c.Call("TSMDevolucao", "VerificarPassagemV1", args);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMDevolucao", "VerificarPassagemV1", args));
    Registrar("VerificarPassagemV1/" + std::to_string(n), state, n);
}

void BM_ConfirmarDevolucaoPassagemV4(benchmark::State& state) {
    const int n = int(state.range(0));
    auto& c = g_bancada.Cliente();
    TDevolucaoPassagemV2 cab;
    cab.AgenciaEmitente_Id = 1;
    cab.AgenteEmitente_Id = 3001;
    cab.DevolucaoPassagemTipo_Id = 54001;
    cab.DevolverTaxaEmbarque = true;
    cab.Situacao = "Devolução";
    // Builds the arguments rather than confirming: it makes a new sale, has its last ticket
    // checked and passes on the rows that check returns, with the session, the header and an empty
    // refund account. A new sale per round means no call refunds tickets that an earlier one
    // already refunded.
    auto confirmar = [&] {
        const auto linhas = c.Call("TSMDevolucao", "VerificarPassagemV1", ArgsVerificar(Viagem(n).back())).Result;
        return boost::json::array{linhas, nullptr, platform::rpc::TransferToJson(Sessao()),
                                  platform::rpc::TransferToJson(cab), platform::rpc::TransferToJson(TContaReembolso())};
    };
    // Queues the removal of the refund whose id the call returned; as_int64 throws if the result
    // is not an integer. As both go to the front, the second one inserted runs first, so the
    // reimbursements are deleted before their refund.
    auto guardar = [](const boost::json::value& id) {
        const std::string d = std::to_string(id.as_int64());
        g_limpeza.insert(g_limpeza.begin(), "DELETE FROM VRK.DevolucaoPassagem WHERE Id = " + d);
        g_limpeza.insert(g_limpeza.begin(), "DELETE FROM VRK.VendaPagamentoReembolso WHERE DevolucaoPassagem_Id = " + d);
    };
    guardar(c.Call("TSMDevolucao", "ConfirmarDevolucaoPassagemV4", confirmar()).Result);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) {
        // Making and checking the sale takes many statements of its own, so the clock stops until
        // the arguments are ready.
        state.PauseTiming();
        // The check that prices the rows is not the measured call: its statements go.
        const boost::json::array a = g_bancada.ForaDaMedida(confirmar);
        state.ResumeTiming();
        guardar(c.Call("TSMDevolucao", "ConfirmarDevolucaoPassagemV4", a).Result);
    }
    Registrar("ConfirmarDevolucaoPassagemV4/" + std::to_string(n), state, n);
}

// A recorded, unconfirmed request at agency 0001 of the n tickets of a new sale.
int32_t Registrada(int n) {
    const int32_t d = Inserir("INSERT INTO VRK.DevolucaoPassagem (DevolucaoPassagemTipo_Id, "
                              "Seccionamento_Id_AgenciaEmitente, Usuario_Id, Confirmada, CobrarMulta, Situacao) VALUES "
                              "(54001, 1, 3002, 0, 1, 'Devolução')");
    // Viagem also queues the deletion of these items, by ticket id, so only the request and its
    // card transactions are left to queue below.
    for (int32_t p : Viagem(n))
        Banco().ExecSQL("INSERT INTO VRK.DevolucaoPassagemItem (DevolucaoPassagem_Id, MSGPA50_Id) VALUES (" +
                        std::to_string(d) + ", " + std::to_string(p) + ")");
    g_limpeza.insert(g_limpeza.begin(), "DELETE FROM VRK.DevolucaoPassagem WHERE Id = " + std::to_string(d));
    g_limpeza.insert(g_limpeza.begin(), "DELETE FROM VRK.VendaTransacaoCartao WHERE DevolucaoPassagem_Id = " +
                                            std::to_string(d));
    return d;
}

void BM_CarregarDevolucao(benchmark::State& state) {
    const int n = int(state.range(0));
    auto& c = g_bancada.Cliente();
    // One request serves the warm-up and the ten measured calls, because loading it needs no new
    // rows.
    const int32_t d = Registrada(n);
    c.Call("TSMDevolucao", "CarregarDevolucao", {d});  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMDevolucao", "CarregarDevolucao", {d}));
    Registrar("CarregarDevolucao/" + std::to_string(n), state, n);
    // Must come after Registrar, which has just stored "passagem" under the same name.
    g_por["CarregarDevolucao/" + std::to_string(n)] = "item";
}

void BM_ConfirmarDevolucaoPassagem(benchmark::State& state) {
    const int n = int(state.range(0));
    auto& c = g_bancada.Cliente();
    // Takes the request id, so that recording the request can stay outside the timed part. Each
    // request is confirmed once: the warm-up and every round get their own.
    auto confirmar = [&](int32_t d) {
        c.Call("TSMDevolucao", "ConfirmarDevolucaoPassagem", {d, platform::rpc::TransferToJson(Sessao()), false});
    };
    confirmar(Registrada(n));  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) {
        state.PauseTiming();
        // Recording the request is not the measured call: its statements go.
        const int32_t d = g_bancada.ForaDaMedida([&] { return Registrada(n); });
        state.ResumeTiming();
        confirmar(d);
    }
    Registrar("ConfirmarDevolucaoPassagem/" + std::to_string(n), state, n);
    g_por["ConfirmarDevolucaoPassagem/" + std::to_string(n)] = "item";
}

// A fixed iteration count also bounds the data written: with n = 10, the V4 confirmation makes 11
// sales, warm-up included, or 110 tickets.
BENCHMARK(BM_VerificarPassagemV1)->Arg(1)->Arg(4)->Arg(10)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfirmarDevolucaoPassagemV4)->Arg(1)->Arg(4)->Arg(10)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarregarDevolucao)->Arg(1)->Arg(10)->Arg(40)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfirmarDevolucaoPassagem)->Arg(1)->Arg(10)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

// The callbacks capture nothing and reach the labels and the removal list through the globals
// above.
int main(int argc, char** argv) {
    return g_bancada.Rodar(
        argc, argv,
        [](const std::string& nome, const velumar::bench::Medida& m, double) {
            char linha[80];
            // Spreads the statements of one call over its units: 30 statements for 10 tickets
            // print "; 3.0 comandos por passagem".
            std::snprintf(linha, sizeof linha, "; %.1f comandos por %s", m.comandosPorChamada / m.unidades,
                          g_por[nome].c_str());
            return std::string(linha);
        },
        {},
        [] {
            for (const std::string& sql : g_limpeza) {
                // A DELETE that fails is passed over so that the remaining ones still run.
                try {
                    Banco().ExecSQL(sql);
                } catch (...) {
                }
            }
        });
}
