// Web check-in issue over TCP (EmissaoWebChekin): an ALP of agency 0001 with 1, 4 and 10
// reservations issued into an open sale and printed, on the terminal's printer form
// (printer VK610001 of the demo data) and on voucher numbers (BP-e switched on for 0001
// alone while the run lasts, company 00098 issuing BP-e nowhere). A fresh ALP and sale per
// call, made here and removed at the end. The report gives each call's time against its
// statements' time (aim: at most 2x) and the statements per ticket: the print data read
// every ticket of the sale in one query per item kind, so what grows with the tickets is
// the issue's own writes. Needs the private MariaDB: eval "$(scripts/db env)" first; run
// by hand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/db/Query.h"
#include "support/Bancada.h"

namespace {

velumar::bench::Bancada g_bancada("velumar_bench_alp_webcheckin");
std::vector<std::string> g_limpeza;
int g_numero = int(std::time(nullptr) % 100000) * 20;

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchAlpWebCheckin"); }

int32_t Inserir(const std::string& sql) {
    Banco().ExecSQL(sql);
    return int32_t(Banco().LastInsertId());
}

struct TWebCheckin {
    int32_t alp = 0, venda = 0;
};

// A confirmed "Agência" ALP served at 0001 with one itinerary 0001 -> 0120 of n seats and n
// future reservations of company 00098, and an open sale of 0001.
TWebCheckin WebCheckin(int n) {
    TWebCheckin r;
    r.alp = Inserir(
        "INSERT INTO VRK.Alp (Tipo, Informatizada, Idoso, DataOperacao, DataRegistro, HoraRegistro, Confirmada, "
        "Seccionamento_Id_AgenciaEmitente, Seccionamento_Id_AgenciaDestino, Pessoa_Id_AgenteEmitente, "
        "Pessoa_Id_Cliente, DataValidade, ValorDespesa, ValorDinheiro) VALUES ('Agência', 1, 0, CURRENT_DATE, "
        "CURRENT_DATE, CURRENT_TIME, 1, 1, 1, 3001, 64001, '2027-12-31', 0, 0)");
    const std::string a = std::to_string(r.alp);
    const std::string p = std::to_string(
        Inserir("INSERT INTO VRK.AlpPassagem (Alp_Id, Quantidade, Seccionamento_Id_Origem, Seccionamento_Id_Destino, "
                "Viagem_Id, Tarifa, Seguro, TaxaEmbarque) VALUES (" + a + ", " + std::to_string(n) +
                ", 1, 2203, 4001, 80, 0, 5)"));
    Banco().ExecSQL("INSERT INTO VRK.AlpPassagemRecurso (AlpPassagem_Id, Seccionamento_Id_Embarque, "
                    "Seccionamento_Id_Desembarque) VALUES (" + p + ", 1, 2203)");
    for (int i = 0; i < n; ++i) {
        char bilhete[16];
        std::snprintf(bilhete, sizeof bilhete, "%010d", 770000000 + ++g_numero);
        const std::string m = std::to_string(Inserir(
            std::string("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Linha, Sentido, "
                        "Saida, HorInic, Viagem, HorPart, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Categ, TipoBilh, "
                        "SitBilh, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, Venda, NomePass) VALUES ('00098', '00098', "
                        "'   RESERVA', '    1', '") + bilhete + "', '4000', '4000', '1', '2031-06-15', '08:00:00', "
                        "'2031-06-15', '08:00:00', '0001', '0120', '0001', '0120', '0001', '01', '01', 'N', 80, 0, 5, "
                        "0, 0, '2027-06-01', 'Bancada check-in')"));
        Banco().ExecSQL("INSERT INTO VRK.AlpPassagemReserva (AlpPassagem_Id, MSGPA50_Id) VALUES (" + p + ", " + m + ")");
    }
    r.venda = Inserir("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, Pessoa_Id_Vendedor, Usuarios_Id) "
                      "VALUES (0, 'Venda', 1, 3001, 3002)");
    const std::string bilhetes = "(SELECT Id FROM DaROD.MSGPA50 WHERE Empresa = '00098' AND NomePass = 'Bancada check-in')";
    g_limpeza.insert(g_limpeza.begin(),
                     {"DELETE FROM VRK.VendaItemECF WHERE Venda_Id = " + std::to_string(r.venda),
                      "DELETE FROM VRK.VendaItemBPE WHERE Venda_Id = " + std::to_string(r.venda),
                      "DELETE FROM VRK.AlpPassagemEmitida WHERE ALPPassagem_Id = " + p,
                      "DELETE FROM VRK.AlpPassagemReserva WHERE AlpPassagem_Id = " + p,
                      "DELETE FROM VRK.AlpContraPartida WHERE ALP_Id = " + a,
                      "DELETE FROM VRK.AlpPassagemRecurso WHERE AlpPassagem_Id = " + p,
                      "DELETE FROM VRK.AlpPassagem WHERE Id = " + p, "DELETE FROM VRK.Alp WHERE Id = " + a,
                      "DELETE FROM VRK.Venda WHERE Id = " + std::to_string(r.venda)});
    return r;
}

// Arg 0: reservations; arg 1: 1 on the printer form, 0 on voucher numbers.
void BM_EmissaoWebChekin(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool impressora = state.range(1) != 0;
    auto& c = g_bancada.Cliente();
    const boost::json::object sessao{{"Usuario_Id", 3002}, {"Seccionamento_Id", 1}, {"Seccionamento_Codigo", "0001"},
                                     {"Funcionario_Id", 3001}};
    const boost::json::object ecf{{"FNumeroFabricacao", "VK610001"}, {"FCOO", "100"}, {"FCCF", "200"},
                                  {"FGRG", "1"}, {"FGNF", "1"}, {"FPDV", 2}, {"FModoEmRede", false}};
    auto chamada = [&](const TWebCheckin& x) {
        const boost::json::object impresso{{"Empresa_Codigo", "00098"},
                                           {"Modelo_Codigo", impressora ? "ECF000102" : "NADA"},
                                           {"Serie_Codigo", "1"}, {"Bilhete_Numero", 300000 + (g_numero += n)}};
        return boost::json::array{x.alp, x.venda, sessao, impresso, false, boost::json::array{}, ecf};
    };
    c.Call("TSMAlp", "EmissaoWebChekin", chamada(WebCheckin(n)));  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) {
        state.PauseTiming();
        const auto args = chamada(WebCheckin(n));
        state.ResumeTiming();
        benchmark::DoNotOptimize(c.Call("TSMAlp", "EmissaoWebChekin", args));
    }
    const std::string nome = std::string("EmissaoWebChekin/") + (impressora ? "impressora/" : "voucher/") +
                             std::to_string(n);
    g_bancada.Registrar(nome, state, n,
                        "BM_EmissaoWebChekin/" + std::to_string(n) + "/" + std::to_string(state.range(1)) +
                            "/iterations:10");
}

