// One-ticket counter sale over TCP, as a terminal makes it: the pricing of the seat
// (ConfirmarMarcacaoPoltronaPDV) and the recording of the priced row (ConfirmarPassagem_v3),
// seat after seat of a departure (demo line 4000's 20:00 outbound, seats 1..40, from agency
// 0001 to 0120; a new day when one fills). For each call it prints the time, the statements the database received
// for it from any of the server's connections (the session's and the local one the
// parameters are read on) and those it ran inside stored routines and triggers
// (ContagemBanco.h), each against its budget, and the statements the session's
// connections sent, with their time; then the sale's sums against the sale's budgets. Time
// varies with the machine, the counts do not: a change that adds a round trip or a routine
// statement to the sale shows here. Tickets, trips and guard rows are removed at the end.
// Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
// VELUMAR_BENCH_VENDAS: sales measured (200).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/rpc/Marshal.h"
#include "platform/rpc/Transfer.h"
#include "support/ClienteMedido.h"
#include "support/ContagemBanco.h"
#include "support/PacoteVendaDemo.h"
#include "support/PacotesTeste.h"
#include "support/PartidaDemo.h"

namespace {

using velumar::bench::Clock;
constexpr const char* kEmpresa = "84997";

// Statements the database may receive for a call and run inside routines for it, set at
// what the call made it do when the budget was set; the sale's budgets bound the pricing
// and the recording together. Before the server held its reference rows and the seat
// check read by index, a sale cost 73 received (pricing 30, recording 43) and 63 run in
// routines: parameters, agencies' states and names, vehicle type, travel reason, tax
// rates were read again on every call. The owner guard's triggers run in the recording's
// routines: one test per row written, a parent read for the three rows that name one
// (29 without the guard, 32 with it; the database's CPU per sale about 9 % more).
struct Orcamento {
    const char* nome;
    int comandos;
    int rotinas;
};
constexpr Orcamento kPrecificacao{"ConfirmarMarcacaoPoltronaPDV", 9, 22};
constexpr Orcamento kGravacao{"ConfirmarPassagem_v3/1", 27, 32};
constexpr int kOrcamentoVenda = 36;

int g_formulario = 0;

constexpr int kPoltronas = 40;

// A call's totals over the measured sales.
struct Totais {
    double ms = 0;
    int64_t comandos = 0, sqlNs = 0;
    velumar::bench::ContagemBanco banco;
};

void Limpar() {
    velumar::bench::RemoverBilhetesDemo(velumar::bench::BancoProprio("Bench"), kEmpresa);
    velumar::bench::BancoProprio("Bench").ExecSQL("DELETE FROM VRK.Venda WHERE Pessoa_Id_Vendedor = 84997");
}

// One call's line for `vendas` sales; false when over a budget.
bool Linha(const char* nome, const Totais& t, int vendas, int orcamento, int orcamentoRotinas) {
    const double recebidos = double(t.banco.recebidos) / vendas, rotinas = double(t.banco.rotinas) / vendas;
    const bool acima = recebidos > orcamento + 0.5 || rotinas > orcamentoRotinas + 0.5;
    std::printf("%-30s %7.2f ms; o banco recebeu %5.1f comandos (orçamento: %d) e rodou %5.1f em rotinas "
                "(orçamento: %d); a sessão enviou %5.1f com %.2f ms no banco%s\n",
                nome, t.ms / vendas, recebidos, orcamento, rotinas, orcamentoRotinas, double(t.comandos) / vendas,
                double(t.sqlNs) / 1e6 / vendas, acima ? " ACIMA DO ORÇAMENTO" : "");
    return !acima;
}

}  // namespace

int main() {
    const int vendas = std::stoi(velumar::bench::Env("VELUMAR_BENCH_VENDAS", "200"));
    Limpar();
    auto srv = velumar::bench::IniciarServidor("velumar_bench_venda_balcao", [](TVelumarServidor&) {});
    std::atomic<int64_t> sqlNs{0}, comandos{0};
    velumar::test::RpcClient c;
    velumar::bench::AbrirClienteMedido(*srv, c, sqlNs, comandos);
    velumar::bench::TPartidasDemo partidas(platform::EncodeDate(2029, 1, 1));
    Totais precificacao, gravacao;
    int falhas = 0;
    // Measures one call into `t`: its time, the statements heard and those run in routines.
    auto medir = [&](Totais& t, bool medida, const char* classe, const char* metodo, boost::json::array args) {
        const int64_t n0 = comandos, ns0 = sqlNs;
        const velumar::bench::ContagemBanco b0 = velumar::bench::LerContagemBanco();
        const auto inicio = Clock::now();
        const auto r = c.Call(classe, metodo, std::move(args));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - inicio).count();
        const velumar::bench::ContagemBanco b1 = velumar::bench::LerContagemBanco();
        if (!r.Result.as_bool()) {
            ++falhas;
            std::fprintf(stderr, "%s recusou: %s\n", metodo, boost::json::serialize(r.Out).c_str());
        }
        if (!medida) return;
        t.ms += ms;
        t.comandos += comandos - n0;
        t.sqlNs += sqlNs - ns0;
        t.banco += velumar::bench::Entre(b0, b1);
    };
    double cpu = 0;
    // The first sale warms the server up (modules, statement forms, what it keeps).
    velumar::bench::TPartidaDemo partida;
    for (int i = 0; i <= vendas; ++i) {
        if (i == 1) cpu = velumar::bench::CpuDoBanco();
        const int poltrona = i % kPoltronas + 1;
        if (poltrona == 1) partida = partidas.NovaPartida();
        const bool medida = i > 0;
        medir(precificacao, medida, "TSMVendas", "ConfirmarMarcacaoPoltronaPDV",
              {velumar::bench::PrecificacaoVendaDemo(partida, poltrona, velumar::bench::SessaoDemo(3002)),
               platform::rpc::PacketToJson(vendastest::PacotePassagem({}, false).AsPacket())});
        medir(gravacao, medida, "TSMVendas", "ConfirmarPassagem_v3",
              {velumar::bench::PacoteVendaDemo(partida, 1, poltrona, kEmpresa,
                                               [] { return int64_t(84700000 + g_formulario++); }, "Passageiro de balcão"),
               velumar::bench::ParametrosVendaDemo("3001", 84997, velumar::bench::SessaoDemo(3002)), "", 0, 0,
               false});
    }
    cpu = velumar::bench::CpuDoBanco() - cpu;
    bool dentro = Linha(kPrecificacao.nome, precificacao, vendas, kPrecificacao.comandos, kPrecificacao.rotinas);
    dentro = Linha(kGravacao.nome, gravacao, vendas, kGravacao.comandos, kGravacao.rotinas) && dentro;
    Totais venda = precificacao;
    venda.ms += gravacao.ms;
    venda.comandos += gravacao.comandos;
    venda.sqlNs += gravacao.sqlNs;
    venda.banco += gravacao.banco;
    dentro = Linha("venda de um bilhete", venda, vendas, kOrcamentoVenda, kPrecificacao.rotinas + kGravacao.rotinas) &&
             dentro;
    // The departures' set-up is in it too (two statements every 40 sales).
    std::printf("cpu do banco por venda: %.2f ms\n", cpu * 1000.0 / vendas);
    c.Close();
    srv.reset();
    partidas.Remover();
    Limpar();
    if (falhas) std::printf("ERRO: %d chamadas recusadas\n", falhas);
    return falhas || !dentro ? 1 : 0;
}
