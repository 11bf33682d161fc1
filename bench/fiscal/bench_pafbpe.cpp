// Fiscal reports and product lists over TCP.
// - The product lists (RegistrosP2_ListaDeProdutos, built anew each round: its file is
//   removed first; PAFBPe_P2) over a network of 500 sections of line 16150: each call
//   against the statements it sent (the fare look-ups; aim: at most 2x), per section.
// - ManifestoFiscalDeViagem (200 lines of printed coupons), PAFBPe_L2 (1 000 free voucher
//   tickets) and PAFBPe_T2 (1 000 BP-e tickets over the month's days) over a month of
//   tickets of the benchmark's agency: each packet's cost per row against a bare fetch of
//   the same statement and rows (aim: at most 2x).
// Agencies B901..B940, company B7390, its printer and tickets are the benchmark's own,
// removed at the end. Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/KaUtils.h"
#include "pafecf/uSMPAFBPe.h"
#include "pafecf/uSMPAFECF.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "support/BuscaCrua.h"
#include "support/Bancada.h"

namespace {

velumar::bench::Bancada g_bancada("velumar_bench_pafbpe");
std::map<std::string, velumar::bench::MedidaCrua> g_crua;
std::map<std::string, double> g_linhasPacote;

constexpr int kSecoes = 500;
constexpr int kAgencias = 40;
const double kInicio = platform::EncodeDate(2027, 8, 1).Value;
const double kFim = platform::EncodeDate(2027, 8, 31).Value;

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchPAFBPe"); }

void Executar(const std::string& sql) { Banco().ExecSQL(sql); }

// The benchmark's rows, also those a broken run left behind (ids 73900..73999 and tickets
// and sales from 7390000).
void RemoverLinhas() {
    for (const char* sql : {
             "DELETE FROM VRK.VendaItemBPe WHERE Venda_Id BETWEEN 7390000 AND 7399999",
             "DELETE FROM VRK.VendaItemECF WHERE Venda_Id BETWEEN 7390000 AND 7399999",
             "DELETE FROM VRK.Venda WHERE Id BETWEEN 7390000 AND 7399999",
             "DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id BETWEEN 7390000 AND 7399999",
             "DELETE FROM DaROD.MSGPA50 WHERE Id BETWEEN 7390000 AND 7399999",
             "DELETE FROM VRK.TarifaTrecho WHERE Linha_Id = 73900",
             "DELETE FROM VRK.ItinerarioLinha WHERE Linha_Id = 73900",
             "DELETE FROM VRK.Horario WHERE Id = 73900",
             "DELETE FROM VRK.Linha WHERE Id = 73900",
             "DELETE FROM VRK.ECFItem WHERE Id = 73900",
             "DELETE FROM VRK.ECF WHERE Id = 73900",
             "DELETE FROM VRK.Seccionamento WHERE Id BETWEEN 73901 AND 73940",
             "DELETE FROM VRK.PessoaEmpresa WHERE Id = 73900",
             "DELETE FROM VRK.Pessoa WHERE Id = 73900",
         }) {
        try {
            Executar(sql);
        } catch (...) {
        }
    }
}

std::string Serie(int n) {
    return "WITH RECURSIVE N (I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < " + std::to_string(n) + ") ";
}

// Agencies, company, the line of 500 sections with fares for the printer list's category
// and for the schedule's, the printer of B901, and the month's tickets.
void Preparar() {
    static bool feito = false;
    if (feito) return;
    feito = true;
    g_bancada.Servidor();  // sets the instance folder
    RemoverLinhas();
    Executar("SET SESSION max_recursive_iterations = 100000");  // the month's 4 000 tickets
    Executar("INSERT INTO VRK.Pessoa (Id, Nome, NomeUsual, Tipo) VALUES (73900, 'Bancada Fiscal', 'BF', 'Juridica')");
    Executar("INSERT INTO VRK.PessoaEmpresa (Id, Codigo, Nome, Pessoa_Id) VALUES (73900, 'B7390', 'BF', 73900)");
    Executar("INSERT INTO VRK.Seccionamento (Id, Codigo, Nome, Localidade_Id, Tipo) " + Serie(kAgencias) +
             "SELECT 73900 + I, CONCAT('B', 900 + I), CONCAT('Agência de bancada ', I), 71001, 'Agência' FROM N");
    Executar("INSERT INTO VRK.Linha (Id, Codigo, Pessoa_Id) VALUES (73900, '16150', 73900)");
    Executar("INSERT INTO VRK.Horario (Id, Linha_Id, Sentido, HoraSaida, TipoVeiculo_Id) VALUES "
             "(73900, 73900, 'Ida', '07:00:00', 3101)");
    // Section n joins the pair (a, b), a < b, in order: (1,2), (1,3), ..., (2,3), ...
    Executar("INSERT INTO VRK.ItinerarioLinha (Linha_Id, SeccionamentoInicial_Id, SeccionamentoFinal_Id, Position) "
             "SELECT 73900, 73900 + A.I, 73900 + B.I, ROW_NUMBER() OVER (ORDER BY A.I, B.I) FROM (" +
             Serie(kAgencias) + "SELECT I FROM N) A JOIN (" + Serie(kAgencias) +
             "SELECT I FROM N) B ON B.I > A.I ORDER BY A.I, B.I LIMIT " + std::to_string(kSecoes));
    for (const char* tipo : {"3101", "(SELECT MIN(Id) FROM VRK.TipoVeiculo WHERE CategoriaSAT = '06')"})
        Executar(std::string("INSERT INTO VRK.TarifaTrecho (Linha_Id, Embarque_Id, Desembarque_Id, TipoVeiculo_Id, "
                             "DataInicial, Tarifa, TaxaEmbarque, Seguro, Pedagio) SELECT 73900, "
                             "SeccionamentoInicial_Id, SeccionamentoFinal_Id, ") +
                 tipo + ", '2020-01-01', 10 + Position % 50, 3, 1, Position % 3 FROM VRK.ItinerarioLinha "
                        "WHERE Linha_Id = 73900");
    Executar("INSERT INTO VRK.ECF (Id, Seccionamento_Id) VALUES (73900, 73901)");
    Executar("INSERT INTO VRK.ECFItem (Id, ECF_Id, Pessoa_Id, Serial, PDV, Sequencial, Serie, NumeroBilhete) VALUES "
             "(73900, 73900, 73900, 'BENCH73900', 1, 1, '73', 0)");

    // 2 000 printed coupons on 200 lines; 1 000 free voucher tickets; 1 000 BP-e tickets.
    Executar("INSERT INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, SitBilh, TipoBilh, CodEmb, "
             "Desemb, CodOrig, CodDes, CodAgExt, CodLin, Tarifa, TaxaEmb, Seguro, Pedagio, NomePass, NumDoc, OrgExp, "
             "Venda, Hora, Saida, HorInic, Sentido, Categ, Poltrona) " + Serie(4000) +
             "SELECT 7390000 + I, 'B7390', 'B7390', CASE WHEN I <= 2000 THEN '  ECF73900' WHEN I <= 3000 THEN "
             "'VOUCHER' ELSE 'BPE' END, '001', LPAD(7390000 + I, 10, '0'), IF(I BETWEEN 2001 AND 3000, 'E', 'N'), "
             "IF(I BETWEEN 2001 AND 3000, '06', '01'), 'B901', 'B902', 'B901', 'B902', 'B901', "
             "IF(I <= 2000, CONCAT('M', I % 200), '16150'), IF(I BETWEEN 2001 AND 3000, 0, 50), 5, 1.5, 0, "
             "CONCAT('Passageiro ', I), CONCAT('RG', I), 'RG', DATE_ADD('2027-07-31', INTERVAL 1 + I % 31 DAY), "
             "'10:00:00', DATE_ADD('2027-07-31', INTERVAL 1 + I % 31 DAY), '12:00:00', '1', '01', '12' FROM N");
    Executar("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, DescontoPercentagem, TarifaReal) " + Serie(4000) +
             "SELECT 7390000 + I, 0, 50 FROM N");
    Executar("INSERT INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro) " + Serie(4000) +
             "SELECT 7390000 + I, 1, 'Venda', 73901, DATE_ADD('2027-07-31', INTERVAL 1 + I % 31 DAY) FROM N");
    Executar("INSERT INTO VRK.VendaItemECF (Venda_Id, MSGPA50_Id, ECFItem_Id, NumeroECF, COO, CCF, DataImpressao, "
             "Aliquota) " + Serie(2000) + "SELECT 7390000 + I, 7390000 + I, 73900, 'BENCH73900', I, I, "
             "DATE_ADD('2027-07-31', INTERVAL 1 + I % 31 DAY), 12 FROM N");
    Executar("INSERT INTO VRK.VendaItemBPe (Venda_Id, MSGPA50_Id, ChaveAcesso, DataHoraAutorizacao) " + Serie(2000) +
             "SELECT 7392000 + I, 7392000 + I, CONCAT('4327', 7392000 + I), "
             "TIMESTAMP(DATE_ADD('2027-07-31', INTERVAL 1 + I % 31 DAY), '10:01:00') FROM N");
}

// ---- Product lists ----

void BM_ListaECF(benchmark::State& state) {
    Preparar();
    auto& c = g_bancada.Cliente();
    const std::string arquivo = ExeFolder() + "registroP2_ECF_B7390_RS.cds";
    c.Call("TSMPAFECF", "RegistrosP2_ListaDeProdutos", {"B7390", "RS"});  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(arquivo);
        state.ResumeTiming();
        benchmark::DoNotOptimize(c.Call("TSMPAFECF", "RegistrosP2_ListaDeProdutos", {"B7390", "RS"}));
    }
    g_bancada.Registrar("RegistrosP2_ListaDeProdutos", state, kSecoes, "BM_ListaECF/iterations:5");
}

