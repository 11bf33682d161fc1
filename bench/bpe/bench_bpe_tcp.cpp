// BP-e module benchmark over TCP: the cancellation of an issued BP-e (one request to the
// fake BP-e service, which answers at once), the print-time issue check
// VerificaEmissaoBPeImpressao, the ticket and payment packets of demo ticket 97001 (and the
// split of voucher 97011), and the filling of a sale ticket's document from the second
// print packet (in process on the client's session, one ticket per iteration), each
// against the statements it sent on the session's connections and, for the cancellation,
// against one bare request of the same body to the same service measured in the same run.
// Target: each call at most 2x its statements' time plus its request's round trip. Parameter reads go through the process's local
// connection and are not among the counted statements. Needs the private MariaDB: eval
// "$(scripts/db env)" first; run by hand: build/bench/bpe/bench_bpe_tcp
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Substituicao.h"
#include "bpe/uBPeDocumentoVenda.h"
#include "bpe/uBPeLogEmissao.h"
#include "bpe/uSMBPe.h"
#include "host/uParametro.h"
#include "platform/db/MemTable.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Server.h"
#include "platform/rpc/Session.h"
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
std::map<std::string, std::pair<double, double>> g_medidas;  // sql ms, statements per call
std::map<std::string, double> g_tempos;
std::vector<std::string> g_limpeza;
std::map<std::string, std::string> g_parametros;  // as they were

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchBPe"); }

FakeBPeService& Servico() {
    static FakeBPeService s;  // answers only: every cancellation goes the whole way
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

TVelumarServidor& Servidor() {
    static std::unique_ptr<TVelumarServidor> srv = [] {
        Parametro("ApiBPeHostProducao", Servico().BaseUrl());
        Parametro("ApiBPeHostHomologacao", Servico().BaseUrl());
        Parametro("ApiBPeToken", FakeBPeService::kTokenDemo);
        Parametro("DataEmbarqueParaCancelamentoBPe", "01/01/2020");
        return velumar::bench::IniciarServidor("velumar_bench_bpe", [](TVelumarServidor&) {});
    }();
    return *srv;
}

velumar::test::RpcClient& Cliente() {
    static velumar::test::RpcClient c;
    static const bool aberto = (velumar::bench::AbrirClienteMedido(Servidor(), c, g_sqlNs, g_comandos), true);
    (void)aberto;
    return c;
}

int32_t Inserir(const std::string& sql, const std::string& tabela) {
    Banco().ExecSQL(sql);
    const int32_t id = int32_t(Banco().LastInsertId());
    g_limpeza.push_back("DELETE FROM " + tabela + " WHERE Id = " + std::to_string(id));
    return id;
}

// A ticket of agency 0001 with an issued BP-e that boarded an hour ago.
int32_t PassagemBPe() {
    static int n = 0;
    const std::string sufixo = std::to_string(::getpid() % 100000) + std::to_string(++n);
    const std::string chave = "50" + std::string(42 - sufixo.size(), '7') + sufixo;
    const std::string protocolo = "1" + std::string(14 - sufixo.size(), '3') + sufixo;
    const int32_t p = Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Agencia, CodOrig, "
                              "CodDes, CodLin, Sentido, TipoBilh, Tarifa, Viagem) VALUES ('00001', '00001', "
                              "' BPE0001SP', '  001', 'B" + sufixo + "', '0001', '0001', '0120', '1000', '1', '01', "
                              "80, '1')",
                              "DaROD.MSGPA50");
    Inserir("INSERT INTO VRK.VendaItemBPe (Venda_Id, MSGPA50_Id, ChaveAcesso, Protocolo) VALUES (0, " +
                std::to_string(p) + ", '" + chave + "', '" + protocolo + "')",
            "VRK.VendaItemBPe");
    const int32_t k = Inserir("INSERT INTO BPe.ChaveAcesso (TipoAmbiente, Chave) SELECT Valor, '" + chave +
                                  "' FROM VRK.Parametro WHERE Nome = 'BPeTipoAmbiente'",
                              "BPe.ChaveAcesso");
    Inserir("INSERT INTO BPe.Transacao (Protocolo, ChaveAcesso_Id) VALUES ('" + protocolo + "', " + std::to_string(k) +
                ")",
            "BPe.Transacao");
    Inserir("INSERT INTO BPe.BPE (ChaveAcesso_Id, DataHoraEmbarque, FusoHorario) VALUES (" + std::to_string(k) +
                ", CONVERT_TZ(NOW() - INTERVAL 1 HOUR, @@global.time_zone, '-03:00'), '-03:00')",
            "BPe.BPE");
    g_limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cBilhet = 'B" + sufixo + "'");
    return p;
}

