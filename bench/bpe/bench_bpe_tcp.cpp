// BP-e module benchmark over TCP: the cancellation of an issued BP-e (one request to the
// fake BP-e service, which answers at once), the print-time issue check
// VerificaEmissaoBPeImpressao, the ticket and payment packets of demo ticket 97001 (and the
// split of voucher 97011), and the filling of a sale ticket's document from the second
// print packet (in process on the client's session, one ticket per iteration), each
// against the statements it sent (on the session's connections and, for its settings, on
// the process's local connections) and, for the cancellation, against the round trip of
// its request sent again between the iterations (MedicaoBPe.h). Target: each call at most
// 2x its statements' time plus its request's round trip. Needs the private MariaDB: eval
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
#include "MedicaoBPe.h"
#include "support/Bancada.h"
#include "support/FakeBPeService.h"
#include "support/RpcClient.h"

namespace {

using velumar::test::FakeBPeService;

velumar::bench::Bancada g_bancada("velumar_bench_bpe");
std::vector<std::string> g_limpeza;

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchBPe"); }

FakeBPeService& Servico() {
    static FakeBPeService s;  // answers only: every cancellation goes the whole way
    return s;
}

velumar::bench::MedicaoBPe& Medicao() {
    static velumar::bench::MedicaoBPe m(g_bancada, Servico, Banco);
    return m;
}

void Preparar() {
    Medicao().Parametro("ApiBPeHostProducao", Servico().BaseUrl());
    Medicao().Parametro("ApiBPeHostHomologacao", Servico().BaseUrl());
    Medicao().Parametro("ApiBPeToken", FakeBPeService::kTokenDemo);
    Medicao().Parametro("DataEmbarqueParaCancelamentoBPe", "01/01/2020");
    g_bancada.Cliente();
    Medicao().Ouvir();
}

TVelumarServidor& Servidor() { return g_bancada.Servidor(); }
velumar::test::RpcClient& Cliente() { return g_bancada.Cliente(); }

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
    g_limpeza.push_back("DELETE FROM BPe.Evento WHERE ChaveAcesso_Id = " + std::to_string(k));
    Inserir("INSERT INTO BPe.Transacao (Protocolo, ChaveAcesso_Id) VALUES ('" + protocolo + "', " + std::to_string(k) +
                ")",
            "BPe.Transacao");
    Inserir("INSERT INTO BPe.BPE (ChaveAcesso_Id, DataHoraEmbarque, FusoHorario) VALUES (" + std::to_string(k) +
                ", CONVERT_TZ(NOW() - INTERVAL 1 HOUR, @@global.time_zone, '-03:00'), '-03:00')",
            "BPe.BPE");
    g_limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cBilhet = 'B" + sufixo + "'");
    return p;
}

void BM_Cancelamento(benchmark::State& state) {
    auto& c = Cliente();
    c.Call("TSMBPe", "BPe_EnviarEventoDeCancelamento", {PassagemBPe(), "", ""});  // warm-up
    Medicao().Repeticao().Repetir();
    Medicao().Zerar();
    for (auto _ : state) {
        state.PauseTiming();
        const int32_t p = PassagemBPe();
        state.ResumeTiming();
        benchmark::DoNotOptimize(Medicao().Medido([&] { return c.Call("TSMBPe", "BPe_EnviarEventoDeCancelamento", {p, "", ""}); }));
        state.PauseTiming();
        Medicao().Repeticao().Repetir();  // the same key again: the fake records one more event of it
        state.ResumeTiming();
    }
    Medicao().Registrar("Cancelamento", state, true);
}

void BM_VerificaEmissaoBPeImpressao(benchmark::State& state) {
    auto& c = Cliente();
    const int32_t p = PassagemBPe();
    const boost::json::object sessao{{"Usuario_Id", 3002}, {"Seccionamento_Id", 1}};
    c.Call("TSMBPe", "VerificaEmissaoBPeImpressao", {sessao, p});  // warm-up
    Medicao().Zerar();
    for (auto _ : state)
        benchmark::DoNotOptimize(Medicao().Medido([&] { return c.Call("TSMBPe", "VerificaEmissaoBPeImpressao", {sessao, p}); }));
    Medicao().Registrar("VerificaEmissaoBPeImpressao", state, false);
}

void BM_CarregarDadosPassagem(benchmark::State& state) {
    auto& c = Cliente();
    c.Call("TSMBPe", "BPe_CarregarDadosPassagem", {97001});  // warm-up
    Medicao().Zerar();
    for (auto _ : state)
        benchmark::DoNotOptimize(Medicao().Medido([&] { return c.Call("TSMBPe", "BPe_CarregarDadosPassagem", {97001}); }));
    Medicao().Registrar("CarregarDadosPassagem", state, false);
}

void BM_CarregarDadosPassagemPagamentoRateio(benchmark::State& state) {
    auto& c = Cliente();
    c.Call("TSMBPe", "BPe_CarregarDadosPassagemPagamentoRateio", {97011});  // warm-up
    Medicao().Zerar();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Medicao().Medido([&] { return c.Call("TSMBPe", "BPe_CarregarDadosPassagemPagamentoRateio", {97011}); }));
    Medicao().Registrar("CarregarDadosPassagemPagamentoRateio", state, false);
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
    Medicao().Zerar();
    for (auto _ : state) Medicao().Medido([&] { return preencher(), 0; });
    Medicao().Registrar("PreenchimentoDocumento", state, false);
}

BENCHMARK(BM_Cancelamento)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerificaEmissaoBPeImpressao)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarregarDadosPassagem)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarregarDadosPassagemPagamentoRateio)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreenchimentoDocumento)->Iterations(200)->Unit(benchmark::kMillisecond);

void Limpar() {
    for (auto it = g_limpeza.rbegin(); it != g_limpeza.rend(); ++it) {
        try {
            Banco().ExecSQL(*it);
        } catch (...) {
        }
    }
    Medicao().Restaurar();
}

}  // namespace

int main(int argc, char** argv) { return g_bancada.Rodar(argc, argv, Medicao().Complemento("chamada"), Preparar, Limpar); }
