// Seat-confirmation benchmark: ConfirmarMarcacaoPoltrona_v3 (fixed fare) and
// ConfirmarMarcacaoPoltrona (fare pipeline) over TCP on the demo sale (line 1000, 0001 to
// 0120, paper forms from 1000) with packets of 1, 10 and 40 marked seats. In the same run
// every statement the calls send is heard on the session's connections; the report gives
// each call's time against its statements' time (aim: at most 2x) and the cost per seat.
// The pipeline's outside pricing service is a fake server on 127.0.0.1 that offers no
// price. Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Session.h"
#include "platform/rpc/Transfer.h"
#include "sales/PacotesTeste.h"
#include "support/CargaHost.h"
#include "support/ClienteMedido.h"
#include "support/OrcamentoComandos.h"
#include "support/FakeHttpServer.h"
#include "support/RpcClient.h"
#include "base/uTipo_Horario.h"

namespace {

// Statements per call measured when the budget was set (see OrcamentoComandos.h).
const std::map<std::string, int> kOrcamento = {
    {"ConfirmarMarcacaoPoltrona/1", 23},     {"ConfirmarMarcacaoPoltrona/10", 230},
    {"ConfirmarMarcacaoPoltrona/40", 920},   {"ConfirmarMarcacaoPoltrona_v3/1", 29},
    {"ConfirmarMarcacaoPoltrona_v3/10", 290}, {"ConfirmarMarcacaoPoltrona_v3/40", 1160}};

using velumar::bench::IniciarServidor;

TVelumarServidor& Servidor() {
    static std::unique_ptr<TVelumarServidor> srv = IniciarServidor("velumar_bench_sales", [](TVelumarServidor&) {});
    return *srv;
}

velumar::test::FakeHttpServer& Precificacao() {
    static velumar::test::FakeHttpServer f;
    return f;
}

std::atomic<int64_t> g_sqlNs{0};
std::atomic<int64_t> g_comandos{0};
struct Medida {
    double sqlNsPorChamada = 0;
    double comandosPorChamada = 0;
    int assentos = 0;
};
std::map<std::string, Medida> g_medidas;
std::map<std::string, double> g_tempos;

velumar::test::RpcClient& Cliente() {
    static velumar::test::RpcClient c;
    static const bool aberto = (velumar::bench::AbrirClienteMedido(Servidor(), c, g_sqlNs, g_comandos), true);
    (void)aberto;
    return c;
}

void Parametro(const std::string& nome, const std::string& valor) {
    platform::Connection db(velumar::bench::ParametrosBanco(false), "Bench");
    db.Open();
    platform::Query q(&db);
    q.SetSQL("UPDATE VRK.Parametro SET Valor = :Valor WHERE Nome = :Nome");
    q.ParamByName("Valor").SetAsString(valor);
    q.ParamByName("Nome").SetAsString(nome);
    q.ExecSQL();
}

THorarioConfirmar Venda() {
    THorarioConfirmar h;
    h.Agencia_Codigo = "0001";
    h.DataVenda = platform::EncodeDateTime(2036, 7, 1, 6, 0, 0, 0);
    h.DataViagem = platform::EncodeDateTime(2036, 7, 1, 0, 0, 0, 0);
    h.Origem_Codigo = h.Embarque_Codigo = "0001";
    h.Destino_Codigo = h.Desembarque_Codigo = "0120";
    h.TipoConfirmacao = tpVenda;
    h.FImpresso.Empresa_Codigo = "00001";
    h.FImpresso.Modelo_Codigo = "BPR";
    h.FImpresso.Serie_Codigo = "1";
    h.FImpresso.Bilhete_Numero = 1000;
    h.DadosHorario.DataHoraSaida = h.DadosHorario.DataHoraViagem = platform::EncodeDateTime(2036, 7, 1, 7, 30, 0, 0);
    h.DadosHorario.Linha_Codigo = "1000";
    h.DadosHorario.Horario_Id = 5001;
    h.DadosHorario.Viagem_Id = 5001;
    h.DadosHorario.Sentido = "Ida";
    h.DadosHorario.Categoria = "01";
    h.Sessao.Usuario_Id = 3002;
    h.Sessao.Seccionamento_Id = 1;
    h.Sessao.Seccionamento_Codigo = "0001";
    return h;
}

void Confirmar(benchmark::State& state, const char* metodo) {
    const int assentos = int(state.range(0));
    std::vector<vendastest::Marcada> marcadas;
    for (int i = 0; i < assentos; ++i) {
        vendastest::Marcada m;
        m.Poltrona = i + 1;
        m.Viagem_Id = 5001;
        m.Empresa = "00001";
        m.Origem = m.Embarque = "0001";
        m.Destino = m.Desembarque = "0120";
        m.Saida = m.Viagem = platform::EncodeDateTime(2036, 7, 1, 7, 30, 0, 0);
        marcadas.push_back(m);
    }
    const boost::json::array args = {
        platform::rpc::TransferToJson(Venda()),
        platform::rpc::PacketToJson(vendastest::PacotePassagem().AsPacket()),
        platform::rpc::PacketToJson(vendastest::PacoteMarcacao(marcadas).AsPacket()),
        platform::rpc::PacketToJson(vendastest::PacoteMarcacao({}).AsPacket()), false, false};
    auto& c = Cliente();
    c.Call("TSMVendas", metodo, args);  // warm-up: modules created, statements prepared
    g_sqlNs = 0;
    g_comandos = 0;
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMVendas", metodo, args));
    Medida& m = g_medidas[std::string(metodo) + "/" + std::to_string(assentos)];
    m.sqlNsPorChamada = double(g_sqlNs.load()) / double(state.iterations());
    m.comandosPorChamada = double(g_comandos.load()) / double(state.iterations());
    m.assentos = assentos;
}

void BM_ConfirmarMarcacaoPoltrona_v3(benchmark::State& s) { Confirmar(s, "ConfirmarMarcacaoPoltrona_v3"); }
void BM_ConfirmarMarcacaoPoltrona(benchmark::State& s) { Confirmar(s, "ConfirmarMarcacaoPoltrona"); }

BENCHMARK(BM_ConfirmarMarcacaoPoltrona_v3)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfirmarMarcacaoPoltrona)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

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
    Precificacao().On("GET", "/suggested_price/", velumar::test::FakeResponse::Json("[]"));
    Parametro("PrecificacaoZozidIdozURL", Precificacao().BaseUrl() + "/");
    Relatorio rel;
    benchmark::RunSpecifiedBenchmarks(&rel);
    Parametro("PrecificacaoZozidIdozURL", "http://127.0.0.1:9/");
    for (const auto& [nome, m] : g_medidas) {
        const std::string bm = "BM_" + nome;
        if (!g_tempos.count(bm) || m.sqlNsPorChamada <= 0) continue;
        const double ms = g_tempos[bm];
        const double sql = m.sqlNsPorChamada / 1e6;
        std::printf("%s: %.2f ms por chamada, %.0f comandos com %.2f ms no banco; chamada / comandos: %.2fx "
                    "(meta: no máximo 2x); %.3f ms por assento%s\n",
                    nome.c_str(), ms, m.comandosPorChamada, sql, ms / sql, ms / m.assentos,
                    velumar::bench::OrcamentoComandos(kOrcamento, nome, m.comandosPorChamada, m.assentos, "assento")
                        .c_str());
    }
    return 0;
}
