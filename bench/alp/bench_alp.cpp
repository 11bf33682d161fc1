// ALP benchmark over TCP: dspAlp's get-records and the attendance load
// (CarregarAtendimentoAlp: head, itineraries and reservations) of an ALP with 1, 10 and 50
// itineraries (each with its stops, a discount, an addition and a reservation), and the
// conversion of a priced and of an unpriced reservation into a ticket of an open sale
// (AlpVendaItemReserva, one fresh ALP, reservation and sale per call), made here and removed
// at the end. Every statement the call sends is heard on the session's connections; the
// report gives each call's time against its statements' time (aim: at most 2x) and the
// statements per call, which stay the same whatever the ALP holds. Needs the private
// MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Query.h"
#include "support/Bancada.h"

namespace {

// Times reads of an ALP and the conversion of a reservation, each benchmark making its own rows
// before it measures. Alp and Conversao insert the rows, get the generated ids through Inserir and
// queue in g_limpeza the statements that delete them; the last lambda given to Rodar runs that
// queue. The two read benchmarks call the server repeatedly on one ALP, while the conversion gets
// a new set of rows for each call.
velumar::bench::Bancada g_bancada("velumar_bench_alp");
// Run from front to back, so position matters: Alp appends its statements, Conversao puts its own
// at the front.
std::vector<std::string> g_limpeza;

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchAlp"); }

// The last insert id belongs to the connection, so no other insert may come between these two
// lines on Banco(). Meant for single-row inserts into a table that generates its id.
int32_t Inserir(const std::string& sql) {
    Banco().ExecSQL(sql);
    return int32_t(Banco().LastInsertId());
}

// An ALP of agency 0001 with n itineraries 0001 -> 0120 of trip 4001.
int32_t Alp(int n, bool confirmada = false) {
    const int32_t alp = Inserir(
        "INSERT INTO VRK.Alp (Tipo, Informatizada, Idoso, DataOperacao, DataRegistro, HoraRegistro, Confirmada, "
        "Seccionamento_Id_AgenciaEmitente, Seccionamento_Id_AgenciaDestino, Pessoa_Id_AgenteEmitente, "
        "Pessoa_Id_Cliente, DataValidade, ValorDespesa, ValorDinheiro) VALUES ('Agência', 1, 0, CURRENT_DATE, "
        "CURRENT_DATE, CURRENT_TIME, " + std::string(confirmada ? "1" : "0") +
        ", 1, 4001, 3001, 64001, '2027-12-31', 5, 0)");
    const std::string a = std::to_string(alp);
    // Five inserts per itinerary, the child rows tied to it by p: n = 50 takes 1 + 5 x 50 = 251
    // inserts. With n = 0 only the ALP itself is made.
    for (int i = 0; i < n; ++i) {
        const std::string p = std::to_string(
            Inserir("INSERT INTO VRK.AlpPassagem (Alp_Id, Quantidade, Seccionamento_Id_Origem, Seccionamento_Id_Destino, "
                    "Viagem_Id, Tarifa, Seguro, TaxaEmbarque) VALUES (" + a + ", 1, 1, 2203, 4001, 100, 1, 5)"));
        Banco().ExecSQL("INSERT INTO VRK.AlpPassagemRecurso (AlpPassagem_Id, Seccionamento_Id_Embarque, "
                        "Seccionamento_Id_Desembarque) VALUES (" + p + ", 1, 2203)");
        Banco().ExecSQL("INSERT INTO VRK.AlpPassagemDesconto (AlpPassagem_Id, Tipo, TipoTarifa, Valor) VALUES (" + p +
                        ", 'Limite', 'Cheia', 5)");
        Banco().ExecSQL("INSERT INTO VRK.AlpPassagemAdicional (AlpPassagem_Id, TipoAdicionalTarifa_Id, Valor) VALUES (" +
                        p + ", 4, 2)");
        // The itineraries share ticket 64001, which is not made here; cleanup deletes the link
        // rows and leaves the ticket.
        Banco().ExecSQL("INSERT INTO VRK.AlpPassagemReserva (AlpPassagem_Id, MSGPA50_Id) VALUES (" + p + ", 64001)");
    }
    // Kept as SQL text and evaluated at cleanup, so an itinerary added to this ALP later is found
    // too. It reads VRK.AlpPassagem, hence the four child tables are queued before that table.
    const std::string itinerarios = "(SELECT Id FROM VRK.AlpPassagem WHERE Alp_Id = " + a + ")";
    for (const char* t : {"AlpPassagemRecurso", "AlpPassagemDesconto", "AlpPassagemAdicional", "AlpPassagemReserva"})
        g_limpeza.push_back(std::string("DELETE FROM VRK.") + t + " WHERE AlpPassagem_Id IN " + itinerarios);
    g_limpeza.push_back("DELETE FROM VRK.AlpPassagem WHERE Alp_Id = " + a);
    g_limpeza.push_back("DELETE FROM VRK.Alp WHERE Id = " + a);
    return alp;
}

void BM_dspAlp_GetRecords(benchmark::State& state) {
    const int n = int(state.range(0));
    auto& c = g_bancada.Cliente();
    // Alp(n) runs once, while the array is built, so the warm-up and the timed calls read the same
    // ALP and its inserts are not timed.
    const boost::json::array args{"dspAlp", -1, 0, "", boost::json::array{Alp(n)}, nullptr};
    c.Call("TSMAlp", "AS_GetRecords", args);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMAlp", "AS_GetRecords", args));
    // The last string must equal the library's name for the run, such as
    // BM_dspAlp_GetRecords/10/iterations:20, so it changes together with the registration below.
    g_bancada.Registrar("dspAlp/" + std::to_string(n), state, n, "BM_dspAlp_GetRecords/" + std::to_string(n) +
                                                               "/iterations:20");
}

BENCHMARK(BM_dspAlp_GetRecords)->Arg(1)->Arg(10)->Arg(50)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_CarregarAtendimentoAlp(benchmark::State& state) {
    const int n = int(state.range(0));
    auto& c = g_bancada.Cliente();
    // The ALP is made confirmed here, unlike the one read through dspAlp.
    const boost::json::array args{Alp(n, true), 0, false, nullptr, nullptr};
    c.Call("TSMAlp", "CarregarAtendimentoAlp", args);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMAlp", "CarregarAtendimentoAlp", args));
    g_bancada.Registrar("CarregarAtendimentoAlp/" + std::to_string(n), state, n,
                        "BM_CarregarAtendimentoAlp/" + std::to_string(n) + "/iterations:20");
}

BENCHMARK(BM_CarregarAtendimentoAlp)->Arg(1)->Arg(10)->Arg(50)->Iterations(20)->Unit(benchmark::kMillisecond);

// A confirmed ALP of agency 0001 with one reservation ticket of trip 4001 (0001 -> 0120),
// priced at 80,00 or unpriced, and an open sale of 0001 to receive it.
struct TConversao {
    // `reserva` is the id of the VRK.AlpPassagemReserva row, not of the ticket it points to.
    int32_t alp = 0, reserva = 0, venda = 0;
};

// `precificada` changes only the ticket's own Tarifa, 80 or 0; the itinerary carries 80 in both
// cases.
TConversao Conversao(bool precificada, int numero) {
    TConversao r;
    // Asks for no itineraries, as the one needed is inserted below with other values. The cleanup
    // Alp queues still covers it, since it searches by ALP id.
    r.alp = Alp(0, true);
    const std::string a = std::to_string(r.alp);
    const std::string p = std::to_string(
        Inserir("INSERT INTO VRK.AlpPassagem (Alp_Id, Quantidade, Seccionamento_Id_Origem, Seccionamento_Id_Destino, "
                "Viagem_Id, Tarifa, Seguro, TaxaEmbarque) VALUES (" + a + ", 1, 1, 2203, 4001, 80, 0, 5)"));
    Banco().ExecSQL("INSERT INTO VRK.AlpPassagemRecurso (AlpPassagem_Id, Seccionamento_Id_Embarque, "
                    "Seccionamento_Id_Desembarque) VALUES (" + p + ", 1, 2203)");
    char bilhete[16];
    // Ten digits with leading zeros: numero 37036 gives 880037036, stored as 0880037036. The
    // DescontoItem delete below looks for this same text.
    std::snprintf(bilhete, sizeof bilhete, "%010d", 880000000 + numero);
    const std::string m = std::to_string(Inserir(
        std::string("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Linha, Sentido, Saida, "
                    "HorInic, Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Categ, TipoBilh, "
                    "SitBilh, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, Venda, NomePass) VALUES ('00001', '00001', "
                    "'   RESERVA', '    1', '") + bilhete + "', '4000', '4000', '1', '2027-06-15', '08:00:00', "
                    "'2027-06-15', '08:00:00', NULL, '0001', '0120', '0001', '0120', '0001', '01', '01', 'N', " +
        (precificada ? "80" : "0") + ", 0, 5, 0, 0, '2027-06-01', 'Bancada ALP')"));
    r.reserva = Inserir("INSERT INTO VRK.AlpPassagemReserva (AlpPassagem_Id, MSGPA50_Id) VALUES (" + p + ", " + m + ")");
    r.venda = Inserir("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, Pessoa_Id_Vendedor) VALUES (0, "
                      "'Venda', 1, 3001)");
    // Selects the tickets linked to reservation ticket m when cleanup runs; with no link it is
    // empty and the deletes using it remove nothing.
    const std::string copia = "(SELECT Passagem_Id_Vinculada FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " +
                              m + ")";
    // The deletes that use the subselect come before the one on VRK.PassagemVinculo: once the
    // links are gone, the linked tickets could no longer be found.
    g_limpeza.insert(g_limpeza.begin(),
                     {"DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN " + copia,
                      "DELETE FROM DaROD.DescontoItem WHERE Empresa = '00098' AND Bilhete = '" + std::string(bilhete) + "'",
                      "DELETE FROM VRK.VendaItemBPE WHERE Venda_Id = " + std::to_string(r.venda),
                      "DELETE FROM DaROD.MSGPA50 WHERE Id IN " + copia,
                      "DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " + m,
                      "DELETE FROM DaROD.MSGPA50 WHERE Id = " + m,
                      "DELETE FROM VRK.Venda WHERE Id = " + std::to_string(r.venda)});
    return r;
}

// Arg 1: a priced reservation; 0: an unpriced one, priced by the conversion.
void BM_AlpVendaItemReserva(benchmark::State& state) {
    const bool precificada = state.range(0) != 0;
    auto& c = g_bancada.Cliente();
    // Each run uses 21 numbers (warm-up plus 20) and the start moves 3 per second, so starts 7
    // seconds apart do not overlap until the 100 000-second count wraps. Priced numbers end at
    // 299997 + 21 = 300018, below the 500000 where unpriced ones begin.
    int numero = int(precificada ? 0 : 500000) + int(std::time(nullptr) % 100000) * 3;
    // Captures numero by reference. The argument, with its ++numero, is evaluated before this body
    // runs, so impresso carries the number of the reservation just made.
    auto chamada = [&](const TConversao& x) {
        const boost::json::object impresso{{"Empresa_Codigo", "00098"}, {"Modelo_Codigo", "BPE"}, {"Serie_Codigo", "1"},
                                           {"Bilhete_Numero", 880000000 + numero}};
        return boost::json::array{x.alp, x.reserva, x.venda, "0001", "3001", "BANCADA", impresso, false};
    };
    c.Call("TSMAlp", "AlpVendaItemReserva", chamada(Conversao(precificada, ++numero)));  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) {
        // The clock stops while the rows are inserted, so only the conversion call is timed.
        state.PauseTiming();
        const auto args = chamada(Conversao(precificada, ++numero));
        state.ResumeTiming();
        benchmark::DoNotOptimize(c.Call("TSMAlp", "AlpVendaItemReserva", args));
    }
    const std::string nome = precificada ? "precificada" : "sem tarifa";
    g_bancada.Registrar("AlpVendaItemReserva/" + nome, state, 1,
                        "BM_AlpVendaItemReserva/" + std::to_string(state.range(0)) + "/iterations:20");
}

BENCHMARK(BM_AlpVendaItemReserva)->Arg(1)->Arg(0)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(
        argc, argv,
        [](const std::string&, const velumar::bench::Medida& m, double) {
            char linha[80];
            // Printed per call and not divided by the units, so sizes 1, 10 and 50 compare
            // directly.
            std::snprintf(linha, sizeof linha, "; %.1f comandos por chamada", m.comandosPorChamada);
            return std::string(linha);
        },
        {},
        [] {
            for (const std::string& sql : g_limpeza) {
                // A try for each statement lets the rest of the queue run after one fails.
                try {
                    Banco().ExecSQL(sql);
                } catch (...) {
                }
            }
        });
}
