// Boarding-marks benchmark: ConfirmarEmbarquePassagens of a 44-ticket boarding list over
// TCP (every passenger boarded, each with a seat of its own). In the same run every
// statement the call sends is heard on the session's connections; the report gives the
// call's time against its statements' time (aim: at most 2x) and the cost per ticket.
// Between rounds the list's items and the tickets' history are cleared on a connection of
// the benchmark's own, outside the timing, so every round does the same work. The
// fixture (ids 89500-89599) is written by the benchmark. Needs the private MariaDB:
// eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>

#include "base/uTipo_Sessao.h"
#include "platform/core/Variant.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Session.h"
#include "platform/rpc/Transfer.h"
#include "support/Bancada.h"

namespace {

// Statements per call measured when the budget was set (see OrcamentoComandos.h).
const std::map<std::string, int> kOrcamento = {{"ConfirmarEmbarquePassagens/44", 666}};

constexpr int kPassagens = 44;
constexpr int kPrimeira = 89500;
constexpr int kLista = 89500;

velumar::bench::Bancada g_bancada("velumar_bench_embarque");

platform::Connection& Banco() {
    static platform::Connection db(velumar::bench::ParametrosBanco(false), "BenchEmbarque");
    static bool aberto = false;
    if (!aberto) {
        db.Open();
        aberto = true;
    }
    return db;
}

const std::string& Ids() {
    static const std::string ids = [] {
        std::string r;
        for (int i = 0; i < kPassagens; ++i) r += (i ? "," : "") + std::to_string(kPrimeira + i);
        return r;
    }();
    return ids;
}

// 44 tickets of an empty trip of their own line, no seat yet; the list of agency 0001.
void Fixture() {
    platform::Connection& db = Banco();
    for (int i = 0; i < kPassagens; ++i) {
        const std::string id = std::to_string(kPrimeira + i);
        db.ExecSQL("INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Sentido, Saida, "
                   "HorInic, TipoBilh, SitBilh, CodEmb, CodAgExt, Tarifa) VALUES (" + id +
                   ", '00001', '00001', '       BPE', '    1', '00000" + id +
                   "', 'BENCH89', '1', '2031-09-09', '10:00:00', '01', 'N', '0001', '0001', 40)");
    }
    db.ExecSQL("INSERT IGNORE INTO VRK.Embarque (Id, Agencia_Id, Seccionamento_Id, UsuarioAbertura_Id) VALUES (" +
               std::to_string(kLista) + ", 1, 1, 3002)");
}

void Limpar() {
    platform::Connection& db = Banco();
    db.ExecSQL("DELETE FROM VRK.EmbarqueItem WHERE MSGPA50_Id IN (" + Ids() + ")");
    db.ExecSQL("UPDATE DaROD.MSGPA50 SET Poltrona = NULL WHERE Id IN (" + Ids() + ")");
    db.ExecSQL("DELETE h FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 t ON t.Codigo = h.cCodigo AND t.Modelo = h.cMod "
               "AND t.Serie = h.cSerie AND t.Bilhete = h.cBilhet WHERE t.Id IN (" + Ids() + ")");
}

boost::json::array Argumentos() {
    using platform::FieldType;
    auto campo = [](const char* n, FieldType t, int tam = 0) {
        platform::PacketField f;
        f.Name = n;
        f.Type = t;
        f.Size = tam;
        return f;
    };
    auto p = std::make_shared<platform::DataPacket>(std::vector<platform::PacketField>{
        campo("Passagem_Id", FieldType::Integer), campo("ConfirmarEmbarque", FieldType::Boolean),
        campo("Poltrona", FieldType::String, 3), campo("Usuario_Id", FieldType::Integer),
        campo("Modelo", FieldType::String, 10)});
    for (int i = 0; i < kPassagens; ++i)
        p->AppendRow({platform::Variant(int64_t(kPrimeira + i)), platform::Variant(true),
                      platform::Variant(std::to_string(i + 1)), platform::Variant(int64_t(3002)),
                      platform::Variant(std::string("BPE"))});
    TSessao s;
    s.Usuario_Id = 3002;
    s.Seccionamento_Id = 1;
    s.Seccionamento_Codigo = "0001";
    s.Seccionamento_Nome = "Agência Central";
    return {platform::rpc::PacketToJson(p), kLista, platform::rpc::TransferToJson(s)};
}

void BM_ConfirmarEmbarquePassagens(benchmark::State& state) {
    Fixture();
    const boost::json::array args = Argumentos();
    auto& c = g_bancada.Cliente();
    Limpar();
    c.Call("TSMVendas", "ConfirmarEmbarquePassagens", args);  // warm-up: modules created
    int64_t sql = 0, comandos = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Limpar();
        g_bancada.Zerar();
        state.ResumeTiming();
        benchmark::DoNotOptimize(c.Call("TSMVendas", "ConfirmarEmbarquePassagens", args));
        state.PauseTiming();
        sql += g_bancada.sqlNs.load();
        comandos += g_bancada.comandos.load();
        state.ResumeTiming();
    }
    g_bancada.sqlNs = sql;
    g_bancada.comandos = comandos;
    g_bancada.Registrar("ConfirmarEmbarquePassagens/" + std::to_string(kPassagens), state, kPassagens,
                        "BM_ConfirmarEmbarquePassagens");
    Limpar();
}
BENCHMARK(BM_ConfirmarEmbarquePassagens)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(argc, argv, velumar::bench::PorUnidadeComOrcamento("passagem", kOrcamento));
}
