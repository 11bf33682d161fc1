// Agency benchmark over TCP: ListarPassagemAgente over days of 100, 1 000 and 5 000
// voucher tickets (two per cash sale) at an agency of its own, each packet's cost per row
// weighed against a bare fetch of the same statement and rows on a connection of the
// benchmark's own (aim: at most 2x); ConsultarExtrato of a day of 1 000 cash movements
// (1 000 sales paid in cash, a day of their own) against the time of the statements it
// sent (aim: at most 2x), with the statements per movement; ConsultaEmbarqueAgencia of
// a 44-passenger trip (half of them seatless, with history) against its statements' time
// (aim: at most 2x); ConsultarComissaoMovimento over 1 000 paid movements, per row against a
// bare fetch of the same statement (aim: at most 2x). The rows are made at start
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
#include "support/BuscaCrua.h"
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
         {"DELETE G FROM VRK.ComissaoMovimentoPagamento G JOIN VRK.ComissaoMovimento M ON M.Id = "
          "G.ComissaoMovimento_Id WHERE M.Seccionamento_Id = 68190",
          "DELETE FROM VRK.ComissaoMovimento WHERE Seccionamento_Id = 68190",
          "DELETE FROM VRK.EmbarqueSituacao WHERE Embarque_Id = 68190",
          "DELETE FROM VRK.EmbarqueItem WHERE Embarque_Id = 68190", "DELETE FROM VRK.Embarque WHERE Id = 68190",
          "DELETE FROM DaROD.MSATA63 WHERE cSerie = '819'", "DELETE FROM DaROD.MSGPA50 WHERE CodEmb = 'B681'",
          "DELETE FROM DaROD.MSGPA50 WHERE CodAgExt = 'B681'", "DELETE FROM VRK.Viagem WHERE Id = 68190",
          "DELETE FROM VRK.Horario WHERE Id = 68190", "DELETE FROM VRK.Linha WHERE Id = 68190",
          "DELETE FROM VRK.Seccionamento WHERE Id = 68190",
          "DELETE P FROM VRK.VendaPagamento P JOIN VRK.Venda V ON V.Id = P.Venda_Id WHERE V.Seccionamento_Id = 67190",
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

// The cash statement's day, 04/02/2032: 1 000 sales of 100,00, each paid in cash once, so
// 1 000 movements. No tickets: the statement reads the payments.
constexpr int kMovimentosExtrato = 1000;
const double kDiaExtrato = platform::EncodeDate(2032, 2, 4).Value;

void CriarExtrato() {
    const std::string n = std::to_string(kMovimentosExtrato);
    Banco().ExecSQL("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, Sistema) "
                    "SELECT 1, 'Venda', 67190, '2032-02-04', '10:00:00', 'VRK' FROM seq_1_to_" + n);
    Banco().ExecSQL("INSERT INTO VRK.VendaPagamento (Venda_Id, Tipo, Valor) SELECT Id, 'Dinheiro', 100 FROM VRK.Venda "
                    "WHERE Seccionamento_Id = 67190 AND DataRegistro = '2032-02-04'");
}

// Trip 68190 (line LB68, 10/02/2032 10:00) boarding 44 passengers at B681: the odd seats
// stored, the even ones lost and found in the history; half of them boarded.
void CriarEmbarque() {
    for (const char* sql : {
             "INSERT INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES (68190, 'B681', 'Bench embarque')",
             "INSERT INTO VRK.Linha (Id, Codigo) VALUES (68190, 'LB68')",
             "INSERT INTO VRK.Horario (Id, Linha_Id, Sentido, HoraSaida) VALUES (68190, 68190, 'Ida', '10:00:00')",
             "INSERT INTO VRK.Viagem (Id, Horario_Id, DataSaida, HoraSaida, TipoVeiculo_Id, Confirmado) VALUES "
             "(68190, 68190, '2032-02-10', '10:00:00', 1, 1)",
             "INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, Empresa, CodLin, Sentido, Saida, HorInic, "
             "Viagem, CodEmb, Desemb, SitBilh, TipoBilh, Poltrona, NomePass) SELECT '00001', 'BPE', '819', LPAD(seq, "
             "10, '0'), '00001', 'LB68', '1', '2032-02-10', '10:00:00', '2032-02-10', 'B681', '0001', 'N', '01', "
             "IF(seq % 2 = 1, LPAD(seq, 2, '0'), NULL), CONCAT('Passageiro ', seq) FROM seq_1_to_44",
             "INSERT INTO DaROD.MSATA63 (cCodigo, cMod, cSerie, cBilhet, cOrdem, mOp) SELECT '00001', 'BPE', '819', "
             "LPAD(seq, 10, '0'), '01', CONCAT('Operação.....: Embarque não realizado', CHAR(10), 'Poltrona.....: ', "
             "seq) FROM seq_2_to_44_step_2",
             "INSERT INTO VRK.Embarque (Id, Agencia_Id, Viagem_Id, Tipo, UsuarioAbertura_Id, DataHoraAbertura) VALUES "
             "(68190, 68190, 68190, 'Agência', 3002, '2032-02-10 09:30:00')",
             "INSERT INTO VRK.EmbarqueSituacao (Embarque_Id, Situacao, Usuario_Id) VALUES (68190, 'Pendente', 3002)",
             "INSERT INTO VRK.EmbarqueItem (Embarque_Id, MSGPA50_Id, Usuario_Id) SELECT 68190, Id, 3002 FROM "
             "DaROD.MSGPA50 WHERE CodEmb = 'B681' AND CAST(Bilhete AS UNSIGNED) <= 22"})
        Banco().ExecSQL(sql);
}

// 1 000 movements of 5,00 at B681 on 11/02/2032, each on its own ticket and paid once.
void CriarComissoes() {
    Banco().ExecSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, CodAgExt, SitBilh, TipoBilh, Tarifa, "
                    "Venda) SELECT '00001', 'BPE', '818', LPAD(seq, 10, '0'), 'B681', 'N', '01', 50, '2032-02-11' FROM "
                    "seq_1_to_1000");
    Banco().ExecSQL("INSERT INTO VRK.ComissaoMovimento (Usuario_Id, Empresa_Id, Seccionamento_Id, Passagem_Id, Tipo, "
                    "ValorComissao, DataMovimento) SELECT 3002, 2201, 68190, Id, 'Venda', 5, '2032-02-11' FROM "
                    "DaROD.MSGPA50 WHERE CodAgExt = 'B681'");
    Banco().ExecSQL("INSERT INTO VRK.ComissaoMovimentoPagamento (ComissaoMovimento_Id, Valor) SELECT Id, 2 FROM "
                    "VRK.ComissaoMovimento WHERE Seccionamento_Id = 68190");
}

