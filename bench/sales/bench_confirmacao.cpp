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
#include "support/Bancada.h"
#include "support/FakeHttpServer.h"
#include "support/PacotesTeste.h"
#include "base/uTipo_Horario.h"

namespace {

// Statements per call measured when the budget was set (see OrcamentoComandos.h).
const std::map<std::string, int> kOrcamento = {
    {"ConfirmarMarcacaoPoltrona/1", 23},     {"ConfirmarMarcacaoPoltrona/10", 230},
    {"ConfirmarMarcacaoPoltrona/40", 920},   {"ConfirmarMarcacaoPoltrona_v3/1", 29},
    {"ConfirmarMarcacaoPoltrona_v3/10", 290}, {"ConfirmarMarcacaoPoltrona_v3/40", 1160}};

velumar::bench::Bancada g_bancada("velumar_bench_sales");

velumar::test::FakeHttpServer& Precificacao() {
    static velumar::test::FakeHttpServer f;
    return f;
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
    auto& c = g_bancada.Cliente();
    c.Call("TSMVendas", metodo, args);  // warm-up: modules created, statements prepared
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMVendas", metodo, args));
    g_bancada.Registrar(std::string(metodo) + "/" + std::to_string(assentos), state, assentos);
}

void BM_ConfirmarMarcacaoPoltrona_v3(benchmark::State& s) { Confirmar(s, "ConfirmarMarcacaoPoltrona_v3"); }
void BM_ConfirmarMarcacaoPoltrona(benchmark::State& s) { Confirmar(s, "ConfirmarMarcacaoPoltrona"); }

BENCHMARK(BM_ConfirmarMarcacaoPoltrona_v3)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfirmarMarcacaoPoltrona)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(
        argc, argv, velumar::bench::PorUnidadeComOrcamento("assento", kOrcamento),
        [] {
            Precificacao().On("GET", "/suggested_price/", velumar::test::FakeResponse::Json("[]"));
            Parametro("PrecificacaoZozidIdozURL", Precificacao().BaseUrl() + "/");
        },
        [] { Parametro("PrecificacaoZozidIdozURL", "http://127.0.0.1:9/"); });
}
