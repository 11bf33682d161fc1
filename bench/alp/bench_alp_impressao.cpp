// ALP print benchmark over TCP: ReciboContraPartida of a served ALP with 50 issued tickets
// (each with its complement and a discount item), its packet's cost per row weighed
// against a bare fetch of the same statement and rows on a connection of the benchmark's
// own (aim: at most 2x). The rows are made at start and removed at the end. Needs the
// private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "alp/uAlpImpressao.h"
#include "platform/db/Query.h"
#include "support/BuscaCrua.h"
#include "support/Bancada.h"

namespace {

// Preparar sets g_alp and g_limpeza, the bare fetch sets the two row figures, and the report
// lambda in main reads those figures once they are known.
velumar::bench::Bancada g_bancada("velumar_bench_alp_impressao");
constexpr int kBilhetes = 50;
int32_t g_alp = 0;
// Both stay 0 until BM_ReciboContraPartidaCrua has run, and the report takes 0 as having no bare
// figure.
double g_linhas = 0, g_cruaNsPorLinha = 0;
std::vector<std::string> g_limpeza;

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchAlpImpressao"); }

// The id is read on the same connection that ran the insert, since a last insert id belongs to its
// connection.
int32_t Inserir(const std::string& sql) {
    Banco().ExecSQL(sql);
    return int32_t(Banco().LastInsertId());
}

// A served ALP of agency 0001: one itinerary 0001 -> 0120 of 50 seats, each issued as a
// ticket with its complement and a discount item, and the counterpart that closes it.
void Preparar() {
    g_alp = Inserir(
        "INSERT INTO VRK.Alp (Tipo, Informatizada, Numero, Idoso, DataOperacao, DataRegistro, HoraRegistro, "
        "Confirmada, Seccionamento_Id_AgenciaEmitente, Seccionamento_Id_AgenciaDestino, Pessoa_Id_AgenteEmitente, "
        "Pessoa_Id_Cliente, Pessoa_Nome_Destino, DataValidade, ValorDespesa, ValorDinheiro) VALUES ('Agência', 1, "
        "NULL, 0, CURRENT_DATE, CURRENT_DATE, CURRENT_TIME, 1, 1, 1, 3001, 64001, 'Bancada Recibo', '2027-12-31', 2, "
        "30)");
    const std::string a = std::to_string(g_alp);
    const std::string p = std::to_string(
        Inserir("INSERT INTO VRK.AlpPassagem (Alp_Id, Quantidade, Seccionamento_Id_Origem, Seccionamento_Id_Destino, "
                "Viagem_Id, Tarifa, Seguro, TaxaEmbarque, IntermediacaoValor) VALUES (" + a + ", " +
                std::to_string(kBilhetes) + ", 1, 2203, 4001, 80, 0, 5, 1.5)"));
    // A block of numbers taken from the clock, so runs started in different seconds rarely meet: a
    // remainder of 123456 gives 0712345600 to 0712345649. Blocks are 100 apart, which leaves room
    // for 50 tickets, and the highest number, 799999949, still fits an int.
    const int base = 700000000 + int(std::time(nullptr) % 1000000) * 100;
    const int32_t desconto = Inserir("INSERT INTO DaROD.Desconto (Agencia) VALUES ('0001')");
    for (int i = 0; i < kBilhetes; ++i) {
        char bilhete[16];
        std::snprintf(bilhete, sizeof bilhete, "%010d", base + i);
        // Mixes the rows: even i takes TipoBilh 03 and odd i 15, 25 of each, while i = 0, 5, ...
        // 45 take CodAgExt 9999, ten in all, and the other 40 take 0001.
        const std::string m = std::to_string(Inserir(
            std::string("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, SitBilh, TipoBilh, Tarifa, "
                        "Seguro, TaxaEmb, Pedagio, Balsa, CodAgExt, CodOrig, CodDes) VALUES ('00001', '00001', "
                        "'       BPE', '    1', '") +
            bilhete + "', 'N', '" + (i % 2 ? "15" : "03") + "', 80, 0, 5, 0, 0, '" + (i % 5 ? "0001" : "9999") +
            "', '0001', '0120')"));
        Banco().ExecSQL("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, IntermediacaoValor) VALUES (" + m + ", 2.5)");
        Banco().ExecSQL("INSERT INTO VRK.ALPPassagemEmitida (ALPPassagem_Id, MSGPA50_Id) VALUES (" + p + ", " + m + ")");
        // The discount item names its ticket by company, model, series and number, not by
        // MSGPA50_Id, so it needs the same bilhete text as the ticket.
        Banco().ExecSQL("INSERT INTO DaROD.DescontoItem (Desconto_Id, Empresa, Modelo, Serie, Bilhete, Tipo, "
                        "ValorDesconto) VALUES (" + std::to_string(desconto) + ", '00001', 'BPE', '1', '" + bilhete +
                        "', 'Item', 1)");
    }
    Banco().ExecSQL("INSERT INTO VRK.AlpContraPartida (Alp_Id, Pessoa_Id_AgenteEmitente, "
                    "Seccionamento_Id_AgenciaEmitente, Informatizada, DataOperacao, DataRegistro, HoraRegistro) VALUES (" +
                    a + ", 3001, 1, 1, CURRENT_DATE, CURRENT_DATE, CURRENT_TIME)");
    // Kept as SQL text that each delete evaluates when it runs, so it finds the tickets only while
    // their ALPPassagemEmitida rows exist.
    const std::string bilhetes = "(SELECT MSGPA50_Id FROM VRK.ALPPassagemEmitida WHERE ALPPassagem_Id = " + p + ")";
    // Order matters: complements and tickets are found through ALPPassagemEmitida, so they are
    // deleted before it. The itinerary and the ALP, whose ids other rows carry, go last.
    g_limpeza = {"DELETE FROM DaROD.DescontoItem WHERE Desconto_Id = " + std::to_string(desconto),
                 "DELETE FROM DaROD.Desconto WHERE Id = " + std::to_string(desconto),
                 "DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN " + bilhetes,
                 "DELETE FROM DaROD.MSGPA50 WHERE Id IN " + bilhetes,
                 "DELETE FROM VRK.ALPPassagemEmitida WHERE ALPPassagem_Id = " + p,
                 "DELETE FROM VRK.AlpContraPartida WHERE Alp_Id = " + a,
                 "DELETE FROM VRK.AlpPassagem WHERE Id = " + p,
                 "DELETE FROM VRK.Alp WHERE Id = " + a};
}

void Limpar() {
    for (const std::string& sql : g_limpeza) {
        // Each delete has its own try, so one that fails does not keep the later ones from
        // running.
        try {
            Banco().ExecSQL(sql);
        } catch (...) {
        }
    }
}

void BM_ReciboContraPartida(benchmark::State& state) {
    auto& c = g_bancada.Cliente();
    const boost::json::array args{g_alp};
    c.Call("TSMAlp", "ReciboContraPartida", args);  // warm-up
    // Clears what the warm-up call counted, so that only the timed loop is registered.
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMAlp", "ReciboContraPartida", args));
    // The last name must follow the Iterations(20) given at registration, because the library
    // appends that count to the benchmark's name.
    g_bancada.Registrar("ReciboContraPartida", state, kBilhetes, "BM_ReciboContraPartida/iterations:20");
}

// The same statement and rows fetched bare, every value read once.
void BM_ReciboContraPartidaCrua(benchmark::State& state) {
    platform::Query q(&Banco());
    q.SetSQL(alp::TImpressaoAlp::SqlReciboContraPartida());
    q.ParamByName("Id").SetAsInteger(g_alp);
    const velumar::bench::MedidaCrua m = velumar::bench::BuscaCrua(state, q);
    g_linhas = m.linhas;
    g_cruaNsPorLinha = m.nsPorLinha;
}

BENCHMARK(BM_ReciboContraPartidaCrua)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReciboContraPartida)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(
        argc, argv,
        [](const std::string&, const velumar::bench::Medida&, double ms) {
            char linha[200];
            // Without a bare figure, for example when a filter leaves that benchmark out, nothing
            // is added to the report and the division below is not reached.
            if (g_cruaNsPorLinha <= 0) return std::string();
            // Milliseconds become nanoseconds, then are shared among the rows: 3 ms over 100 rows
            // is 30000 ns, printed as 30.00 us, and against 20000 ns bare it gives 1.50x.
            const double porLinha = ms * 1e6 / g_linhas;
            std::snprintf(linha, sizeof linha,
                          "; %.0f linhas, %.2f us por linha no pacote contra %.2f us na busca crua: %.2fx (meta: no "
                          "máximo 2x)",
                          g_linhas, porLinha / 1e3, g_cruaNsPorLinha / 1e3, porLinha / g_cruaNsPorLinha);
            return std::string(linha);
        },
        Preparar, Limpar);
}