void Preparar() {
    Limpar();
    Banco().ExecSQL("INSERT INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES (67190, 'B671', 'Bench agência')");
    for (int n : {100, 1000, 5000}) CriarDia(n);
    CriarExtrato();
    CriarEmbarque();
    CriarComissoes();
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

// The bare fetch of the bound statement, its rows and time per row kept under `chave`.
void BuscaCrua(benchmark::State& state, platform::Query& q, int chave) {
    const velumar::bench::MedidaCrua m = velumar::bench::BuscaCrua(state, q);
    g_linhas[chave] = m.linhas;
    g_cruaNsPorLinha[chave] = m.nsPorLinha;
}

// The same statement and rows fetched bare, every value read once.
void BM_ListarPassagemAgenteCrua(benchmark::State& state) {
    const int n = int(state.range(0));
    platform::Query q(&Banco());
    q.SetSQL(TSMAgencia::SqlListarPassagemAgente(true, false, false, false, false));
    q.ParamByName("DataIni").SetAsDate(platform::TDateTime(DiaNum(n)));
    q.ParamByName("DataFim").SetAsDate(platform::TDateTime(DiaNum(n)));
    q.ParamByName("Agencia").SetAsString(kAgencia);
    BuscaCrua(state, q, n);
}

// The cash statement of the day of 1 000 cash movements.
void BM_ConsultarExtrato(benchmark::State& state) {
    auto& c = g_bancada.Cliente();
    TExtratoMovimentoFinanceiroDinheiro f;
    f.Agencia_Codigo = kAgencia;
    f.DataVenda = platform::TDateTime(kDiaExtrato);
    const boost::json::array args{platform::rpc::TransferToJson(f)};
    c.Call("TSMAgencia", "ConsultarExtrato", args);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMAgencia", "ConsultarExtrato", args));
    g_bancada.Registrar("ConsultarExtrato", state, kMovimentosExtrato, "BM_ConsultarExtrato/iterations:20");
}

void BM_ConsultaEmbarqueAgencia(benchmark::State& state) {
    auto& c = g_bancada.Cliente();
    TConsultaEmbarqueAgencia f;
    f.Embarque_Codigo = "B681";
    f.Linha_Codigo = "LB68";
    f.Horario_Sentido = "Ida";
    f.Viagem_DataSaida = platform::TDateTime(platform::EncodeDate(2032, 2, 10).Value);
    f.Viagem_DataViagem = f.Viagem_DataSaida;
    f.Viagem_HoraSaida = "10:00:00";
    f.Usuario_Id = 3002;
    const boost::json::array args{platform::rpc::TransferToJson(f)};
    c.Call("TSMAgencia", "ConsultaEmbarqueAgencia", args);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMAgencia", "ConsultaEmbarqueAgencia", args));
    g_bancada.Registrar("ConsultaEmbarqueAgencia", state, 44, "BM_ConsultaEmbarqueAgencia/iterations:20");
}

const double kDiaComissao = platform::EncodeDate(2032, 2, 11).Value;

void BM_ConsultarComissaoMovimento(benchmark::State& state) {
    auto& c = g_bancada.Cliente();
    const boost::json::array args{0, 68190, kDiaComissao, kDiaComissao};
    c.Call("TSMAgencia", "ConsultarComissaoMovimento", args);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMAgencia", "ConsultarComissaoMovimento", args));
    g_bancada.Registrar("ConsultarComissaoMovimento", state, 1000, "BM_ConsultarComissaoMovimento/iterations:5");
}

void BM_ConsultarComissaoMovimentoCrua(benchmark::State& state) {
    platform::Query q(&Banco());
    q.SetSQL(TSMAgencia::SqlConsultarComissaoMovimento(false, true));
    q.ParamByName("DataIni").SetAsDate(platform::TDateTime(kDiaComissao));
    q.ParamByName("DataFim").SetAsDate(platform::TDateTime(kDiaComissao));
    q.ParamByName("Seccionamento").SetAsInteger(68190);
    BuscaCrua(state, q, -1);
}

BENCHMARK(BM_ConsultaEmbarqueAgencia)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsultarComissaoMovimentoCrua)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsultarComissaoMovimento)->Iterations(5)->Unit(benchmark::kMillisecond);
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
            const int chave = nome == "ConsultarComissaoMovimento" ? -1 : n;
            if ((nome.rfind("ListarPassagemAgente/", 0) == 0 || chave == -1) && g_cruaNsPorLinha[chave] > 0) {
                const double porLinha = ms * 1e6 / g_linhas[chave];
                std::snprintf(linha, sizeof linha,
                              "; %.0f linhas, %.2f us por linha no pacote contra %.2f us na busca crua: %.2fx "
                              "(meta: no máximo 2x)",
                              g_linhas[chave], porLinha / 1e3, g_cruaNsPorLinha[chave] / 1e3,
                              porLinha / g_cruaNsPorLinha[chave]);
            } else if (nome == "ConsultarExtrato") {
                // A handful of statements whatever the day holds: per call, not per movement.
                std::snprintf(linha, sizeof linha, "; %d movimentos, %.0f comandos por chamada", n,
                              m.comandosPorChamada);
            } else {
                std::snprintf(linha, sizeof linha, "; %.2f comandos por %s", m.comandosPorChamada / n,
                              nome == "ConsultaEmbarqueAgencia" ? "passageiro" : "movimento");
            }
            return std::string(linha);
        },
        Preparar, Limpar);
}
