// The issue of a sale ticket's BP-e (GerarEmissaoBPe) and the conversion of a voucher into
// a BP-e ticket (BPe_GerarEmissaoFisco) over TCP, one new ticket per call, against the fake
// BP-e service answering at once: each call against the statements it sent on the
// session's connections plus one bare issue request to the same service, measured in the
// same run. Target: each call at most 2x its statements' time plus its request's round
// trip. The tickets are copies of demo tickets 52001 and 52011 made on a second client,
// whose statements are not counted. Parameter reads go through the process's local
// connection and are not among the counted statements. Needs the private MariaDB: eval
// "$(scripts/db env)" first; run by hand: build/bench/bpe/bench_bpe_emissao
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Query.h"
#include "platform/net/HttpClient.h"
#include "support/CargaHost.h"
#include "support/ClienteMedido.h"
#include "support/FakeBPeService.h"
#include "support/RpcClient.h"

namespace {

using velumar::test::FakeBPeService;

std::atomic<int64_t> g_sqlNs{0};
std::atomic<int64_t> g_comandos{0};
std::atomic<int64_t> g_preparoNs{0};
std::atomic<int64_t> g_preparoComandos{0};
std::map<std::string, std::pair<double, double>> g_medidas;  // sql ms, statements per call
std::map<std::string, double> g_tempos;
std::vector<std::string> g_limpeza;
std::map<std::string, std::string> g_parametros;  // as they were

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchBPeEmissao"); }

FakeBPeService& Servico() {
    static FakeBPeService s(FakeBPeService::kTokenDemo, [] {
        auto c = std::make_unique<platform::Connection>(velumar::bench::ParametrosBanco(false), "BenchBPeFake");
        c->Open();
        return c;
    }());
    return s;
}

void Parametro(const std::string& nome, const std::string& valor) {
    platform::Query q(&Banco());
    q.SetSQL("SELECT Valor FROM VRK.Parametro WHERE Nome = :Nome");
    q.ParamByName("Nome").SetAsString(nome);
    q.Open();
    g_parametros.emplace(nome, q.IsEmpty() || q.Fields(0).IsNull() ? std::string("\x01") : q.Fields(0).AsString());
    platform::Query u(&Banco());
    u.SetSQL("INSERT INTO VRK.Parametro (Nome, Valor) VALUES (:Nome, :Valor) ON DUPLICATE KEY UPDATE Valor = :Valor");
    u.ParamByName("Nome").SetAsString(nome);
    u.ParamByName("Valor").SetAsString(valor);
    u.ExecSQL();
}

int32_t Inserir(const std::string& sql, const std::string& tabela) {
    Banco().ExecSQL(sql);
    const int32_t id = int32_t(Banco().LastInsertId());
    g_limpeza.push_back("DELETE FROM " + tabela + " WHERE Id = " + std::to_string(id));
    return id;
}

TVelumarServidor& Servidor() {
    static std::unique_ptr<TVelumarServidor> srv = [] {
        Parametro("ApiBPeHostProducao", Servico().BaseUrl());
        Parametro("ApiBPeHostHomologacao", Servico().BaseUrl());
        Parametro("ApiBPeToken", FakeBPeService::kTokenDemo);
        // The benchmark's client works at agency 0001: its series of BP-e forms in AC.
        Inserir("INSERT INTO VRK.SerieBilheteContador (Agencia, Empresa, Modelo, Serie, UltimoBilhete) VALUES "
                "('0001', '00001', 'BPE0001AC', '9', 900000000)",
                "VRK.SerieBilheteContador");
        return velumar::bench::IniciarServidor("velumar_bench_bpe_emissao", [](TVelumarServidor&) {});
    }();
    return *srv;
}

velumar::test::RpcClient& Cliente() {
    static velumar::test::RpcClient c;
    static const bool aberto = (velumar::bench::AbrirClienteMedido(Servidor(), c, g_sqlNs, g_comandos), true);
    (void)aberto;
    return c;
}

velumar::test::RpcClient& Preparo() {
    static velumar::test::RpcClient c;
    static const bool aberto =
        (velumar::bench::AbrirClienteMedido(Servidor(), c, g_preparoNs, g_preparoComandos), true);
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

void Registrar(const std::string& nome, benchmark::State& state) {
    g_medidas[nome] = {double(g_sqlNs.load()) / 1e6 / double(state.iterations()),
                       double(g_comandos.load()) / double(state.iterations())};
}

// The issue's one request alone: same service, headers and a body of the same size.
void BM_RequisicaoEmissao(benchmark::State& state) {
    platform::net::HttpRequest r;
    r.Method = platform::net::HttpMethod::Post;
    r.Url = Servico().BaseUrl() + "emitir";
    r.Headers = {{"Authorization", std::string("BRVN vrk:") + FakeBPeService::kTokenDemo}, {"x-log-id", "3002"}};
    r.UserAgent = "Mozilla/4.0 (compatible; IndyLibrary) VRK/1.0.0.0";
    r.ContentType = "application/json; charset=utf-8";
    r.Body = R"({"id":0,"pessoa_id":3002,"modelo":"63","serie":"1","numero":1,"passageiro":{"nome":"Bench"}})";
    for (auto _ : state) benchmark::DoNotOptimize(platform::net::Send(r));
}

void BM_GerarEmissaoBPe(benchmark::State& state) {
    auto& c = Cliente();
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
    g_sqlNs = 0;
    g_comandos = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto p = pacotes();
        state.ResumeTiming();
        benchmark::DoNotOptimize(emitir(p));
    }
    Registrar("GerarEmissaoBPe", state);
}

void BM_GerarEmissaoFisco(benchmark::State& state) {
    auto& c = Cliente();
    auto converter = [&](int32_t voucher) {
        auto r = c.Call("TSMBPe", "BPe_GerarEmissaoFisco", {voucher, Sessao()});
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
    g_sqlNs = 0;
    g_comandos = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int32_t voucher = NovaPassagem(52011).second;
        state.ResumeTiming();
        benchmark::DoNotOptimize(converter(voucher));
    }
    Registrar("GerarEmissaoFisco", state);
}

BENCHMARK(BM_RequisicaoEmissao)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GerarEmissaoBPe)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GerarEmissaoFisco)->Iterations(100)->Unit(benchmark::kMillisecond);