void Registrar(const std::string& nome, benchmark::State& state) {
    g_medidas[nome] = {double(g_sqlNs.load()) / 1e6 / double(state.iterations()),
                       double(g_comandos.load()) / double(state.iterations())};
}

void BM_Cancelamento(benchmark::State& state) {
    auto& c = Cliente();
    c.Call("TSMBPe", "BPe_EnviarEventoDeCancelamento", {PassagemBPe(), "", ""});  // warm-up
    g_sqlNs = 0;
    g_comandos = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int32_t p = PassagemBPe();
        state.ResumeTiming();
        benchmark::DoNotOptimize(c.Call("TSMBPe", "BPe_EnviarEventoDeCancelamento", {p, "", ""}));
    }
    Registrar("Cancelamento", state);
}

// The cancellation's one request alone: same service, headers and body shape.
void BM_RequisicaoCancelamento(benchmark::State& state) {
    platform::net::HttpRequest r;
    r.Method = platform::net::HttpMethod::Post;
    r.Url = Servico().BaseUrl() + "cancelar";
    r.Headers = {{"Authorization", std::string("BRVN vrk:") + FakeBPeService::kTokenDemo}, {"x-log-id", "3002"}};
    r.UserAgent = "Mozilla/4.0 (compatible; IndyLibrary) VRK/1.0.0.0";
    r.ContentType = "application/json; charset=utf-8";
    r.Body = R"({"chave_acesso":"50777777777777777777777777777777777777777701","justificativa":)"
             R"("Passageiro desistiu da compra.","protocolo":133333333333301})";
    for (auto _ : state) benchmark::DoNotOptimize(platform::net::Send(r));
}

void BM_VerificaEmissaoBPeImpressao(benchmark::State& state) {
    auto& c = Cliente();
    const int32_t p = PassagemBPe();
    const boost::json::object sessao{{"Usuario_Id", 3002}, {"Seccionamento_Id", 1}};
    c.Call("TSMBPe", "VerificaEmissaoBPeImpressao", {sessao, p});  // warm-up
    g_sqlNs = 0;
    g_comandos = 0;
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMBPe", "VerificaEmissaoBPeImpressao", {sessao, p}));
    Registrar("VerificaEmissaoBPeImpressao", state);
}

void BM_CarregarDadosPassagem(benchmark::State& state) {
    auto& c = Cliente();
    c.Call("TSMBPe", "BPe_CarregarDadosPassagem", {97001});  // warm-up
    g_sqlNs = 0;
    g_comandos = 0;
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMBPe", "BPe_CarregarDadosPassagem", {97001}));
    Registrar("CarregarDadosPassagem", state);
}

void BM_CarregarDadosPassagemPagamentoRateio(benchmark::State& state) {
    auto& c = Cliente();
    c.Call("TSMBPe", "BPe_CarregarDadosPassagemPagamentoRateio", {97011});  // warm-up
    g_sqlNs = 0;
    g_comandos = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(c.Call("TSMBPe", "BPe_CarregarDadosPassagemPagamentoRateio", {97011}));
    Registrar("CarregarDadosPassagemPagamentoRateio", state);
}

