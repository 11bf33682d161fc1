// ALP benchmark over TCP: dspAlp's get-records and the attendance load
// (CarregarAtendimentoAlp: head, itineraries and reservations) of an ALP with 1, 10 and 50
// itineraries (each with its stops, a discount, an addition and a reservation), made here and removed
// at the end. Every statement the call sends is heard on the session's connections; the
// report gives each call's time against its statements' time (aim: at most 2x) and the
// statements per call, which stay the same whatever the ALP holds. Needs the private
// MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Query.h"
#include "support/Bancada.h"

namespace {

velumar::bench::Bancada g_bancada("velumar_bench_alp");
std::vector<std::string> g_limpeza;

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchAlp"); }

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
        Banco().ExecSQL("INSERT INTO VRK.AlpPassagemReserva (AlpPassagem_Id, MSGPA50_Id) VALUES (" + p + ", 64001)");
    }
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
    const boost::json::array args{"dspAlp", -1, 0, "", boost::json::array{Alp(n)}, nullptr};
    c.Call("TSMAlp", "AS_GetRecords", args);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMAlp", "AS_GetRecords", args));
    g_bancada.Registrar("dspAlp/" + std::to_string(n), state, n, "BM_dspAlp_GetRecords/" + std::to_string(n) +
                                                               "/iterations:20");
}

BENCHMARK(BM_dspAlp_GetRecords)->Arg(1)->Arg(10)->Arg(50)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_CarregarAtendimentoAlp(benchmark::State& state) {
    const int n = int(state.range(0));
    auto& c = g_bancada.Cliente();
    const boost::json::array args{Alp(n, true), 0, false, nullptr, nullptr};
    c.Call("TSMAlp", "CarregarAtendimentoAlp", args);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMAlp", "CarregarAtendimentoAlp", args));
    g_bancada.Registrar("CarregarAtendimentoAlp/" + std::to_string(n), state, n,
                        "BM_CarregarAtendimentoAlp/" + std::to_string(n) + "/iterations:20");
}

BENCHMARK(BM_CarregarAtendimentoAlp)->Arg(1)->Arg(10)->Arg(50)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(
        argc, argv,
        [](const std::string&, const velumar::bench::Medida& m, double) {
            char linha[80];
            std::snprintf(linha, sizeof linha, "; %.1f comandos por chamada", m.comandosPorChamada);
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
