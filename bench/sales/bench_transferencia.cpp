// Ticket transfer benchmark over TCP: ConfirmarOperacaoTransferirPassagem of packets of 1,
// 10 and 40 rows (non-BP-e tickets made here at agency 0001, each row with its own hold of
// the new seat) onto the 20:00 departure of line 4000 on 21/07/2027. Between iterations,
// with the clock paused, the tickets go back to their old trip and the holds are taken
// again on the benchmark's own connection (not counted). Every statement the call sends is
// heard on the session's connections; the report gives the call's time against its
// statements' time (aim: at most 2x) and the statements per row. Needs the private
// MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/uTipo_Sessao.h"
#include "platform/core/DateTime.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Transfer.h"
#include "support/Bancada.h"

namespace {

velumar::bench::Bancada g_bancada("velumar_bench_transferencia");
// SQL that Bilhetes queues for each batch and main's last callback runs in the order queued.
std::vector<std::string> g_limpeza;
// Taken from the process id, so the cleanup by model aims at this run's tickets. The table holds
// it left-padded with spaces to 10 characters, while Pacote sends it bare.
const std::string g_modelo = "BT" + std::to_string(::getpid() % 100000);
// Last ticket number given out. It keeps counting across batches, so batches of 1, 10 and 40 run
// in turn get 1, then 2 to 11, then 12 to 51.
int g_numero = 0;

// Bilhetes and Segurar read LastInsertId through this right after an insert, so successive calls
// must give the same connection.
platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchTransferencia"); }

// The agency code 0001 and the agent code 3001 are the same values Segurar writes as Agencia and
// Agente in the holds; change them together.
TSessao Sessao() {
    TSessao s;
    s.Usuario_Id = 3002;
    s.Seccionamento_Id = 1;
    s.Seccionamento_Codigo = "0001";
    s.Seccionamento_Nome = "Agência Central";
    s.Funcionario_CodigoSAT = "3001";
    s.Terminal_Id = 1;
    return s;
}

platform::PacketField Campo(const char* nome, platform::FieldType tipo, int tamanho = 0) {
    platform::PacketField f;
    f.Name = nome;
    f.Type = tipo;
    f.Size = tamanho;
    return f;
}

// One batch of tickets in seat order: numeros go into the packet, and ids is the comma-separated
// list of row ids used inside IN (...). An empty batch would make that SQL invalid, so n must be
// at least 1.
struct Lote {
    std::vector<int> numeros;
    std::string ids;
};

// n tickets of the benchmark's model on the old trip (seats 1..n of 19/07/2027).
Lote Bilhetes(int n) {
    Lote l;
    for (int i = 1; i <= n; ++i) {
        const int numero = ++g_numero;
        Banco().ExecSQL(
            "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Linha, Sentido, Saida, HorInic, "
            "Viagem, HorPart, CodOrig, CodDes, CodEmb, Desemb, Categ, Poltrona, Tarifa, TipoBilh, SitBilh, CodAgExt, "
            "NomePass) VALUES ('00001', '00001', LPAD('" + g_modelo + "', 10, ' '), '    1', LPAD('" +
            std::to_string(numero) + "', 10, '0'), '4000', '4000', '1', '2027-07-19', '08:00:00', '2027-07-19', "
            "'08:00:00', '0001', '0120', '0001', '0120', '01', '" + std::to_string(i) + "', 9999, '01', 'N', '0001', "
            "'BENCH')");
        l.ids += (l.ids.empty() ? "" : ",") + std::to_string(Banco().LastInsertId());
        l.numeros.push_back(numero);
    }
    // Matches by model, not by ticket id, so it also covers rows written while the transfers ran.
    g_limpeza.push_back("DELETE h FROM DaROD.MSATA63 h WHERE h.cMod = LPAD('" + g_modelo + "', 10, ' ')");
    g_limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id IN (" + l.ids + ")");
    return l;
}

// Holds of seats 1..n of the new departure; their ids.
std::vector<int64_t> Segurar(int n) {
    std::vector<int64_t> r;
    for (int i = 1; i <= n; ++i) {
        Banco().ExecSQL("INSERT INTO DaROD.MSGPA90 (Agencia, Agente, Linha, DataSaida, HoraSaida, Sentido, Origem, "
                        "Destino, Embarque, Desembarque, Poltrona) VALUES ('0001', '3001', '4000', '2027-07-21', "
                        "'20:00:00', 'Ida', '0001', '0120', '0001', '0120', " + std::to_string(i) + ")");
        r.push_back(Banco().LastInsertId());
    }
    return r;
}

// Needs at least as many holds as the batch has tickets, since both are read with the same index.
boost::json::value Pacote(const Lote& l, const std::vector<int64_t>& holds) {
    using platform::FieldType;
    using platform::Variant;
    std::vector<platform::PacketField> campos;
    for (const char* c : {"Bilhete_Empresa", "Bilhete_Modelo", "Bilhete_Serie", "Empresa_Codigo", "Linha_Codigo",
                          "Origem_Codigo", "Destino_Codigo", "Embarque_Codigo", "Desembarque_Codigo", "Sentido",
                          "Categoria_Codigo", "Passageiro_Nome", "Passageiro_Identidade", "Passageiro_OrgaoExpedidor",
                          "Passageiro_Telefone"})
        campos.push_back(Campo(c, FieldType::String, 60));
    for (const char* c : {"DataHoraSaida", "DataHoraViagem"}) campos.push_back(Campo(c, FieldType::DateTime));
    for (const char* c : {"Bilhete_Numero", "Poltrona", "Semaforo_Id"}) campos.push_back(Campo(c, FieldType::Integer));
    auto p = std::make_shared<platform::DataPacket>(campos);
    const platform::TDateTime saida = platform::EncodeDateTime(2027, 7, 21, 20, 0, 0, 0);
    // Values are matched to fields by position: 15 strings, 2 date-times, then 3 integers, in the
    // order the fields were added above. Row 0 carries the first ticket, seat 1 and holds[0].
    for (size_t i = 0; i < l.numeros.size(); ++i)
        p->AppendRow({Variant("00001"), Variant(g_modelo), Variant("1"), Variant("00001"), Variant("4000"),
                      Variant("0001"), Variant("0120"), Variant("0001"), Variant("0120"), Variant("Ida"), Variant("01"),
                      Variant("BENCH"), Variant("RG"), Variant("SSP"), Variant(""), Variant(saida), Variant(saida), Variant(int64_t(l.numeros[i])),
                      Variant(int64_t(i + 1)), Variant(holds[i])});
    return platform::rpc::PacketToJson(p);
}

// Holds are cleared by departure and agency, not by id, so leftovers of an interrupted run go too.
void Voltar(const Lote& l) {
    Banco().ExecSQL("UPDATE DaROD.MSGPA50 SET Saida = '2027-07-19' WHERE Id IN (" + l.ids + ")");
    Banco().ExecSQL("DELETE FROM DaROD.MSGPA90 WHERE Linha = '4000' AND DataSaida = '2027-07-21' AND Agencia = '0001'");
}

void BM_Transferir(benchmark::State& state) {
    const int n = int(state.range(0));
    auto& c = g_bancada.Cliente();
    const Lote l = Bilhetes(n);
    // Not a pure builder: each use inserts n new holds, so Voltar must have cleared the previous
    // ones first.
    auto chamar = [&] {
        const boost::json::array args{Pacote(l, Segurar(n)), platform::rpc::TransferToJson(Sessao()), true, false,
                                      "1899-12-30T00:00:00", "2027-07-01T00:00:00", ""};
        return args;
    };
    Voltar(l);
    c.Call("TSMVendas", "ConfirmarOperacaoTransferirPassagem", chamar());  // warm-up
    Voltar(l);
    // Comes after the warm-up and its undo, so that call stays out of the measured figures.
    g_bancada.Zerar();
    for (auto _ : state) {
        state.PauseTiming();
        const boost::json::array args = chamar();
        state.ResumeTiming();
        benchmark::DoNotOptimize(c.Call("TSMVendas", "ConfirmarOperacaoTransferirPassagem", args));
        // The timer must be running again when the iteration ends, because the next one starts by
        // pausing it.
        state.PauseTiming();
        Voltar(l);
        state.ResumeTiming();
    }
    const std::string nome = "ConfirmarOperacaoTransferirPassagem/" + std::to_string(n);
    // The last argument has to equal the name the library gives the run, such as
    // BM_Transferir/10/iterations:10, so it changes with the function's name or the iteration
    // count.
    g_bancada.Registrar(nome, state, n, "BM_Transferir/" + std::to_string(n) + "/iterations:10");
}

// A fixed count keeps the library from re-entering the function to search for one; each entry
// would insert another batch of tickets.
BENCHMARK(BM_Transferir)->Arg(1)->Arg(10)->Arg(40)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(
        argc, argv,
        [](const std::string&, const velumar::bench::Medida& m, double) {
            char linha[80];
            // Statements per call over rows per call: 80 statements for 40 rows would print 2.0.
            std::snprintf(linha, sizeof linha, "; %.1f comandos por linha", m.comandosPorChamada / m.unidades);
            return std::string(linha);
        },
        {},
        [] {
            Banco().ExecSQL("DELETE FROM DaROD.MSGPA90 WHERE Linha = '4000' AND DataSaida = '2027-07-21' AND Agencia = "
                            "'0001'");
            for (const std::string& sql : g_limpeza) {
                // Caught one by one, so a statement that fails does not keep the remaining ones
                // from running.
                try {
                    Banco().ExecSQL(sql);
                } catch (...) {
                }
            }
        });
}
