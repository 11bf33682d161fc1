// The issue of a sale ticket's BP-e (GerarEmissaoBPe) and the conversion of a voucher into
// a BP-e ticket (BPe_GerarEmissaoFisco) over TCP, one new ticket per call, against the fake
// BP-e service answering at once. Each call is weighed against the statements it sent (on
// the session's connections and, for its settings, on the process's local connections)
// plus the round trip of its one request to the service, that same request sent again
// between the iterations (MedicaoBPe.h). Target: each call at most 2x its statements' time
// plus its request's round trip; the report gives per ticket the statements and the
// settings read (a setting may be read once per call). The tickets are copies of demo
// tickets 52001 and 52011 made on a second client, whose statements are not counted.
// Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand:
// build/bench/bpe/bench_bpe_emissao
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MedicaoBPe.h"
#include "platform/db/Query.h"
#include "support/Bancada.h"
#include "support/ClienteMedido.h"
#include "support/FakeBPeService.h"
#include "support/RpcClient.h"

namespace {

using velumar::test::FakeBPeService;

velumar::bench::Bancada g_bancada("velumar_bench_bpe_emissao");
std::atomic<int64_t> g_preparoNs{0};
std::atomic<int64_t> g_preparoComandos{0};
std::vector<std::string> g_limpeza;

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchBPeEmissao"); }

FakeBPeService& Servico() {
    static FakeBPeService s(FakeBPeService::kTokenDemo, [] {
        auto c = std::make_unique<platform::Connection>(velumar::bench::ParametrosBanco(false), "BenchBPeFake");
        c->Open();
        return c;
    }());
    return s;
}

velumar::bench::MedicaoBPe& Medicao() {
    static velumar::bench::MedicaoBPe m(g_bancada, Servico, Banco);
    return m;
}

int32_t Inserir(const std::string& sql, const std::string& tabela) {
    Banco().ExecSQL(sql);
    const int32_t id = int32_t(Banco().LastInsertId());
    g_limpeza.push_back("DELETE FROM " + tabela + " WHERE Id = " + std::to_string(id));
    return id;
}

void Preparar() {
    Medicao().Parametro("ApiBPeHostProducao", Servico().BaseUrl());
    Medicao().Parametro("ApiBPeHostHomologacao", Servico().BaseUrl());
    Medicao().Parametro("ApiBPeToken", FakeBPeService::kTokenDemo);
    // The benchmark's client works at agency 0001: its series of BP-e forms in AC.
    Inserir("INSERT INTO VRK.SerieBilheteContador (Agencia, Empresa, Modelo, Serie, UltimoBilhete) VALUES "
            "('0001', '00001', 'BPE0001AC', '9', 900000000)",
            "VRK.SerieBilheteContador");
    g_bancada.Cliente();
    Medicao().Ouvir();
}

std::pair<int32_t, int32_t> NovaPassagem(int32_t modelo);

// The BP-e item the repeated issue requests name: one more copy of a demo ticket.
void ItemDaRepeticao() {
    const int32_t passagem = NovaPassagem(52001).second;
    platform::Query q(&Banco());
    q.SetSQL("SELECT Id FROM VRK.VendaItemBPe WHERE MSGPA50_Id = :Id");
    q.ParamByName("Id").SetAsInteger(passagem);
    q.Open();
    Medicao().Repeticao().Item(q.Fields(0).AsInteger());
}

velumar::test::RpcClient& Preparo() {
    static velumar::test::RpcClient c;
    static const bool aberto =
        (velumar::bench::AbrirClienteMedido(g_bancada.Servidor(), c, g_preparoNs, g_preparoComandos), true);
    (void)aberto;
    return c;
}

const boost::json::object& Sessao() {
    static const boost::json::object s{{"Usuario_Id", 3002}, {"Usuario_Login", "admin"}, {"Seccionamento_Id", 1},
                                       {"Seccionamento_Codigo", "0001"}};
    return s;
}

// What the fake service writes for a ticket's BP-e (run newest first: the keys last).
void LimparServico(const std::string& passagem) {
    const std::string chaves = "(SELECT k.Id FROM BPe.ChaveAcesso k JOIN VRK.VendaItemBPe i ON i.ChaveAcesso = "
                               "k.Chave WHERE i.MSGPA50_Id = " + passagem + ")";
    for (const std::string& s : {"DELETE FROM BPe.ChaveAcesso WHERE Id IN (SELECT Id FROM " + chaves + " x)",
                                 "DELETE FROM BPe.Transacao WHERE ChaveAcesso_Id IN " + chaves,
                                 "DELETE FROM BPe.BPE WHERE ChaveAcesso_Id IN " + chaves})
        g_limpeza.push_back(s);
}

// A copy of a demo ticket of agency 0001 in a sale of its own, with its BP-e item.
std::pair<int32_t, int32_t> NovaPassagem(int32_t modelo) {
    static int n = 0;
    const std::string numero = std::to_string(800000000 + (::getpid() % 10000) * 10000 + ++n);
    const int32_t venda = Inserir("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, DataRegistro, "
                                  "HoraRegistro, Pessoa_Id_Vendedor, Usuarios_Id) VALUES (1, 'Venda', 97001, "
                                  "CURDATE(), CURTIME(), 3001, 3002)",
                                  "VRK.Venda");
    const int32_t p = Inserir(
        "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Linha, CodLin, Sentido, Saida, HorInic, "
        "Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Agencia, Operador, TipoBilh, Tipo, "
        "SitBilh, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, NomePass, Venda, Hora, DataCaixa, Categ) SELECT Codigo, "
        "Empresa, Modelo, Serie, LPAD('" + numero + "', 10, '0'), Linha, CodLin, Sentido, Saida, HorInic, Viagem, "
        "HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, '0001', Operador, TipoBilh, Tipo, SitBilh, "
        "Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, NomePass, Venda, Hora, DataCaixa, Categ FROM DaROD.MSGPA50 "
        "WHERE Id = " + std::to_string(modelo),
        "DaROD.MSGPA50");
    const std::string id = std::to_string(p);
    Inserir("INSERT INTO VRK.VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" + std::to_string(venda) + ", " + id + ")",
            "VRK.VendaItemBPe");
    Banco().ExecSQL("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, TarifaReal, TarifaTipo, DescontoValor) SELECT " +
                    id + ", TarifaReal, TarifaTipo, DescontoValor FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " +
                    std::to_string(modelo));
    LimparServico(id);
    for (const std::string& s :
         {"DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + id,
          "DELETE FROM VRK.BPeComplemento WHERE Passagem_Id = " + id,
          "DELETE h FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = h.cMod AND "
          "p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id = " + id})
        g_limpeza.push_back(s);
    return {venda, p};
}

void BM_GerarEmissaoBPe(benchmark::State& state) {
    auto& c = g_bancada.Cliente();
    auto pacotes = [] {
        const auto [venda, passagem] = NovaPassagem(52001);
        (void)passagem;
        auto r = Preparo().Call("TSMVendas", "ImprimirVendaPassagemTEF_v2", {venda, 0, 1, boost::json::array{}});
        return std::make_pair(r.Out.at(0), r.Out.at(1));
    };
    auto emitir = [&](const std::pair<boost::json::value, boost::json::value>& p) {
        return c.Call("TSMBPe", "GerarEmissaoBPe",
                      {p.first, p.second, boost::json::object{}, boost::json::object{}, boost::json::object{},
                       Sessao(), false, false, "", "", 0, true});
    };
    emitir(pacotes());  // warm-up
    Medicao().Repeticao().Repetir();
    Medicao().Zerar();
    for (auto _ : state) {
        state.PauseTiming();
        const auto p = pacotes();
        state.ResumeTiming();
        benchmark::DoNotOptimize(Medicao().Medido([&] { return emitir(p); }));
        state.PauseTiming();
        Medicao().Repeticao().Repetir();
        state.ResumeTiming();
    }
    Medicao().Registrar("GerarEmissaoBPe", state, true);
}

void BM_GerarEmissaoFisco(benchmark::State& state) {
    auto& c = g_bancada.Cliente();
    auto converter = [&](int32_t voucher) {
        auto r = Medicao().Medido([&] { return c.Call("TSMBPe", "BPe_GerarEmissaoFisco", {voucher, Sessao()}); });
        if (!r.Result.as_bool()) throw std::runtime_error("conversão recusada: " + boost::json::serialize(r.Out));
        const int32_t novo = int32_t(r.Out.at(0).to_number<int64_t>());
        const std::string n = std::to_string(novo), v = std::to_string(voucher);
        for (const std::string& s :
             {"DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " + v,
              "DELETE FROM DaROD.MSGPA50 WHERE Id = " + n, "DELETE FROM VRK.VendaItemBPe WHERE MSGPA50_Id = " + n,
              "DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + n,
              "DELETE FROM VRK.PassagemLinhaPrefixo WHERE Passagem_Id = " + n,
              "DELETE FROM VRK.BPeComplemento WHERE Passagem_Id = " + n,
              "DELETE h FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = h.cMod AND "
              "p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id = " + n})
            g_limpeza.push_back(s);
        LimparServico(n);
        return r.Result.as_bool();
    };
    converter(NovaPassagem(52011).second);  // warm-up
    Medicao().Repeticao().Repetir();
    Medicao().Zerar();
    for (auto _ : state) {
        state.PauseTiming();
        const int32_t voucher = NovaPassagem(52011).second;
        state.ResumeTiming();
        benchmark::DoNotOptimize(converter(voucher));
        state.PauseTiming();
        Medicao().Repeticao().Repetir();
        state.ResumeTiming();
    }
    Medicao().Registrar("GerarEmissaoFisco", state, true);
}

BENCHMARK(BM_GerarEmissaoBPe)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GerarEmissaoFisco)->Iterations(100)->Unit(benchmark::kMillisecond);

void Limpar() {
    for (const std::string& s : Medicao().Repeticao().Limpeza()) g_limpeza.push_back(s);
    for (auto it = g_limpeza.rbegin(); it != g_limpeza.rend(); ++it) {
        try {
            Banco().ExecSQL(*it);
        } catch (...) {
        }
    }
    Medicao().Restaurar();
}

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(
        argc, argv, Medicao().Complemento("passagem"),
        [] {
            Preparar();
            ItemDaRepeticao();
        },
        Limpar);
}
