// Channel-confirmation benchmark: ConfirmarValidarVenda over TCP on sales of 1, 10 and 40
// dated BP-e tickets of the demo company (made here, removed at the end). In the same run
// every statement the calls send is heard on the session's connections; the report gives
// each call's time against its statements' time (aim: at most 2x) and the cost per
// ticket. Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/KaUtils.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Sessao.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Session.h"
#include "platform/rpc/Transfer.h"
#include "support/Bancada.h"

namespace {

// Statements per call measured when the budget was set (see OrcamentoComandos.h). One per
// call reads the sale's agency: the loyalty step's owner check, the one check that the
// sale the call confirms is the operator's.
const std::map<std::string, int> kOrcamento = {{"ConfirmarValidarVenda/1", 19}, {"ConfirmarValidarVenda/10", 100}, {"ConfirmarValidarVenda/40", 370}};

velumar::bench::Bancada g_bancada("velumar_bench_fechamento");

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchFechamento"); }

std::vector<int32_t> g_vendas, g_passagens;

// An open sale of n dated BP-e tickets and the client's packet naming them.
boost::json::value VendaComPassagens(int n, int32_t& venda) {
    platform::Query q(&Banco());
    q.SetSQL("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id) VALUES (0, 'Venda', 1)");
    q.ExecSQL();
    venda = int32_t(Banco().LastInsertId());
    g_vendas.push_back(venda);
    std::vector<platform::PacketField> campos;
    for (const char* c : {"Bilhete_Empresa", "Bilhete_Modelo", "Bilhete_Serie", "Bilhete_Numero"}) {
        platform::PacketField f;
        f.Name = c;
        f.Size = 10;
        campos.push_back(f);
    }
    auto p = std::make_shared<platform::DataPacket>(std::move(campos));
    for (int i = 0; i < n; ++i) {
        const std::string numero =
            PadZeros("88" + PadZeros(std::to_string(::getpid() % 10000), 4) + PadZeros(std::to_string(venda % 100), 2) +
                         PadZeros(std::to_string(i), 2),
                     10);
        q.SetSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Linha, Sentido, Saida, "
                 "HorInic, Viagem, HorPart, Categ, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Tarifa, Seguro, "
                 "TaxaEmb, Pedagio, Balsa, TipoBilh, SitBilh, NomePass, Venda) VALUES ('00001', '00001', '       BPE', "
                 "'    1', :Bilhete, '1000', '1000', '1', '2036-07-01', '07:30:00', '2036-07-01', '07:30:00', '01', "
                 ":Poltrona, '0001', '0120', '0001', '0120', '0001', 100, 0, 0, 0, 0, '01', 'N', 'BENCH', '2036-06-01')");
        q.ParamByName("Bilhete").SetAsString(numero);
        q.ParamByName("Poltrona").SetAsString(PadZeros(std::to_string(i + 1), 2));
        q.ExecSQL();
        const int32_t id = int32_t(Banco().LastInsertId());
        g_passagens.push_back(id);
        q.SetSQL("INSERT INTO VRK.VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (:Venda, :Id)");
        q.ParamByName("Venda").SetAsInteger(venda);
        q.ParamByName("Id").SetAsInteger(id);
        q.ExecSQL();
        q.SetSQL("INSERT INTO VRK.VendaPagamento (Venda_Id, Tipo, Valor) VALUES (:Venda, 'Dinheiro', 100)");
        q.ParamByName("Venda").SetAsInteger(venda);
        q.ExecSQL();
        p->AppendRow({platform::Variant(std::string("00001")), platform::Variant(std::string("BPE")),
                      platform::Variant(std::string("1")), platform::Variant(numero)});
    }
    return platform::rpc::PacketToJson(std::shared_ptr<const platform::DataPacket>(std::move(p)));
}

void Limpar() {
    platform::Query q(&Banco());
    for (int32_t id : g_passagens) {
        q.SetSQL("DELETE FROM DaROD.MSATA63 WHERE (cCodigo, cMod, cSerie, cBilhet) IN (SELECT Codigo, Modelo, Serie, "
                 "Bilhete FROM DaROD.MSGPA50 WHERE Id = :Id)");
        q.ParamByName("Id").SetAsInteger(id);
        q.ExecSQL();
        q.SetSQL("DELETE FROM DaROD.MSGPA50 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(id);
        q.ExecSQL();
    }
    for (int32_t v : g_vendas) {
        for (const char* t : {"VRK.VendaItemBPe", "VRK.VendaPagamento"}) {
            q.SetSQL(std::string("DELETE FROM ") + t + " WHERE Venda_Id = :Venda");
            q.ParamByName("Venda").SetAsInteger(v);
            q.ExecSQL();
        }
        q.SetSQL("DELETE FROM VRK.Venda WHERE Id = :Venda");
        q.ParamByName("Venda").SetAsInteger(v);
        q.ExecSQL();
    }
}

void BM_ConfirmarValidarVenda(benchmark::State& state) {
    const int n = int(state.range(0));
    int32_t venda = 0;
    const boost::json::value pacote = VendaComPassagens(n, venda);
    TSessao s;
    s.Usuario_Id = 3002;
    s.Usuario_Login = "admin";
    s.Seccionamento_Id = 1;
    s.Seccionamento_Codigo = "0001";
    s.Funcionario_CodigoSAT = "3001";
    const boost::json::array args = {pacote, venda, "Linha 1000", platform::rpc::TransferToJson(s), 0,
                                     platform::rpc::TransferToJson(TKaDadosECF{})};
    auto& c = g_bancada.Cliente();
    c.Call("TSMVendas", "ConfirmarValidarVenda", args);  // warm-up: modules created, statements prepared
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMVendas", "ConfirmarValidarVenda", args));
    g_bancada.Registrar("ConfirmarValidarVenda/" + std::to_string(n), state, n,
                        "BM_ConfirmarValidarVenda/" + std::to_string(n) + "/iterations:20");
}

// Every call appends a history entry per ticket (two-digit entry numbers): a bounded
// number of rounds keeps each ticket's history within them.
BENCHMARK(BM_ConfirmarValidarVenda)->Arg(1)->Arg(10)->Arg(40)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(argc, argv, velumar::bench::PorUnidadeComOrcamento("passagem", kOrcamento), {}, Limpar);
}
