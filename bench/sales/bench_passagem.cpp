// Ticket-issue benchmark: TSMPassagem.Executar over TCP with packets of 1, 10 and 40 rows
// on the 20:00 outbound of demo line 4000 (0001 to 0120), eight seats a day from
// 2027-08-02 on. In the same run every statement the calls send is heard on the session's
// connections; the report gives each call's time against its statements' time (aim: at
// most 2x) and the cost per row. The tickets of a call are deleted, out of the timing,
// before the next one. Needs the private MariaDB: eval "$(scripts/db env)" first; run by
// hand.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/uCLPassagem.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Session.h"
#include "platform/rpc/Transfer.h"
#include "support/Bancada.h"
#include "support/PacotesTeste.h"

namespace {

// Statements per call measured when the budget was set (see OrcamentoComandos.h).
const std::map<std::string, int> kOrcamento = {{"Executar/1", 34}, {"Executar/10", 313}, {"Executar/40", 1243}};

using platform::FieldType;
using platform::Variant;

constexpr const char* kPassageiro = "Passageiro Bench Emissao";

velumar::bench::Bancada g_bancada("velumar_bench_passagem");

// The client's ticket packet: row i takes seat 1 + i % 8 on day 2 + i / 8 of August 2027.
Variant Pacote(int linhas) {
    const FieldType S = FieldType::String, I = FieldType::Integer, C = FieldType::Currency, D = FieldType::DateTime;
    std::vector<platform::PacketField> campos;
    for (const char* n : {"Poltrona", "Semaforo_Id", "MotivoViagem_Id"}) campos.push_back(vendastest::CampoPacote(n, I));
    for (const char* n : {"Linha_Codigo", "Linha_Descricao", "Sentido", "Origem_Codigo", "Destino_Codigo",
                          "Embarque_Codigo", "Desembarque_Codigo", "Categoria_Codigo", "Empresa_Codigo",
                          "Bilhete_Empresa", "Bilhete_Modelo", "Bilhete_Serie", "Bilhete_Numero", "Passageiro_Nome",
                          "Passageiro_CPF", "Passageiro_RG", "Passageiro_Telefone"})
        campos.push_back(vendastest::CampoPacote(n, S, 60));
    for (const char* n : {"DataHoraSaida", "DataHoraViagem"}) campos.push_back(vendastest::CampoPacote(n, D));
    for (const char* n : {"TarifaGravar", "Seguro", "TaxaEmbarque", "Adicional", "DescontoRecurso", "DescontoEfetivo",
                          "DescontoAutorizado", "DescontoLimite"})
        campos.push_back(vendastest::CampoPacote(n, C));
    auto p = std::make_shared<platform::DataPacket>(std::move(campos));
    const platform::Currency zero;
    for (int i = 0; i < linhas; ++i) {
        const auto saida = platform::EncodeDateTime(2027, 8, 2 + i / 8, 20, 0, 0, 0);
        p->AppendRow({Variant(int64_t(1 + i % 8)), Variant(int64_t(0)), Variant(int64_t(5001)), Variant("4000"),
                      Variant("Linha de demonstração"), Variant("Ida"), Variant("0001"), Variant("0120"),
                      Variant("0001"), Variant("0120"), Variant("01"), Variant("00001"), Variant("00001"),
                      Variant("BPR"), Variant("1"), Variant(std::to_string(880000 + i)), Variant(kPassageiro),
                      Variant("12345678909"), Variant(""), Variant(""), Variant(saida), Variant(saida),
                      Variant(platform::Currency::FromDouble(30)), Variant(zero), Variant(zero), Variant(zero),
                      Variant(platform::Currency::FromDouble(2)), Variant(zero), Variant(zero), Variant(zero)});
    }
    return Variant(std::shared_ptr<const platform::DataPacket>(std::move(p)));
}

uCLPassagem::TPassagem Emissao() {
    uCLPassagem::TPassagem p;
    p.FTipo = "01";
    p.FAgencia_Emitiu.FCodigo = "0001";
    p.FAgencia_Emitiu.FNome = "Agência 0001";
    p.FAgencia_Marcou.FCodigo = "0001";
    p.FOperador_Emitiu.FCodigoSAT = "3001";
    p.FOperador_Emitiu.FNomeUsual = "Operador";
    p.FOperador_Emitiu.FTipoRMD = "01";
    return p;
}

// Removes the benchmark's tickets with their histories and discounts.
void Limpar() {
    platform::Connection db(velumar::bench::ParametrosBanco(false), "Bench");
    db.Open();
    for (const std::string& sql :
         {std::string("DELETE FROM DaROD.MSATA63 WHERE (cCodigo, cMod, cSerie, cBilhet) IN (SELECT Codigo, Modelo, "
                      "Serie, Bilhete FROM DaROD.MSGPA50 WHERE NomePass = '") + kPassageiro + "')",
          std::string("DELETE FROM DaROD.DescontoItem WHERE Desconto_Id IN (SELECT Id FROM DaROD.Desconto "
                      "WHERE Nome = '") + kPassageiro + "')",
          std::string("DELETE FROM DaROD.Desconto WHERE Nome = '") + kPassageiro + "'",
          std::string("DELETE FROM DaROD.MSGPA50 WHERE NomePass = '") + kPassageiro + "'"})
        db.ExecSQL(sql);
}

void BM_Executar(benchmark::State& state) {
    const int linhas = int(state.range(0));
    const boost::json::array args = {platform::rpc::PacketToJson(Pacote(linhas).AsPacket()),
                                     platform::rpc::TransferToJson(Emissao())};
    auto& c = g_bancada.Cliente();
    Limpar();
    c.Call("TSMPassagem", "Executar", args);  // warm-up: module created, statements prepared
    Limpar();
    g_bancada.Zerar();
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.Call("TSMPassagem", "Executar", args));
        state.PauseTiming();
        const int64_t sql = g_bancada.sqlNs, comandos = g_bancada.comandos;
        Limpar();
        g_bancada.sqlNs = sql;
        g_bancada.comandos = comandos;
        state.ResumeTiming();
    }
    g_bancada.Registrar("Executar/" + std::to_string(linhas), state, linhas);
}

BENCHMARK(BM_Executar)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(argc, argv, velumar::bench::PorUnidadeComOrcamento("linha", kOrcamento), {}, Limpar);
}