// The document of a paid ticket of a sale of the benchmark's own (a copy of demo ticket
// 97001), filled from its second-version print packet.
void BM_PreenchimentoDocumento(benchmark::State& state) {
    auto& c = Cliente();
    const int32_t venda = Inserir("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, DataRegistro, "
                                  "HoraRegistro, Pessoa_Id_Vendedor, Usuarios_Id) VALUES (1, 'Venda', 97001, "
                                  "'2026-12-01', '12:00:00', 3001, 3002)",
                                  "VRK.Venda");
    const int32_t p = Inserir(
        "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Linha, CodLin, Sentido, Saida, HorInic, "
        "Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Operador, TipoBilh, Tipo, SitBilh, "
        "Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, NomePass, Venda, Hora, DataCaixa, Categ) SELECT Codigo, Empresa, "
        "Modelo, Serie, LPAD(FLOOR(RAND() * 1e9), 10, '0'), Linha, CodLin, Sentido, Saida, HorInic, Viagem, HorPart, "
        "Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Operador, TipoBilh, Tipo, SitBilh, Tarifa, Seguro, "
        "TaxaEmb, Pedagio, Balsa, NomePass, Venda, Hora, DataCaixa, Categ FROM DaROD.MSGPA50 WHERE Id = 97001",
        "DaROD.MSGPA50");
    Inserir("INSERT INTO VRK.VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" + std::to_string(venda) + ", " +
                std::to_string(p) + ")",
            "VRK.VendaItemBPe");
    g_limpeza.push_back("DELETE FROM VRK.BPeComplemento WHERE Passagem_Id = " + std::to_string(p));
    auto r = c.Call("TSMVendas", "ImprimirVendaPassagemTEF_v2", {venda, 0, 1, boost::json::array{}});
    const boost::json::string& xml = r.Out.at(0).as_object().at("packet").as_string();
    auto pacote = platform::DataPacket::FromXml(std::string_view(xml.data(), xml.size()));
    platform::DataPacket d;
    for (const auto& f : pacote->Fields()) d.AddField(f);
    platform::PacketField intransferivel;
    intransferivel.Name = "TipoBilheteIntransferivel";
    intransferivel.Type = platform::FieldType::Integer;
    d.AddField(intransferivel);
    std::vector<platform::Variant> linha(pacote->Row(0).begin(), pacote->Row(0).end());
    linha.push_back(platform::Variant(int64_t(0)));
    d.AppendRow(std::move(linha));

    auto sessaoRpc = Servidor().DSServer()->Sessions().Find(c.SessionName());
    platform::rpc::CallScope escopo(sessaoRpc.get(), nullptr);
    auto modulo = platform::rpc::ServerModule::Create<TSMBPe>();
    TEmissaoBPe emissao;
    TDadosPassagemSubstituicao substituicao;
    TSessao sessao;
    sessao.Usuario_Id = 3002;
    sessao.Usuario_Login = "admin";
    auto preencher = [&] {
        platform::MemTable t;
        d.LoadIntoMemTable(t);
        t.First();
        TEntradaDocumentoBPe e(t, nullptr, emissao, substituicao, sessao);
        TKaBPE bpe;
        bpe.LimparDadosClasse();
        TLogEmissaoBPe log("admin");
        PreencherDocumentoBPeVenda(*modulo, e, bpe, log);
        benchmark::DoNotOptimize(bpe.Valor.Total);
    };
    preencher();  // warm-up; stores the ticket's texts, which later fillings read back
    g_sqlNs = 0;
    g_comandos = 0;
    for (auto _ : state) preencher();
    Registrar("PreenchimentoDocumento", state);
}

BENCHMARK(BM_RequisicaoCancelamento)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cancelamento)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerificaEmissaoBPeImpressao)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarregarDadosPassagem)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarregarDadosPassagemPagamentoRateio)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreenchimentoDocumento)->Iterations(200)->Unit(benchmark::kMillisecond);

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
    const double ida = g_tempos.count("BM_RequisicaoCancelamento/iterations:200")
                           ? g_tempos["BM_RequisicaoCancelamento/iterations:200"]
                           : 0;
    for (const auto& [nome, m] : g_medidas) {
        const std::string bm = "BM_" + nome + "/iterations:200";
        if (!g_tempos.count(bm) || m.first <= 0) continue;
        const double ms = g_tempos[bm];
        const double requisicao = nome == "Cancelamento" ? ida : 0;
        std::printf("%s: %.3f ms por chamada; %.0f comandos com %.3f ms no banco%s; chamada / (2 x comandos + "
                    "requisição): %.2f (meta: no máximo 1)\n",
                    nome.c_str(), ms, m.second, m.first,
                    requisicao > 0 ? (", requisição " + std::to_string(requisicao) + " ms").c_str() : "",
                    ms / (2 * m.first + requisicao));
    }
    return 0;
}
