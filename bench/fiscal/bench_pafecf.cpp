// Fiscal point-of-sale benchmark over TCP. The registers Convenio60D, RegistroC460_SPED
// (agency 7101) and RegistroD365_SPED, RegistroD390_SPED (state RS) over the demo month of
// coupons (11/2026, db/seed/71_ecf.sql): each packet's cost per row against a bare fetch
// of the same statement and rows on a connection of the benchmark's own (aim: at most 2x).
// InserirDadosVendaItemECF and InserirCancelamento of one coupon against the statements
// they sent (aim: at most 2x). The coupon's printer, sale and tickets belong to the
// benchmark's agency 0001 and are removed at the end.
// Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "pafecf/uSMPAFECF.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "platform/rpc/Transfer.h"
#include "support/BuscaCrua.h"
#include "support/Bancada.h"

namespace {

velumar::bench::Bancada g_bancada("velumar_bench_pafecf");
// Cleanup statements, added by NovoCupom as it creates rows and run by the last callback in main.
// When a filter leaves out both coupon benchmarks, the list stays empty and nothing is deleted.
std::vector<std::string> g_limpeza;
// Bare-fetch figures keyed by server method name: BM_RegistroCru writes them and the report
// callback in main looks them up.
std::map<std::string, velumar::bench::MedidaCrua> g_crua;

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchPAFECF"); }

// The returned id means something only where the table generates it; the inserts that give a
// literal Id, such as 71901, ignore the result.
int32_t Inserir(const std::string& sql) {
    Banco().ExecSQL(sql);
    return int32_t(Banco().LastInsertId());
}

// Kept as plain doubles so that the same two values serve as JSON arguments of the call and,
// wrapped in TDateTime again, as parameters of the bare query.
const double kInicio = platform::EncodeDate(2026, 11, 1).Value;
const double kFim = platform::EncodeDate(2026, 11, 30).Value;

// The server call passes valor by position; lugar is needed only by the bare query, which binds by
// parameter name.
struct Registro {
    const char* metodo;
    const char* lugar;  // "Agencia" or "UF"
    const char* valor;
};
// The position here is the benchmark's argument: state.range(0) == 2 picks RegistroD365_SPED with
// UF = RS. A new entry needs the upper bound of both DenseRange(0, 3) registrations raised as
// well.
const Registro kRegistros[] = {{"Convenio60D", "Agencia", "7101"},
                               {"RegistroC460_SPED", "Agencia", "7101"},
                               {"RegistroD365_SPED", "UF", "RS"},
                               {"RegistroD390_SPED", "UF", "RS"}};

void BM_Registro(benchmark::State& state) {
    const Registro& r = kRegistros[state.range(0)];
    auto& c = g_bancada.Cliente();
    const boost::json::array args{r.valor, kInicio, kFim};
    c.Call("TSMPAFECF", r.metodo, args);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMPAFECF", r.metodo, args));
    // The last argument spells the name Google Benchmark gives the run, for index 2
    // "BM_Registro/2/iterations:30", so it has to change together with the Iterations(30) of the
    // registration.
    g_bancada.Registrar(r.metodo, state, 1, std::string("BM_Registro/") + std::to_string(state.range(0)) +
                                                "/iterations:30");
}

// The same statement and rows fetched bare, every value read once.
void BM_RegistroCru(benchmark::State& state) {
    const Registro& r = kRegistros[state.range(0)];
    platform::Query q(&Banco());
    // The SQL text is taken from the server class itself, so a change to the register's statement
    // reaches the bare fetch too and the two stay comparable.
    q.SetSQL(TSMPAFECF::SqlRegistro(r.metodo));
    q.ParamByName(r.lugar).SetAsString(r.valor);
    q.ParamByName("DataInicial").SetAsDate(platform::TDateTime(kInicio));
    q.ParamByName("DataFinal").SetAsDate(platform::TDateTime(kFim));
    g_crua[r.metodo] = velumar::bench::BuscaCrua(state, q);
}

// A printer of agency 0001 at point of sale 71, a sale with one coupon whose ticket is
// linked to a main ticket.
struct Cupom {
    // Zero means the coupon has not been created yet; NovoCupom tests it.
    int32_t passagem = 0;
    std::string bilhete;
};
// Creates the rows on the first call and returns the same coupon afterwards, so both coupon
// benchmarks share one set of rows and one set of cleanup statements, whichever of them runs
// first.
Cupom NovoCupom() {
    static Cupom c;
    if (c.passagem) return c;
    // The fixed id with IGNORE lets a run continue when an earlier one left this row behind.
    Inserir("INSERT IGNORE INTO VRK.ECF (Id, Seccionamento_Id) VALUES (71901, 1)");
    Inserir("INSERT IGNORE INTO VRK.ECFItem (Id, ECF_Id, Pessoa_Id, Serial, PDV, Sequencial, Serie, NumeroBilhete) "
            "VALUES (71901, 71901, 71001, 'BENCH71901', 71, 9, '79', 0)");
    g_limpeza.push_back("DELETE FROM VRK.ECFItem WHERE Id = 71901");
    g_limpeza.push_back("DELETE FROM VRK.ECF WHERE Id = 71901");
    c.bilhete = "0071900001";
    c.passagem = Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, SitBilh, Agencia, "
                         "CodAgExt, Tarifa) VALUES ('07101', '07101', ' ECF00019', '   79', '" + c.bilhete +
                         "', 'N', '0001', '0001', 50)");
    const int32_t principal = Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, SitBilh, "
                                      "Agencia, CodAgExt, Tarifa) VALUES ('07101', '07101', 'BPE', '79', "
                                      "'0071900002', 'N', '0001', '0001', 50)");
    const int32_t venda = Inserir("INSERT INTO VRK.Venda (Confirmada, Seccionamento_Id, DataRegistro) VALUES (1, 1, "
                                  "'2026-11-15')");
    Inserir("INSERT INTO VRK.VendaItemECF (Venda_Id, MSGPA50_Id, ECFItem_Id, COO) VALUES (" + std::to_string(venda) +
            ", " + std::to_string(c.passagem) + ", 71901, 4242)");
    Inserir("INSERT INTO VRK.PassagemVinculo (Passagem_Id_Vinculada, Passagem_Id_Principal, Tipo) VALUES (" +
            std::to_string(c.passagem) + ", " + std::to_string(principal) + ", 10)");
    // The generated ids are written into the statements here, while they are known.
    // PassagemCancelamento and MSATA63 get no rows from this function; they are cleared for what
    // the measured calls may add. A braced list in a range-for needs a single element type, hence
    // the explicit std::string around the one plain literal.
    for (const std::string& s :
         {"DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada = " + std::to_string(c.passagem),
          "DELETE FROM VRK.PassagemCancelamento WHERE MSGPA50_Id = " + std::to_string(c.passagem),
          "DELETE FROM VRK.VendaItemECF WHERE Venda_Id = " + std::to_string(venda),
          "DELETE FROM VRK.Venda WHERE Id = " + std::to_string(venda),
          std::string("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '07101' AND cBilhet IN ('0071900001', '0071900002')"),
          "DELETE FROM DaROD.MSGPA50 WHERE Id IN (" + std::to_string(c.passagem) + ", " + std::to_string(principal) +
              ")"})
        g_limpeza.push_back(s);
    return c;
}

