// Payments benchmark over TCP: GerarPagamento_EmpresaV2 of a settlement whose wallet
// element walks 1, 10 and 40 credits, with two card elements, and
// ConfirmarVendaPagamento_Id with a discount over 1, 10 and 40 tickets (sales, tickets,
// wallets and credits made here, removed at the end). Every statement the calls send is
// heard on the session's connections; the report gives each call's time against its
// statements' time (aim: at most 2x) and the statements per credit and per ticket. Needs
// the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/uTipo_Pagamento.h"
#include "platform/db/Query.h"
#include "platform/rpc/Transfer.h"
#include "support/Bancada.h"

namespace {

// Both benchmarks and main share it. Its counts are cleared after each warm-up, and the result is
// registered only when the measured loop has ended.
velumar::bench::Bancada g_bancada("velumar_bench_pagamentos");
// What each measured call counts its statements by (a credit, a ticket).
std::map<std::string, std::string> g_por;
// Run from front to back by main at the end. Deletions that look up a sale's payments are put at
// the front, ahead of the deletion of those payments.
std::vector<std::string> g_limpeza;

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchPagamentos"); }

// The generated id is kept per connection, so it is read straight after the INSERT, before another
// statement on that connection replaces it.
int32_t Inserir(const std::string& sql) {
    Banco().ExecSQL(sql);
    return int32_t(Banco().LastInsertId());
}

// An open sale at agency 0001 with n voucher tickets of 100,00.
int32_t Venda(int n) {
    const int32_t venda = Inserir("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id) VALUES (0, 'Venda', 1)");
    const std::string v = std::to_string(venda);
    for (int i = 0; i < n; ++i) {
        // The number joins the sale id and the ticket's index: sale 123456, index 2, gives
        // "B23456_2". This keeps the tickets of one sale apart without a global counter.
        const int32_t p = Inserir(
            "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodOrig, CodDes, CodEmb, Desemb, Tarifa, "
            "Seguro, TaxaEmb, Pedagio, Balsa, TipoBilh, SitBilh, NomePass) VALUES ('00001', '00001', '   VOUCHER', '1', "
            "'B" + std::to_string(venda % 100000) + "_" + std::to_string(i) +
            "', '0001', '0120', '0001', '0120', 100, 0, 0, 0, 0, '01', 'N', 'BENCH')");
        Banco().ExecSQL("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, TarifaReal, TarifaPromocional, ValorTotalPago) "
                        "VALUES (" + std::to_string(p) + ", 100, 100, 100)");
        Banco().ExecSQL("INSERT INTO VRK.VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" + v + ", " + std::to_string(p) + ")");
        g_limpeza.push_back("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + std::to_string(p));
        g_limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(p));
    }
    // Kept as a subquery and not as ids because the measured calls create payments later; it is
    // resolved only when the removal runs and so finds those too.
    const std::string pagamentos = "(SELECT Id FROM VRK.VendaPagamento WHERE Venda_Id = " + v + ")";
    // These three must run while the sale's VendaPagamento rows still exist, or the subquery comes
    // back empty. Being at the front also puts the wallet-to-payment links ahead of the wallet
    // items' own deletion.
    for (const std::string& t : {"VendaPagamentoItem", "VendaPagamentoPassagem", "CarteiraDigitalItemVendaPagamento"})
        g_limpeza.insert(g_limpeza.begin(), "DELETE FROM VRK." + t + " WHERE VendaPagamento_Id IN " + pagamentos);
    for (const std::string& t : {"VendaItemBPe", "VendaPagamento", "VendaTransacaoCartao", "VendaPagamentoAcrescimo"})
        g_limpeza.push_back("DELETE FROM VRK." + t + " WHERE Venda_Id = " + v);
    g_limpeza.push_back("DELETE FROM VRK.Venda WHERE Id = " + v);
    return venda;
}

// A person whose wallet holds n released cashback credits of 1,00.
int32_t PassageiroComCreditos(int n) {
    // Built from the top down, as each row needs the id of the one before: person, wallet, wallet
    // status, then n credits with their cashback rows. The wallet's balance is therefore n,00.
    const int32_t pessoa = Inserir("INSERT INTO VRK.Pessoa (Nome) VALUES ('Bench pagamentos')");
    const int32_t carteira =
        Inserir("INSERT INTO VRK.CarteiraDigital (Pessoa_Id) VALUES (" + std::to_string(pessoa) + ")");
    const std::string w = std::to_string(carteira);
    Banco().ExecSQL("INSERT INTO VRK.CarteiraDigitalSituacao (CarteiraDigital_Id, Situacao) VALUES (" + w + ", 'Normal')");
    for (int i = 0; i < n; ++i) {
        const int32_t item = Inserir("INSERT INTO VRK.CarteiraDigitalItem (CarteiraDigital_Id, Tipo, Valor, Utilizado, "
                                     "DataValidade) VALUES (" + w + ", 'Cashback', 1, 'Não', '2099-12-31')");
        Banco().ExecSQL("INSERT INTO VRK.CarteiraDigitalItemCashback (CarteiraDigitalItem_Id, Ativo) VALUES (" +
                        std::to_string(item) + ", 1)");
    }
    // Queued before the items are deleted, since it finds the cashback rows through them.
    g_limpeza.push_back("DELETE FROM VRK.CarteiraDigitalItemCashback WHERE CarteiraDigitalItem_Id IN (SELECT Id FROM "
                        "VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + w + ")");
    g_limpeza.push_back("DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + w);
    g_limpeza.push_back("DELETE FROM VRK.CarteiraDigitalSituacao WHERE CarteiraDigital_Id = " + w);
    g_limpeza.push_back("DELETE FROM VRK.CarteiraDigital WHERE Id = " + w);
    g_limpeza.push_back("DELETE FROM VRK.Pessoa WHERE Id = " + std::to_string(pessoa));
    return pessoa;
}

// One payment element of a settlement. The caller must pass a type and a text that belong
// together, as both are sent. An empty nsu marks an element without card data, which is how the
// wallet element is built.
boost::json::value Elemento(int32_t venda, int32_t pessoa, TTipoPagamento tipo, const char* texto, double valor,
                            const std::string& nsu) {
    TVendaPagamentoEmpresa e;
    e.Venda_Id = venda;
    e.Empresa_Id = 2201;
    e.Passageiro_Id = pessoa;
    e.Usuario_Id = 3002;
    e.Tipo = texto;
    e.TipoPagamento = tipo;
    e.Valor = platform::Currency::FromDouble(valor);
    // Set to the same amount in card elements as well; no separate received value is modelled
    // here.
    e.CarteiraDigital_ValorRecebido = platform::Currency::FromDouble(valor);
    if (!nsu.empty()) {
        e.VendaPagamentoItem.ComprovanteNSU = nsu;
        e.VendaPagamentoItem.AutorizacaoCodigo = "A" + nsu;
        e.VendaPagamentoItem.CartaoNumero = "4111111111111111";
    }
    return platform::rpc::TransferToJson(e);
}

// The string must match the name Google Benchmark gives the run, for example
// "BM_GerarPagamento_EmpresaV2/10/iterations:20", so it changes together with Iterations(20)
// below. The unit word is stored under the name that main's report line looks up.
void Registrar(const std::string& nome, benchmark::State& state, int n, const char* por) {
    g_bancada.Registrar(nome, state, n, "BM_" + nome + "/iterations:20");
    g_por[nome] = por;
}

void BM_GerarPagamento_EmpresaV2(benchmark::State& state) {
    const int n = int(state.range(0));
    auto& c = g_bancada.Cliente();
    // Captured by reference and raised on each settlement, so the warm-up uses 1 and the measured
    // rounds 2 to 21.
    int rodada = 0;
    // Makes a complete settlement on new rows, so each call meets an open sale and a wallet with
    // its n credits unspent.
    auto acerto = [&] {
        const int32_t venda = Venda(1);
        const int32_t pessoa = PassageiroComCreditos(n);
        // Process, size and round keep the card receipts distinct: process 123456 with n = 10 on
        // its warm-up gives "3456_10_1", and the suffixes "a" and "b" separate the two cards.
        const std::string nsu = std::to_string(::getpid() % 10000) + "_" + std::to_string(n) + "_" + std::to_string(++rodada);
        // The wallet element asks for n,00, the full balance, so all n credits of 1,00 are needed
        // to cover it. With the cards' 30 and 20 the total is 51, 60 or 90, below the 100,00
        // ticket.
        return boost::json::array{Elemento(venda, pessoa, tpCarteiraDigital, "Carteira digital", n, ""),
                                  Elemento(venda, pessoa, tpCredito, "CC", 30, nsu + "a"),
                                  Elemento(venda, pessoa, tpDebito, "CD", 20, nsu + "b")};
    };
    c.Call("TSMPagamento", "GerarPagamento_EmpresaV2", {acerto()});  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) {
        // Creating the sale and wallet grows with n, so it is kept off the clock and only the
        // settlement call is timed.
        state.PauseTiming();
        const boost::json::array a = acerto();
        state.ResumeTiming();
        benchmark::DoNotOptimize(c.Call("TSMPagamento", "GerarPagamento_EmpresaV2", {a}));
    }
    Registrar("GerarPagamento_EmpresaV2/" + std::to_string(n), state, n, "crédito");
}

void BM_ConfirmarVendaPagamento_Id(benchmark::State& state) {
    const int n = int(state.range(0));
    auto& c = g_bancada.Cliente();
    // Unlike the settlement benchmark, one sale is used for the warm-up and the 20 measured calls,
    // so their discounts fall on the same payment.
    const int32_t venda = Venda(n);
    // Paid in cash, as a sale is before its closing (a sale of tickets without a payment is
    // not confirmed); each discount hands its share of that cash back as change.
    Banco().ExecSQL("INSERT INTO VRK.VendaPagamento (Venda_Id, Tipo, Valor) VALUES (" + std::to_string(venda) +
                    ", 'Dinheiro', " + std::to_string(100 * n) + ")");
    TFormaPagamentoPDV f;
    f.Venda_Id = venda;
    // Ten cents per ticket: n = 10 gives 1,00 a call. The 21 calls ask for 21,00 in total, far
    // less than the 1000,00 paid in cash.
    f.ValorDesconto = platform::Currency::FromDouble(0.10 * n);
    f.DescontoPercentual = platform::Currency::FromDouble(1);
    const boost::json::array args{platform::rpc::TransferToJson(f)};
    c.Call("TSMPagamento", "ConfirmarVendaPagamento_Id", args);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMPagamento", "ConfirmarVendaPagamento_Id", args));
    Registrar("ConfirmarVendaPagamento_Id/" + std::to_string(n), state, n, "passagem");
}

// With the count fixed at 20, the largest case makes 21 sales and 21 wallets, or 840 credits, all
// of which are removed one wallet at a time at the end.
BENCHMARK(BM_GerarPagamento_EmpresaV2)->Arg(1)->Arg(10)->Arg(40)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfirmarVendaPagamento_Id)->Arg(1)->Arg(10)->Arg(40)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

// The formatter and the removal step are handed over as callbacks; they use the globals, which the
// benchmarks have filled by the time the results are reported.
int main(int argc, char** argv) {
    return g_bancada.Rodar(
        argc, argv,
        [](const std::string& nome, const velumar::bench::Medida& m, double) {
            char linha[80];
            // Divides one call's statements by its credits or tickets: 50 statements over 10
            // credits print "; 5.0 comandos por crédito".
            std::snprintf(linha, sizeof linha, "; %.1f comandos por %s", m.comandosPorChamada / m.unidades,
                          g_por[nome].c_str());
            return std::string(linha);
        },
        {},
        [] {
            // The list order is kept, and a failing DELETE does not stop the ones after it.
            for (const std::string& sql : g_limpeza) {
                try {
                    Banco().ExecSQL(sql);
                } catch (...) {
                }
            }
        });
}
