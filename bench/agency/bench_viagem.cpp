// Trip-operation benchmark over TCP: RelatorioListaPassageirosNew and
// RelatorioEstatisticaPassageiros of a trip carrying 40 tickets and ConsEscalaViagemMotorista
// of a 20-stop leg, each against the time of the statements it sent (aim: at most 2x), with
// the statements per call printed (they must not grow with the tickets: the 10-ticket trip
// beside it shows the same count); ConsultarDigitacaoPendentte over 10 days of 200 trips
// each, per row against a bare fetch of the same statement and rows (aim: at most 2x). The
// rows are made at start and removed at the end. Needs the private MariaDB:
// eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "agency/uSMCarroTransito.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "support/BuscaCrua.h"
#include "support/Bancada.h"

namespace {

// Calls server methods through one shared bench client, on rows inserted beforehand, and prints a
// cost line for each result. The benchmarks of server calls hand a method, its arguments and a
// unit count to Medir, which warms up, resets, loops and registers the figures under a name. The
// bare fetch goes around Medir and leaves its row count and time per row in two globals, from
// which the lambda in main works out the pending list's ratio. Ids, codes and hours are literals
// repeated in Preparar, Limpar and the argument lists, so a change in one place must be made in
// the others.
velumar::bench::Bancada g_bancada("velumar_bench_viagem");
// Stops B691..B694 (ids 69190..69193), line LB69 of company 00001; trips 69190 (40 tickets,
// 09:00) and 69191 (10 tickets, 11:00) on 10/05/2032; trip 69192 runs a 20-stop leg; the
// pending list's 2 000 trips stop at B69P (id 69199), which requires entries.
const double kDia = platform::EncodeDate(2032, 5, 10).Value;
// Both stay 0 until BM_DigitacaoPendenteCrua has run. The report tests the first before dividing,
// so a run that filters out the bare fetch prints the statement count instead of a ratio.
double g_cruaNsPorLinha = 0, g_linhasCruas = 0;

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchViagem"); }

// Rows found through another table go before that table: the stops are picked by a subselect on
// VRK.Viagem, so they are deleted ahead of the trips. Trips are matched by Horario_Id because the
// 2 000 pending ones are inserted without an Id and share timetable 69192. With nothing to remove
// each DELETE matches no row, so this can run before the first insert.
void Limpar() {
    for (const char* sql : {
             "DELETE FROM VRK.VendaItemBPE WHERE Venda_Id = 69190", "DELETE FROM VRK.Venda WHERE Id = 69190",
             "DELETE FROM DaROD.MSGPA50 WHERE CodLin = 'LB69'",
             "DELETE FROM VRK.ViagemMotorista WHERE Id BETWEEN 69190 AND 69199",
             "DELETE FROM VRK.ViagemItem WHERE Viagem_Id IN (SELECT Id FROM VRK.Viagem WHERE Horario_Id IN (69190, "
             "69191, 69192))",
             "DELETE FROM VRK.Viagem WHERE Horario_Id IN (69190, 69191, 69192)",
             "DELETE FROM VRK.Horario WHERE Id IN (69190, 69191, 69192)",
             "DELETE FROM VRK.LinhaKmTempo WHERE ItinerarioLinhaRota_Id = 69190",
             "DELETE FROM VRK.ItinerarioLinhaRota WHERE Id = 69190",
             "DELETE FROM VRK.ComplementoRota WHERE Rota_Id IN (69190, 69191)",
             "DELETE FROM VRK.Linha WHERE Id = 69190",
             "DELETE FROM VRK.PessoaFuncionario WHERE Id BETWEEN 69190 AND 69192",
             "DELETE FROM VRK.Pessoa WHERE Id BETWEEN 69190 AND 69192",
             "DELETE FROM VRK.Seccionamento WHERE Id BETWEEN 69190 AND 69199"}) {
        // Each statement has its own try, so one that fails is passed over without a message and
        // those after it still run.
        try {
            Banco().ExecSQL(sql);
        } catch (...) {
        }
    }
}

// Later inserts read back what earlier ones made: the sale items select the LB69 tickets, and the
// last statement selects the pending trips for their generated ids. Its Id <> 69192 keeps the
// 20-stop trip from getting a 21st stop. Pending trips are dated 1 to 10 days before the
// database's current date, so today is left out.
void Preparar() {
    // Clears what an interrupted run left behind, since the inserts below use the same fixed ids
    // again.
    Limpar();
    // One sequence of 50 fills both ticketed trips: seq 41 leaves at 11:00 in seat 41 - 40 = 01.
    // Seq 7 gets type '08' (7 % 7 = 0), boards at B692 (7 % 3 + 1 = 2) and leaves at B694 (7 % 2 +
    // 1 = 2). The stops of trip 69192 take ids 69200 + 0 to 69200 + 19, the range the driver rows
    // name. No try surrounds these statements, so an exception ends the preparation.
    for (const char* sql : {
             "INSERT INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES (69190, 'B691', 'Bench Um'), (69191, 'B692', "
             "'Bench Dois'), (69192, 'B693', 'Bench Três'), (69193, 'B694', 'Bench Quatro')",
             "INSERT INTO VRK.Seccionamento (Id, Codigo, Nome, DigitacaoCarroRequerida) VALUES (69199, 'B69P', "
             "'Bench Pendente', 1)",
             "INSERT INTO VRK.Linha (Id, Codigo, Pessoa_Id, SeccionamentoOrigem_Id, SeccionamentoDestino_Id) VALUES "
             "(69190, 'LB69', 2201, 69190, 69193)",
             "INSERT INTO VRK.Horario (Id, Linha_Id, Sentido, HoraSaida, HoraSaidaRef, Seccionamento_Id_Referencia) "
             "VALUES (69190, 69190, 'Ida', '09:00:00', '09:00:00', 69190), (69191, 69190, 'Ida', '11:00:00', "
             "'11:00:00', 69190), (69192, 69190, 'Ida', '06:00:00', '06:00:00', 69199)",
             "INSERT INTO VRK.ItinerarioLinhaRota (Id, Linha_Id, Rota_Id) VALUES (69190, 69190, 69190)",
             "INSERT INTO VRK.ComplementoRota (Id, Rota_Id, Seccionamento_Id) VALUES (69190, 69190, 69190), (69191, "
             "69190, 69191), (69192, 69190, 69192), (69193, 69190, 69193), (69199, 69191, 69199)",
             "INSERT INTO VRK.LinhaKmTempo (ItinerarioLinhaRota_Id, ComplementoRota_Id, Sentido, KmPercurso) VALUES "
             "(69190, 69190, 'Ida', 0), (69190, 69191, 'Ida', 50), (69190, 69192, 'Ida', 100), (69190, 69193, "
             "'Ida', 150)",
             "INSERT INTO VRK.Viagem (Id, Horario_Id, DataSaida, HoraSaida) VALUES (69190, 69190, '2032-05-10', "
             "'09:00:00'), (69191, 69191, '2032-05-10', '11:00:00')",
             "INSERT INTO VRK.Venda (Id, Confirmada) VALUES (69190, 1)",
             // 40 tickets at 09:00 and 10 at 11:00, boarding along the route.
             "INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, Empresa, CodLin, Linha, Sentido, Saida, "
             "HorInic, Viagem, HorPart, SitBilh, Poltrona, TipoBilh, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, "
             "NomePass, Tarifa, Fone) SELECT '00001', 'BPE', '691', LPAD(seq, 10, '0'), '00001', 'LB69', 'LB69', '1', "
             "'2032-05-10', IF(seq <= 40, '09:00:00', '11:00:00'), '2032-05-10', '09:00:00', 'N', LPAD(IF(seq <= 40, "
             "seq, seq - 40), 2, '0'), IF(seq % 7 = 0, '08', '01'), ELT(seq % 3 + 1, 'B691', 'B692', 'B693'), "
             "ELT(seq % 2 + 1, 'B693', 'B694'), ELT(seq % 3 + 1, 'B691', 'B692', 'B693'), ELT(seq % 2 + 1, 'B693', "
             "'B694'), 'B691', CONCAT('Passageiro ', seq), 55.5, '3333' FROM seq_1_to_50",
             "INSERT INTO VRK.VendaItemBPE (Venda_Id, MSGPA50_Id) SELECT 69190, Id FROM DaROD.MSGPA50 WHERE CodLin = "
             "'LB69'",
             // Trip 69192: 20 stops an hour apart, three drivers by the hour over all of them.
             "INSERT INTO VRK.Viagem (Id, Horario_Id, DataSaida, HoraSaida) VALUES (69192, 69192, '2032-05-11', "
             "'06:00:00')",
             "INSERT INTO VRK.ViagemItem (Id, Viagem_Id, ComplementoRota_Id, TempoTotal, TempoParada) SELECT 69200 + "
             "seq, 69192, 69199, seq * 60, 5 FROM seq_0_to_19",
             "INSERT INTO VRK.Pessoa (Id, Nome, NomeUsual, Tipo) VALUES (69190, 'Bench M1', 'M1', 'Fisica'), (69191, "
             "'Bench M2', 'M2', 'Fisica'), (69192, 'Bench M3', 'M3', 'Fisica')",
             "INSERT INTO VRK.PessoaFuncionario (Id, Pessoa_Id, Codigo, CodigoSAT) VALUES (69190, 69190, 'BM1', "
             "'BM1'), (69191, 69191, 'BM2', 'BM2'), (69192, 69192, 'BM3', 'BM3')",
             "INSERT INTO VRK.ViagemMotorista (Id, Pessoa_Id_Motorista, ViagemItem_Id_Origem, ViagemItem_Id_Destino, "
             "Tipo, Situacao, Alternancia) VALUES (69190, 69190, 69200, 69219, 'DUPLA', 'DIRIGINDO', 'HORA'), "
             "(69191, 69191, 69200, 69219, 'DUPLA', NULL, 'HORA'), (69192, 69192, 69200, 69219, 'DUPLA', NULL, "
             "'HORA')",
             // 200 trips a day over the last 10 days, each stopping only at B69P, none typed.
             "INSERT INTO VRK.Viagem (Horario_Id, MapaViagem, DataSaida, HoraSaida) SELECT 69192, 1, CURRENT_DATE - "
             "INTERVAL d.seq DAY, '06:00:00' FROM seq_1_to_10 d JOIN seq_1_to_200 t",
             "INSERT INTO VRK.ViagemItem (Viagem_Id, ComplementoRota_Id, TempoTotal, TempoParada) SELECT Id, 69199, "
             "0, 0 FROM VRK.Viagem WHERE Horario_Id = 69192 AND Id <> 69192"})
        Banco().ExecSQL(sql);
}

// The list's arguments at B691 for the trip at `horario`, as agency 0001's user.
boost::json::array Lista(const char* horario) {
    // Values go by position, the date as a plain number. At B691 board the tickets with seq % 3 =
    // 0: 13 of the 40 (3, 6 ... 39) and 3 of the 10 (42, 45, 48).
    return {"B691", horario, kDia, "LB69", 1, "1", "1", "BM1", "Bench M1", false, false, false, true, true,
            false, true, true, false, false, 1};
}
// The line code comes before the date here and after it in Lista, so the two arrays are not
// interchangeable. At B692 board 14 of the 40 tickets and 3 of the 10.
boost::json::array Estatistica(const char* horario) {
    return {"B692", horario, "LB69", 1, kDia, false, false, true, false};
}

// `nome` is the key the report in main matches on, while `execucao` has to equal the name the
// benchmark library gives the run, function name plus /iterations:N. Changing an Iterations()
// below therefore means changing that string too. `unidades` is only passed on to the report and
// does not alter the number of calls.
template <class Args>
void Medir(benchmark::State& state, const char* metodo, const char* nome, const Args& args, int unidades,
           const char* execucao, const char* classe = "TSMAgencia") {
    auto& c = g_bancada.Cliente();
    c.Call(classe, metodo, args);  // warm-up
    // Stands after the warm-up and before the loop, so the first call stays out of the figures
    // registered below.
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call(classe, metodo, args));
    g_bancada.Registrar(nome, state, unidades, execucao);
}