void BM_ListaBPe(benchmark::State& state) {
    Preparar();
    auto& c = g_bancada.Cliente();
    c.Call("TSMPAFBPe", "PAFBPe_P2", {"B7390", "RS"});  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMPAFBPe", "PAFBPe_P2", {"B7390", "RS"}));
    g_bancada.Registrar("PAFBPe_P2", state, kSecoes, "BM_ListaBPe/iterations:5");
}

// ---- Reports over the month ----

struct Relatorio {
    const char* classe;
    const char* metodo;
};
const Relatorio kRelatorios[] = {
    {"TSMPAFECF", "ManifestoFiscalDeViagem"}, {"TSMPAFBPe", "PAFBPe_L2"}, {"TSMPAFBPe", "PAFBPe_T2"}};

boost::json::array Argumentos(const Relatorio& r) {
    if (std::string(r.classe) == "TSMPAFECF") return {"B901", 1, kInicio, kFim, ""};
    return {"B901", "B7390", kInicio, kFim, 0};
}

void BM_Relatorio(benchmark::State& state) {
    Preparar();
    const Relatorio& r = kRelatorios[state.range(0)];
    auto& c = g_bancada.Cliente();
    const auto args = Argumentos(r);
    c.Call(r.classe, r.metodo, args);  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call(r.classe, r.metodo, args));
    g_bancada.Registrar(r.metodo, state, 1, "BM_Relatorio/" + std::to_string(state.range(0)) + "/iterations:20");
}