BENCHMARK(BM_EmissaoWebChekin)
    ->Args({1, 1})->Args({4, 1})->Args({10, 1})->Args({1, 0})->Args({4, 0})->Args({10, 0})
    ->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Voucher numbers of company 00098 at 0001, and BP-e on for 0001 alone while the run lasts.
    auto preparar = [] {
        Banco().ExecSQL("INSERT INTO VRK.SerieBilheteContador (Agencia, Empresa, Modelo, Serie, UltimoBilhete) "
                        "SELECT '0001', '00098', 'VOUCHER', '98', 980000000 FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM "
                        "VRK.SerieBilheteContador WHERE Agencia = '0001' AND Empresa = '00098' AND Modelo = 'VOUCHER')");
        Banco().ExecSQL("INSERT IGNORE INTO VRK.ParametroSeccionamento (Parametro_Id, Seccionamento_Id) SELECT Id, 1 FROM "
                        "VRK.Parametro WHERE Nome = 'BPeHabilitado_Seccionamento'");
        Banco().ExecSQL("UPDATE VRK.Parametro SET Valor = 'S' WHERE Nome = 'BPeHabilitado_Seccionamento'");
    };
    return g_bancada.Rodar(
        argc, argv,
        [](const std::string&, const velumar::bench::Medida& m, double) {
            char linha[80];
            std::snprintf(linha, sizeof linha, "; %.1f comandos por passagem", m.comandosPorChamada / m.unidades);
            return std::string(linha);
        },
        preparar,
        [] {
            for (const std::string& sql : g_limpeza) {
                try {
                    Banco().ExecSQL(sql);
                } catch (...) {
                }
            }
            Banco().ExecSQL("UPDATE VRK.Parametro SET Valor = 'N' WHERE Nome = 'BPeHabilitado_Seccionamento'");
            Banco().ExecSQL("DELETE S FROM VRK.ParametroSeccionamento S JOIN VRK.Parametro P ON P.Id = S.Parametro_Id "
                            "WHERE P.Nome = 'BPeHabilitado_Seccionamento' AND S.Seccionamento_Id = 1");
            Banco().ExecSQL("DELETE FROM DaROD.MSGPA50 WHERE Empresa = '00098' AND NomePass = 'Bancada check-in'");
        });
}