// 40 counts the tickets of the whole trip, not those boarding at the stop.
void BM_ListaPassageiros40(benchmark::State& s) {
    Medir(s, "RelatorioListaPassageirosNew", "ListaPassageirosNew/40", Lista("09:00"), 40,
          "BM_ListaPassageiros40/iterations:20");
}
void BM_ListaPassageiros10(benchmark::State& s) {
    Medir(s, "RelatorioListaPassageirosNew", "ListaPassageirosNew/10", Lista("11:00"), 10,
          "BM_ListaPassageiros10/iterations:20");
}
void BM_EstatisticaPassageiros40(benchmark::State& s) {
    Medir(s, "RelatorioEstatisticaPassageiros", "EstatisticaPassageiros/40", Estatistica("09:00"), 40,
          "BM_EstatisticaPassageiros40/iterations:20");
}
void BM_EstatisticaPassageiros10(benchmark::State& s) {
    Medir(s, "RelatorioEstatisticaPassageiros", "EstatisticaPassageiros/10", Estatistica("11:00"), 10,
          "BM_EstatisticaPassageiros10/iterations:20");
}
// The arguments are the trip and the ids of its first and last stops, 69200 and 69200 + 19 =
// 69219.
void BM_EscalaMotorista20(benchmark::State& s) {
    Medir(s, "ConsEscalaViagemMotorista", "ConsEscalaViagemMotorista/20", boost::json::array{69192, 69200, 69219},
          20, "BM_EscalaMotorista20/iterations:20");
}