// These values must agree with the rows of NovoCupom: the serial BENCH71901 and point of sale 71
// with the printer, COO "004242" with the 4242 stored in VendaItemECF, and the issue date with the
// sale's 15 November.
TKaDadosECF Dados() {
    TKaDadosECF e;
    e.NumeroFabricacaoECF = "BENCH71901";
    e.COO = "004242";
    e.CCF = "0042";
    e.GRG = "1";
    e.GNF = "1";
    e.CRZ = "9";
    e.PDV = 71;
    e.DataEmissao = platform::EncodeDate(2026, 11, 15);
    e.HoraEmissao = platform::EncodeTime(10, 0, 0);
    e.COOCancelado = "4243";
    e.CCFCancelado = "43";
    e.ValorCancelado = 50;
    return e;
}

void BM_InserirDadosVendaItemECF(benchmark::State& state) {
    const Cupom cupom = NovoCupom();
    auto& c = g_bancada.Cliente();
    TMSGPA50 p;
    p.Id = cupom.passagem;
    p.Empresa = "07101";
    p.Agencia = "0001";
    p.Bilhete = cupom.bilhete;
    p.PDV = 71;
    // Both records are turned into JSON once, before the loop, so the conversion stays out of the
    // timed calls. The warm-up and the 30 rounds therefore all send the same coupon.
    const boost::json::array args{platform::rpc::TransferToJson(Dados()), platform::rpc::TransferToJson(p)};
    c.Call("TSMPAFECF", "InserirDadosVendaItemECF", args);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMPAFECF", "InserirDadosVendaItemECF", args));
    g_bancada.Registrar("InserirDadosVendaItemECF", state, 1, "BM_InserirDadosVendaItemECF/iterations:30");
}

void BM_InserirCancelamento(benchmark::State& state) {
    // Called for its rows alone: the arguments below name the coupon through Dados(), not through
    // the ticket id.
    NovoCupom();
    auto& c = g_bancada.Cliente();
    TSessao s;
    s.Usuario_Id = 3002;
    // Section 1 with code 0001 is the agency that owns the printer and the tickets made by
    // NovoCupom.
    s.Seccionamento_Id = 1;
    s.Seccionamento_Codigo = "0001";
    s.Terminal_Id = 1;
    const boost::json::array args{platform::rpc::TransferToJson(Dados()), platform::rpc::TransferToJson(s), "bench"};
    // This call counts towards the history limit noted at the registration: at two lines a call,
    // 31 calls append 62.
    c.Call("TSMPAFECF", "InserirCancelamento", args);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMPAFECF", "InserirCancelamento", args));
    g_bancada.Registrar("InserirCancelamento", state, 1, "BM_InserirCancelamento/iterations:30");
}

// Google Benchmark runs in registration order by default, so the bare figures are in g_crua before
// BM_Registro measures the same indexes.
BENCHMARK(BM_RegistroCru)->DenseRange(0, 3)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Registro)->DenseRange(0, 3)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InserirDadosVendaItemECF)->Iterations(30)->Unit(benchmark::kMillisecond);
// Each round appends two history lines (two-digit order): 30 rounds stay below 99.
BENCHMARK(BM_InserirCancelamento)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(
        argc, argv,
        [](const std::string& nome, const velumar::bench::Medida&, double ms) {
            // The two coupon methods have no bare fetch, so they find no entry and add no text to
            // the report.
            auto it = g_crua.find(nome);
            return it == g_crua.end() ? std::string() : velumar::bench::PorLinhaContraCrua(it->second, ms);
        },
        {},
        [] {
            for (const std::string& sql : g_limpeza) {
                // Each statement has its own try, so one that fails does not keep the later ones
                // from running.
                try {
                    Banco().ExecSQL(sql);
                } catch (...) {
                }
            }
        });
}
