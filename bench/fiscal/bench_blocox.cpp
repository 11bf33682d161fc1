// Bloco X transmission benchmark over TCP: GerarEEnviarAoFiscoReducaoZ_BlocoXLocal against
// a fake tax service on 127.0.0.1 that answers at once with a receipt, for pending days of
// 0, 10, 100 and 1 000 coupons and for a month of 30 days of 100 coupons each. The day
// without coupons gives the fixed cost (certificate, signature, archive, exchange), printed
// apart; the cost per coupon (item fetch, file, signature) is the difference to it per
// coupon against a bare fetch of the same item rows (aim: at most 3x). A printer of the
// benchmark's own with its coupons, days and pending rows, removed at the end; the service
// address and password settings are put back.
// Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/BuscaCrua.h"
#include "base/KaUtils.h"
#include "fiscal/CertificadoBlocoXTeste.h"
#include "pafecf/uPAFECFComum.h"
#include "platform/db/Query.h"
#include "support/Bancada.h"
#include "support/FakeHttpServer.h"
#include "support/ParametrosDaCorrida.h"

namespace {

velumar::bench::Bancada g_bancada("velumar_bench_blocox");
std::map<int64_t, double> g_msPorDia;  // coupons of the day -> ms per call
double g_cruNsPorLinha = 0;
constexpr int32_t kECF = 71902;
const char* const kSerial = "BENCH71902";

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchBlocoX"); }

// The benchmark's rows, also those a broken run left behind.
void RemoverLinhas() {
    const std::string ecf = std::to_string(kECF);
    for (const std::string& sql : {"DELETE FROM VRK.BlocoX WHERE ECFItem_Id = " + ecf,
                                   "DELETE FROM VRK.ECFItemReducaoZ WHERE ECFItem_Id = " + ecf,
                                   "DELETE FROM VRK.VendaItemECF WHERE ECFItem_Id = " + ecf,
                                   std::string("DELETE FROM VRK.Venda WHERE Id BETWEEN 7190000 AND 7209999"),
                                   std::string("DELETE FROM DaROD.MSGPA50 WHERE Id BETWEEN 7190000 AND 7209999"),
                                   "DELETE FROM VRK.ECFItem WHERE Id = " + ecf}) {
        try {
            Banco().ExecSQL(sql);
        } catch (...) {
        }
    }
}

velumar::test::FakeHttpServer& Servico() {
    static velumar::test::FakeHttpServer s;
    return s;
}

velumar::bench::ParametrosDaCorrida& Parametros() {
    static velumar::bench::ParametrosDaCorrida p(Banco);
    return p;
}

void DefinirParametro(const std::string& nome, const std::string& valor) { Parametros().Definir(nome, valor); }

// The printer, the certificate and the settings, once.
void Preparar() {
    static bool feito = false;
    if (feito) return;
    feito = true;
    g_bancada.Servidor();  // sets the instance folder
    static const CertificadoTeste cert("bench_blocox", "senha-bench-71", 86400);
    std::filesystem::copy_file(cert.pfx, ExeFolder() + "ostrevan.pfx",
                               std::filesystem::copy_options::overwrite_existing);
    Servico().OnAnyOther([](const velumar::test::FakeRequest&) {
        velumar::test::FakeResponse r;
        r.ContentType = "application/soap+xml; charset=utf-8";
        r.Body = "<soap:Envelope><soap:Body><TransmitirArquivoResponse><TransmitirArquivoResult>&lt;Resposta&gt;"
                 "&lt;Recibo&gt;BENCH&lt;/Recibo&gt;&lt;/Resposta&gt;</TransmitirArquivoResult>"
                 "</TransmitirArquivoResponse></soap:Body></soap:Envelope>";
        return r;
    });
    DefinirParametro("BlocoXURLProducao", Servico().Url("/bench"));
    DefinirParametro("BlocoXURLHomologacao", Servico().Url("/bench"));
    DefinirParametro("SenhaCertificadoOstrevan", cert.senha);
    Banco().ExecSQL("INSERT IGNORE INTO VRK.ECFItem (Id, ECF_Id, Pessoa_Id, Serial, PDV, Sequencial, Serie, "
                    "NumeroBilhete, ModeloECF, MarcaECF, TipoECF, NumeroOrdemUsuarioECF, VersaoSB) VALUES (" +
                    std::to_string(kECF) + ", 71001, 71001, '" + kSerial +
                    "', 72, 9, '79', 0, 'DM-7100', 'Demo', 'ECF-IF', 9, '01.00.01')");
}

// `n` coupons of the printer on 2027-<mes>-<dia>, boarded in RS and SC by turns; ids from
// `base`.
std::string Dia(int mes, int dia) {
    char b[16];
    std::snprintf(b, sizeof b, "2027-%02d-%02d", mes, dia);
    return b;
}
void NovosCupons(int mes, int dia, int n, int32_t base) {
    if (n == 0) return;
    const std::string d = Dia(mes, dia), ini = std::to_string(base), fim = std::to_string(n);
    const std::string serie = "WITH RECURSIVE N (I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < " + fim + ") ";
    Banco().ExecSQL("INSERT INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, SitBilh, CodEmb, Desemb, "
                    "CodAgExt, Tarifa, TaxaEmb, Seguro, Pedagio, Balsa, NomePass) " + serie + "SELECT " + ini +
                    " + I, '07101', '07101', '  ECF71029', '   79', LPAD(" + ini +
                    " + I, 10, '0'), 'N', IF(I % 2 = 0, '7102', '7101'), '7101', '7101', 50, 5, 1.5, 2, 0, "
                    "'Passageiro B' FROM N");
    Banco().ExecSQL("INSERT INTO VRK.Venda (Id, Confirmada, Seccionamento_Id, DataRegistro) " + serie + "SELECT " +
                    ini + " + I, 1, 71001, '" + d + "' FROM N");
    Banco().ExecSQL("INSERT INTO VRK.VendaItemECF (Venda_Id, MSGPA50_Id, ECFItem_Id, NumeroECF, COO, CCF, "
                    "DataImpressao, Aliquota) " + serie + "SELECT " + ini + " + I, " + ini + " + I, " +
                    std::to_string(kECF) + ", '" + kSerial + "', I, I, '" + d + "', 12 FROM N");
}

// A pending row of that day; its id.
int32_t NovaPendencia(int mes, int dia) {
    static int crz = 0;
    ++crz;
    const std::string d = Dia(mes, dia);
    Banco().ExecSQL("INSERT INTO VRK.ECFItemReducaoZ (ECFItem_Id, DataEmissao, HoraEmissao, CRZ, COO, CRO, "
                    "DataMovimento, VendaBrutaDiaria, TotalizadorParcial) VALUES (" + std::to_string(kECF) + ", '" +
                    d + "', '23:50:00', '" + std::to_string(crz) + "', '1', '1', '" + d + "', 100, 100)");
    const auto z = Banco().LastInsertId();
    Banco().ExecSQL("INSERT INTO VRK.BlocoX (ECFItem_Id, ECFItemReducaoZ_Id, PAFECF_Versao, "
                    "PAFECF_NumeroCredenciamento, PAFECF_NomeComercial, PAFECF_NomeEmpresaDesenvolvedor, "
                    "PAFECF_CNPJDesenvolvedor) VALUES (" + std::to_string(kECF) + ", " + std::to_string(z) +
                    ", '3.1', '9990000000001', 'VRK', 'Desenvolvedor', '00999000000191')");
    return int32_t(Banco().LastInsertId());
}

// Day `state.range(0)` of January 2027 holds that many coupons.
const int kDias[] = {0, 10, 100, 1000};

void BM_TransmitirDia(benchmark::State& state) {
    Preparar();
    const int n = kDias[state.range(0)];
    const int dia = int(state.range(0)) + 1;
    NovosCupons(1, dia, n, 7190000 + int32_t(state.range(0)) * 2000);
    auto& c = g_bancada.Cliente();
    c.Call("TSMPAFECF", "GerarEEnviarAoFiscoReducaoZ_BlocoXLocal", {kSerial, 72, NovaPendencia(1, dia)});  // warm-up
    g_bancada.Zerar();
    int64_t ns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int32_t id = NovaPendencia(1, dia);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(c.Call("TSMPAFECF", "GerarEEnviarAoFiscoReducaoZ_BlocoXLocal", {kSerial, 72, id}));
        ns += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    }
    g_msPorDia[n] = double(ns) / double(state.iterations()) / 1e6;
    g_bancada.Registrar("Dia de " + std::to_string(n) + " cupons", state, 1,
                        "BM_TransmitirDia/" + std::to_string(state.range(0)) + "/iterations:10");
}