// The same statement and rows fetched bare, every value read once.
void BM_RelatorioCru(benchmark::State& state) {
    Preparar();
    const Relatorio& r = kRelatorios[state.range(0)];
    const bool ecf = std::string(r.classe) == "TSMPAFECF";
    platform::Query q(&Banco());
    q.SetSQL(ecf ? TSMPAFECF::SqlRelatorio(r.metodo) : TSMPAFBPe::SqlRegistro(r.metodo));
    q.ParamByName("Agencia").SetAsString("B901");
    q.ParamByName("Empresa_Codigo").SetAsString("B7390");
    if (ecf) {  // the manifest binds its dates as date-times at midnight
        q.ParamByName("DataInicial").SetAsDateTime(platform::TDateTime(kInicio));
        q.ParamByName("DataFinal").SetAsDateTime(platform::TDateTime(kFim));
    } else {
        q.ParamByName("DataInicial").SetAsDate(platform::TDateTime(kInicio));
        q.ParamByName("DataFinal").SetAsDate(platform::TDateTime(kFim));
    }
    if (std::string(r.metodo) == "PAFBPe_L2") q.ParamByName("SAC").SetAsString("0800 000 0000");
    g_crua[r.metodo] = velumar::bench::BuscaCrua(state, q);
}

BENCHMARK(BM_ListaECF)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListaBPe)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelatorioCru)->DenseRange(0, 2)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relatorio)->DenseRange(0, 2)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(
        argc, argv,
        [](const std::string& nome, const velumar::bench::Medida& m, double ms) {
            auto it = g_crua.find(nome);
            if (it != g_crua.end() && it->second.nsPorLinha > 0 && it->second.linhas > 0)
                return velumar::bench::PorLinhaContraCrua(it->second, ms);
            char linha[120] = "";
            if (m.unidades > 1)
                std::snprintf(linha, sizeof linha, "; %.3f ms e %.1f comandos por trecho", ms / m.unidades,
                              m.comandosPorChamada / m.unidades);
            return std::string(linha);
        },
        {}, RemoverLinhas);
}