// 2 000 is 10 days x 200 trips; the report's ratio divides by the rows the bare fetch returned
// instead. The class is given because Medir defaults to TSMAgencia.
void BM_DigitacaoPendente(benchmark::State& s) {
    Medir(s, "ConsultarDigitacaoPendentte", "ConsultarDigitacaoPendentte", boost::json::array{69199}, 2000,
          "BM_DigitacaoPendente/iterations:5", "TSMCarroTransito");
}

// The same statement and rows fetched bare, every value read once.
void BM_DigitacaoPendenteCrua(benchmark::State& state) {
    platform::Query q(&Banco());
    // The text comes from the server class, so the bare fetch follows changes to that statement.
    // The stop bound below must be the one BM_DigitacaoPendente passes, or different rows would be
    // compared.
    q.SetSQL(TSMCarroTransito::SqlDigitacaoPendente());
    q.ParamByName("Seccionamento_Id").SetAsInteger(69199);
    const velumar::bench::MedidaCrua m = velumar::bench::BuscaCrua(state, q);
    g_linhasCruas = m.linhas;
    g_cruaNsPorLinha = m.nsPorLinha;
}

BENCHMARK(BM_ListaPassageiros40)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListaPassageiros10)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EstatisticaPassageiros40)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EstatisticaPassageiros10)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscalaMotorista20)->Iterations(20)->Unit(benchmark::kMillisecond);
// Registered ahead of the packet version because benchmarks run in registration order and that
// one's ratio needs the globals set here.
BENCHMARK(BM_DigitacaoPendenteCrua)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigitacaoPendente)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(
        argc, argv,
        [](const std::string& nome, const velumar::bench::Medida& m, double ms) {
            char linha[220];
            if (nome == "ConsultarDigitacaoPendentte" && g_cruaNsPorLinha > 0) {
                // Milliseconds become nanoseconds per row: 10 ms over 2 000 rows is 10 x 1e6 / 2
                // 000 = 5 000 ns, printed as 5.00 us. Against 2 500 ns bare the ratio is 2.00x.
                const double porLinha = ms * 1e6 / g_linhasCruas;
                std::snprintf(linha, sizeof linha,
                              "; %.0f linhas, %.2f us por linha no pacote contra %.2f us na busca crua: %.2fx "
                              "(meta: no máximo 2x)",
                              g_linhasCruas, porLinha / 1e3, g_cruaNsPorLinha / 1e3, porLinha / g_cruaNsPorLinha);
            } else {
                // rfind from position 0 can match only at the start, so this is a prefix test.
                std::snprintf(linha, sizeof linha, "; %.0f comandos por chamada com %d %s", m.comandosPorChamada,
                              m.unidades, nome.rfind("ConsEscala", 0) == 0 ? "paradas" : "passagens");
            }
            return std::string(linha);
        },
        Preparar, Limpar);
}