// The item rows of the 1 000-coupon day fetched bare, every value read once.
void BM_ItensCru(benchmark::State& state) {
    Preparar();
    platform::Query q(&Banco());
    q.SetSQL(pafecf::SqlItensBlocoX());
    q.ParamByName("ECFItem_Id").SetAsInteger(kECF);
    q.ParamByName("Data").SetAsDate(platform::EncodeDate(2027, 1, 4));
    g_cruNsPorLinha = velumar::bench::BuscaCrua(state, q).nsPorLinha;
}

// A month: 30 pending days of 100 coupons each, sent one after the other.
void BM_TransmitirMes(benchmark::State& state) {
    Preparar();
    static bool cupons = false;
    if (!cupons) {
        for (int d = 1; d <= 30; ++d) NovosCupons(3, d, 100, 7198000 + d * 100);
        cupons = true;
    }
    auto& c = g_bancada.Cliente();
    g_bancada.Zerar();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<int32_t> ids;
        for (int d = 1; d <= 30; ++d) ids.push_back(NovaPendencia(3, d));
        state.ResumeTiming();
        for (int32_t id : ids)
            benchmark::DoNotOptimize(c.Call("TSMPAFECF", "GerarEEnviarAoFiscoReducaoZ_BlocoXLocal", {kSerial, 72, id}));
    }
    g_bancada.Registrar("Mes de 30 dias de 100 cupons", state, 30, "BM_TransmitirMes/iterations:2");
}

BENCHMARK(BM_TransmitirDia)->DenseRange(0, 3)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItensCru)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransmitirMes)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(
        argc, argv,
        [](const std::string& nome, const velumar::bench::Medida&, double) {
            char linha[300] = "";
            const auto fixo = g_msPorDia.find(0);
            for (const auto& [n, ms] : g_msPorDia) {
                if (n == 0 || fixo == g_msPorDia.end() || nome != "Dia de " + std::to_string(n) + " cupons" ||
                    g_cruNsPorLinha <= 0)
                    continue;
                const double porCupomNs = (ms - fixo->second) * 1e6 / double(n);
                std::snprintf(linha, sizeof linha,
                              "; custo fixo (certificado, assinatura, arquivo, troca) %.2f ms; por cupom %.2f us "
                              "contra %.2f us na busca crua: %.2fx (meta: no máximo 3x)",
                              fixo->second, porCupomNs / 1e3, g_cruNsPorLinha / 1e3, porCupomNs / g_cruNsPorLinha);
            }
            return std::string(linha);
        },
        RemoverLinhas,
        [] {
            RemoverLinhas();
            try {
                Parametros().Restaurar();
            } catch (...) {
            }
        });
}
