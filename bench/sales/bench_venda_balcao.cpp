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

#include "base/uCLPassagem.h"
#include "base/uTipo_Horario.h"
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
// and the recording together.
struct Orcamento {
    const char* nome;
    int comandos;
    int rotinas;
};
constexpr Orcamento kPrecificacao{"ConfirmarMarcacaoPoltronaPDV", 34, 999};
constexpr Orcamento kGravacao{"ConfirmarPassagem_v3/1", 38, 999};
constexpr int kOrcamentoVenda = 72;

int g_formulario = 0;

void Executar(const std::string& sql) { velumar::bench::BancoProprio("Bench").ExecSQL(sql); }

constexpr int kPoltronas = 40;

boost::json::value Precificacao(const velumar::bench::TPartidaDemo& partida, int poltrona) {
    THorarioConfirmarFastPrecificacao h;
    h.Agencia_Codigo = "0001";
    h.DataVenda = platform::Now();
    h.DataViagem = platform::TDateTime(double(int64_t(double(partida.saida))));
    h.Origem_Codigo = h.Embarque_Codigo = "0001";
    h.Destino_Codigo = h.Desembarque_Codigo = "0120";
    h.Empresa_Codigo = "00001";
    h.Modelo_Codigo = "BPR";
    h.Serie_Codigo = "1";
    h.Bilhete_Inicial = 1000;
    h.TipoConfirmacao = tpVenda;
    h.PoltronaSelecionada = poltrona;
    h.DadosHorario.DataHoraSaida = h.DadosHorario.DataHoraViagem = partida.saida;
    h.DadosHorario.Linha_Id = 4001;
    h.DadosHorario.Linha_Codigo = "4000";
    h.DadosHorario.Empresa_Codigo = "00001";
    h.DadosHorario.Sentido = "Ida";
    h.DadosHorario.Horario_Id = 4003;
    h.DadosHorario.Viagem_Id = int32_t(partida.viagem);
    h.DadosHorario.Categoria = "01";
    h.Sessao.Usuario_Id = 3002;
    h.Sessao.Seccionamento_Id = 1;
    h.Sessao.Seccionamento_Codigo = "0001";
    return platform::rpc::TransferToJson(h);
}

boost::json::value Parametros() {
    uCLPassagem::TConfirmacaoParam p;
    p.Agencia_Codigo = "0001";
    p.Agente_CodigoSAT = "3001";
    p.Funcionario_Id = 84997;
    p.Usuario_Id = 3002;
    p.TipoConfirmacao = uCLPassagem::ctConfirmacao;
    p.Sessao.Usuario_Id = 3002;
    p.Sessao.Seccionamento_Id = 1;
    p.Sessao.Seccionamento_Codigo = "0001";
    return platform::rpc::TransferToJson(p);
}

// A call's totals over the measured sales.
struct Totais {
    double ms = 0;
    int64_t comandos = 0, sqlNs = 0;
    velumar::bench::ContagemBanco banco;
};

void Limpar() {
    const std::string chave = std::string("(SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = '") + kEmpresa + "')";
    Executar("DELETE FROM VRK.VendaItem WHERE MSGPA50_Id IN " + chave);
    Executar("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN " + chave);
    Executar(std::string("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '") + kEmpresa + "'");
    Executar(std::string("DELETE FROM DaROD.MSGPA50 WHERE Codigo = '") + kEmpresa + "'");
    Executar("DELETE FROM VRK.Venda WHERE Pessoa_Id_Vendedor = 84997");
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
              {Precificacao(partida, poltrona),
               platform::rpc::PacketToJson(vendastest::PacotePassagem({}, false).AsPacket())});
        medir(gravacao, medida, "TSMVendas", "ConfirmarPassagem_v3",
              {velumar::bench::PacoteVendaDemo(partida, 1, poltrona, kEmpresa,
                                               [] { return int64_t(84700000 + g_formulario++); }, "Passageiro de balcão"),
               Parametros(), "", 0, 0, false});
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
