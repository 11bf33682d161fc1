// Fast-route benchmark: ConfirmarPassagemFast over TCP with packets of 1, 10 and 40 BP-e
// ticket rows on a real departure: every call sells seats 1..N of demo line 4000's 20:00
// outbound on a day of its own (from 2029-01-01 on) with its trip row, so each row runs
// the schedule check, the seat guard, the seat check and the form check (company 85005,
// every iteration on forms no earlier one used, so each row is a new ticket with its
// complement, components, discount rows and sale item).
// In the same run every statement the calls send is heard on the session's connections;
// the report gives each call's time against its statements' time (aim: at most 2x), the
// cost and the statements per ticket. The tickets are removed at the end. Needs the
// private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/uTipo_Sessao.h"
#include "platform/core/Currency.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Session.h"
#include "platform/rpc/Transfer.h"
#include "support/CargaHost.h"
#include "support/PartidaDemo.h"
#include "support/ClienteMedido.h"
#include "support/RpcClient.h"

namespace {

using platform::Currency;
using platform::FieldType;
using platform::Variant;
using velumar::bench::IniciarServidor;

TVelumarServidor& Servidor() {
    static std::unique_ptr<TVelumarServidor> srv = IniciarServidor("velumar_bench_rapida", [](TVelumarServidor&) {});
    return *srv;
}

std::atomic<int64_t> g_sqlNs{0};
std::atomic<int64_t> g_comandos{0};
struct Medida {
    double sqlNsPorChamada = 0;
    double comandosPorChamada = 0;
    int linhas = 0;
};
std::map<std::string, Medida> g_medidas;
std::map<std::string, double> g_tempos;
int g_numero = 0;

velumar::test::RpcClient& Cliente() {
    static velumar::test::RpcClient c;
    static const bool aberto = (velumar::bench::AbrirClienteMedido(Servidor(), c, g_sqlNs, g_comandos), true);
    (void)aberto;
    return c;
}

void Executar(const std::string& sql) {
    platform::Connection db(velumar::bench::ParametrosBanco(false), "Bench");
    db.Open();
    db.ExecSQL(sql);
}

velumar::bench::TPartidasDemo g_partidas(platform::EncodeDate(2029, 1, 1));

// The packet of n rows on the next free form numbers, seats 1..n of the departure.
boost::json::value Pacote(int n, const velumar::bench::TPartidaDemo& partida) {
    const std::vector<std::pair<const char*, FieldType>> colunas = {
        {"Sentido", FieldType::String}, {"Poltrona", FieldType::Integer}, {"DataHoraViagem", FieldType::DateTime},
        {"DataHoraSaida", FieldType::DateTime}, {"Empresa_Codigo", FieldType::String},
        {"Bilhete_Empresa", FieldType::String}, {"Bilhete_Modelo", FieldType::String},
        {"Bilhete_Serie", FieldType::String}, {"Bilhete_Numero", FieldType::String},
        {"TipoBilhete", FieldType::String}, {"Semaforo_Id", FieldType::Integer},
        {"PodeSobreporReserva", FieldType::Boolean}, {"Linha_Codigo", FieldType::String},
        {"Origem_Codigo", FieldType::String}, {"Destino_Codigo", FieldType::String},
        {"Embarque_Codigo", FieldType::String}, {"Desembarque_Codigo", FieldType::String},
        {"Categoria_Codigo", FieldType::String}, {"Viagem_Id", FieldType::Integer},
        {"Conexao_Id", FieldType::Integer}, {"TarifaGravar", FieldType::Currency},
        {"TarifaTela", FieldType::Currency}, {"TarifaReal", FieldType::Currency},
        {"TarifaPromocional", FieldType::Currency}, {"TarifaTipo", FieldType::String},
        {"Total", FieldType::Currency}, {"Desconto_Id", FieldType::Integer},
        {"DescontoValor", FieldType::Currency}, {"DescontoPercentagem", FieldType::Currency},
        {"DescontoMsgPassagem", FieldType::String}, {"DescontoBeneficio", FieldType::Currency},
        {"Seguro", FieldType::Currency}, {"TaxaEmbarque", FieldType::Currency}, {"Pedagio", FieldType::Currency},
        {"MelhorIdade", FieldType::Boolean}, {"Tipo", FieldType::String}, {"MotivoViagem", FieldType::String},
        {"Contrato_ItinerarioID", FieldType::String}, {"VendaEmAberto", FieldType::Boolean},
        {"Passageiro_Nome", FieldType::String}, {"Passageiro_OrgaoExp", FieldType::String},
        {"Passageiro_RG", FieldType::String}, {"Passageiro_Telefone", FieldType::String},
        {"Pessoa_Id", FieldType::Integer}, {"Passageiro_Id", FieldType::Integer}, {"IDAmigo", FieldType::String},
        {"DescontoRecurso", FieldType::Currency}, {"DescontoEfetivo", FieldType::Currency},
        {"DescontoAutorizado", FieldType::Currency}, {"DescontoLimite", FieldType::Currency},
        {"DescontoCupomDescontoValor", FieldType::Currency}, {"CupomDesconto", FieldType::String},
        {"DescontoLiquido", FieldType::Currency}, {"Precificacao_Id", FieldType::Integer},
        {"TarifaPraticada", FieldType::Currency}, {"eOperacaoSimultanea", FieldType::Boolean},
        {"OperacaoSimultanea_TipoBilhete", FieldType::String}, {"VendaCasada", FieldType::Boolean},
        {"VendaCasada_Empresa", FieldType::String}, {"VendaCasada_Modelo", FieldType::String},
        {"VendaCasada_Serie", FieldType::String}, {"VendaCasada_Bilhete", FieldType::String},
        {"VoucherConfigurado", FieldType::Boolean}, {"PasseLivre_Id", FieldType::Integer},
        {"PasseLivre_Acompanhante", FieldType::Boolean}, {"SeguroViagem", FieldType::Currency}};
    std::vector<platform::PacketField> campos;
    for (const auto& [nome, tipo] : colunas) {
        platform::PacketField f;
        f.Name = nome;
        f.Type = tipo;
        f.Size = tipo == FieldType::String ? 60 : 0;
        campos.push_back(f);
    }
    auto p = std::make_shared<platform::DataPacket>(std::move(campos));
    const std::map<std::string, Variant> base = {
        {"Sentido", Variant("Ida")}, {"Poltrona", Variant(int64_t(0))}, {"Empresa_Codigo", Variant("85005")},
        {"Bilhete_Empresa", Variant("85005")}, {"Bilhete_Modelo", Variant("BPE")}, {"Bilhete_Serie", Variant("1")},
        {"TipoBilhete", Variant("01")}, {"Linha_Codigo", Variant("4000")},
        {"DataHoraSaida", Variant(partida.saida)}, {"DataHoraViagem", Variant(partida.saida)},
        {"Viagem_Id", Variant(partida.viagem)}, {"Origem_Codigo", Variant("0001")},
        {"Destino_Codigo", Variant("0120")}, {"Embarque_Codigo", Variant("0001")},
        {"Desembarque_Codigo", Variant("0120")}, {"Categoria_Codigo", Variant("01")},
        {"TarifaGravar", Variant(Currency::FromPlainString("30.00"))},
        {"TarifaReal", Variant(Currency::FromPlainString("30.00"))},
        {"TarifaPromocional", Variant(Currency::FromPlainString("30.00"))},
        {"Total", Variant(Currency::FromPlainString("30.00"))},
        {"DescontoRecurso", Variant(Currency::FromPlainString("2.00"))},
        {"Passageiro_Nome", Variant("Passageiro de carga")}, {"MotivoViagem", Variant("")}};
    for (int i = 0; i < n; ++i) {
        std::vector<Variant> linha;
        for (const auto& [nome, tipo] : colunas) {
            if (std::string(nome) == "Bilhete_Numero") {
                linha.push_back(Variant(std::to_string(++g_numero)));
                continue;
            }
            if (std::string(nome) == "Poltrona") {
                linha.push_back(Variant(int64_t(i + 1)));
                continue;
            }
            auto it = base.find(nome);
            linha.push_back(it == base.end() ? Variant::Null() : it->second);
        }
        p->AppendRow(linha);
    }
    return platform::rpc::PacketToJson(p);
}

void BM_ConfirmarPassagemFast(benchmark::State& state) {
    const int linhas = int(state.range(0));
    TSessao s;
    s.Usuario_Id = 3002;
    s.Seccionamento_Id = 1;
    s.Seccionamento_Codigo = "0001";
    s.Funcionario_CodigoSAT = "0007";
    const boost::json::value sessao = platform::rpc::TransferToJson(s);
    auto& c = Cliente();
    auto chamar = [&] {
        return c.Call("TSMVendas", "ConfirmarPassagemFast", {Pacote(linhas, g_partidas.NovaPartida()), sessao, 85005, "", 0, 0, false});
    };
    chamar();  // warm-up: modules created, statements prepared
    g_sqlNs = 0;
    g_comandos = 0;
    for (auto _ : state) {
        state.PauseTiming();
        boost::json::array args = {Pacote(linhas, g_partidas.NovaPartida()), sessao, 85005, "", 0, 0, false};
        state.ResumeTiming();
        auto r = c.Call("TSMVendas", "ConfirmarPassagemFast", std::move(args));
        if (!r.Result.as_bool()) state.SkipWithError(std::string(r.Out.at(0).as_string()).c_str());
    }
    Medida& m = g_medidas["ConfirmarPassagemFast/" + std::to_string(linhas)];
    m.sqlNsPorChamada = double(g_sqlNs.load()) / double(state.iterations());
    m.comandosPorChamada = double(g_comandos.load()) / double(state.iterations());
    m.linhas = linhas;
}

BENCHMARK(BM_ConfirmarPassagemFast)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

class Relatorio : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) g_tempos[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

void Limpar() {
    Executar("DELETE I FROM VRK.VendaItemBPe I JOIN DaROD.MSGPA50 P ON P.Id = I.MSGPA50_Id WHERE P.Codigo = '85005'");
    Executar("DELETE C FROM DaROD.MSGPA50Complemento C JOIN DaROD.MSGPA50 P ON P.Id = C.MSGPA50_Id "
             "WHERE P.Codigo = '85005'");
    Executar("DELETE C FROM VRK.MSGPA50Componente C JOIN DaROD.MSGPA50 P ON P.Id = C.MSGPA50_Id "
             "WHERE P.Codigo = '85005'");
    Executar("DELETE FROM DaROD.DescontoItem WHERE Empresa = '85005'");
    Executar("DELETE FROM DaROD.Desconto WHERE Nome = 'Passageiro de carga'");
    Executar("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '85005'");
    Executar("DELETE FROM DaROD.MSGPA50 WHERE Codigo = '85005'");
    g_partidas.Remover();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Limpar();
    Relatorio rel;
    benchmark::RunSpecifiedBenchmarks(&rel);
    Limpar();
    for (const auto& [nome, m] : g_medidas) {
        const std::string bm = "BM_" + nome;
        if (!g_tempos.count(bm) || m.sqlNsPorChamada <= 0) continue;
        const double ms = g_tempos[bm];
        const double sql = m.sqlNsPorChamada / 1e6;
        std::printf("%s: %.2f ms por chamada, %.0f comandos com %.2f ms no banco; chamada / comandos: %.2fx "
                    "(meta: no máximo 2x); %.3f ms e %.1f comandos por bilhete\n",
                    nome.c_str(), ms, m.comandosPorChamada, sql, ms / sql, ms / m.linhas,
                    m.comandosPorChamada / m.linhas);
    }
    return 0;
}