class Relatorio : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) g_tempos[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Relatorio rel;
    benchmark::RunSpecifiedBenchmarks(&rel);
    for (auto it = g_limpeza.rbegin(); it != g_limpeza.rend(); ++it) {
        try {
            Banco().ExecSQL(*it);
        } catch (...) {
        }
    }
    for (const auto& [nome, valor] : g_parametros) {
        platform::Query q(&Banco());
        if (valor == "\x01") {
            q.SetSQL("DELETE FROM VRK.Parametro WHERE Nome = :Nome");
        } else {
            q.SetSQL("UPDATE VRK.Parametro SET Valor = :Valor WHERE Nome = :Nome");
            q.ParamByName("Valor").SetAsString(valor);
        }
        q.ParamByName("Nome").SetAsString(nome);
        q.ExecSQL();
    }
    const double ida = g_tempos.count("BM_RequisicaoEmissao/iterations:100")
                           ? g_tempos["BM_RequisicaoEmissao/iterations:100"]
                           : 0;
    for (const auto& [nome, m] : g_medidas) {
        const std::string bm = "BM_" + nome + "/iterations:100";
        if (!g_tempos.count(bm) || m.first <= 0) continue;
        const double ms = g_tempos[bm];
        std::printf("%s: %.3f ms por passagem; %.0f comandos com %.3f ms no banco, requisição %.3f ms; "
                    "chamada / (2 x comandos + requisição): %.2f (meta: no máximo 1)\n",
                    nome.c_str(), ms, m.second, m.first, ida, ms / (2 * m.first + ida));
    }
    return 0;
}
