// The refund check against the size of the ticket table: VerificarPassagemV1 of one ticket
// over TCP, measured with the ticket table at about 1 000 rows and again at about 100 000,
// the extra rows tickets of their own on other departures (company 84996, line 4000 from
// 2041 on, seats 1..40). For each size it prints the time per call, the statements the
// database received for it and those it ran inside routines and triggers
// (ContagemBanco.h), and then the ratio of the times: a check that reads by index costs
// the same at both sizes (aim: the same statements, a time ratio near 1). A statement
// count that differs between the sizes is marked and the program exits non-zero; time is
// only reported. Every row it wrote is removed at the end.
// Needs the private MariaDB: eval "$(scripts/db env)" first; run by hand.
// VELUMAR_BENCH_CHAMADAS: calls measured per size (100); VELUMAR_BENCH_BILHETES: "1000,100000".
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/uTipo_Sessao.h"
#include "platform/db/Query.h"
#include "platform/rpc/Transfer.h"
#include "support/ClienteMedido.h"
#include "support/ContagemBanco.h"

namespace {

using velumar::bench::Clock;
constexpr const char* kEnchimento = "84996";

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchDevolucaoCrescimento"); }

int64_t Inteiro(const std::string& sql) {
    platform::Query q(&Banco());
    q.Open(sql);
    return q.Fields(0).AsLargeInt();
}

int32_t Inserir(const std::string& sql) {
    Banco().ExecSQL(sql);
    return int32_t(Banco().LastInsertId());
}

// Tickets of their own until the table holds `total` rows: on departures of line 4000 from
// 2041 on, 40 seats each, numbered on from those already there.
void Encher(int64_t total) {
    const int64_t falta = total - Inteiro("SELECT COUNT(*) FROM DaROD.MSGPA50");
    if (falta <= 0) return;
    const int64_t ja = Inteiro(std::string("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Codigo = '") + kEnchimento + "'");
    for (int64_t feito = 0; feito < falta;) {
        const int64_t lote = std::min<int64_t>(20000, falta - feito);
        const std::string de = std::to_string(ja + feito + 1), ate = std::to_string(ja + feito + lote);
        Banco().ExecSQL(
            std::string("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Linha, Sentido, "
                        "Saida, HorInic, Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Tarifa, "
                        "TipoBilh, SitBilh, NomePass, Venda) SELECT '") +
            kEnchimento + "', '00001', '     BPE84', '    1', LPAD(seq, 10, '0'), '4000', '4000', '1', "
            "DATE_ADD('2041-01-01', INTERVAL seq DIV 40 DAY), '20:00:00', DATE_ADD('2041-01-01', INTERVAL seq DIV 40 DAY), "
            "'20:00:00', LPAD(1 + seq MOD 40, 2, '0'), '0001', '0120', '0001', '0120', '0001', 100, '01', 'N', "
            "'ENCHIMENTO', CURDATE() FROM seq_" + de + "_to_" + ate);
        feito += lote;
    }
}

struct Venda {
    std::vector<std::string> limpeza;
    std::string bilhete;
};

// A confirmed one-ticket sale at agency 0001 (a BP-e of 100,00 paid in cash) and its
// ticket's number, the `n`th of this run.
Venda UmaVenda(int n) {
    Venda r;
    const int32_t venda =
        Inserir("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, Sistema) VALUES (1, 'Venda', 1, 'VRK')");
    const std::string v = std::to_string(venda);
    const int32_t trecho = Inserir("INSERT INTO VRK.VendaTrecho (Venda_Id) VALUES (" + v + ")");
    char bilhete[16];
    std::snprintf(bilhete, sizeof bilhete, "9%07d%02d", int(::getpid() % 10000000), n % 100);
    r.bilhete = bilhete;
    const int32_t p = Inserir(
        "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, "
        "Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, TipoBilh, SitBilh, NomePass, Venda) VALUES ('00001', '00001', "
        "'       BPE', '    1', '" + r.bilhete +
        "', '0001', '0120', '0001', '0120', '0001', 100, 0, 0, 0, 0, '01', 'N', 'BENCH', CURDATE())");
    const std::string ps = std::to_string(p);
    Banco().ExecSQL("INSERT INTO VRK.VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" + v + ", " + ps + ")");
    Banco().ExecSQL("INSERT INTO VRK.VendaTrechoItem (VendaTrecho_Id, MSGPA50_Id) VALUES (" + std::to_string(trecho) +
                    ", " + ps + ")");
    Banco().ExecSQL("INSERT INTO VRK.VendaPagamento (Venda_Id, Tipo, Valor) VALUES (" + v + ", 'Dinheiro', 100)");
    r.limpeza = {"DELETE FROM VRK.VendaTrechoItem WHERE VendaTrecho_Id = " + std::to_string(trecho),
                 "DELETE FROM VRK.VendaItemBPe WHERE Venda_Id = " + v,
                 "DELETE FROM VRK.VendaPagamento WHERE Venda_Id = " + v,
                 "DELETE FROM VRK.VendaTrecho WHERE Venda_Id = " + v,
                 "DELETE FROM DaROD.MSGPA50 WHERE Id = " + ps,
                 "DELETE FROM VRK.Venda WHERE Id = " + v};
    return r;
}

struct Medida {
    int64_t bilhetes = 0;
    double ms = 0, comandos = 0, rotinas = 0, sqlMs = 0, cpuMs = 0;
};

}  // namespace

int main() {
    const int chamadas = std::stoi(velumar::bench::Env("VELUMAR_BENCH_CHAMADAS", "100"));
    std::vector<int64_t> tamanhos;
    {
        std::istringstream in(velumar::bench::Env("VELUMAR_BENCH_BILHETES", "1000,100000"));
        std::string n;
        while (std::getline(in, n, ',')) tamanhos.push_back(std::stoll(n));
    }
    Banco().ExecSQL(std::string("DELETE FROM DaROD.MSGPA50 WHERE Codigo = '") + kEnchimento + "'");
    auto srv = velumar::bench::IniciarServidor("velumar_bench_devolucao_crescimento", [](TVelumarServidor&) {});
    std::atomic<int64_t> sqlNs{0}, comandos{0};
    velumar::test::RpcClient c;
    velumar::bench::AbrirClienteMedido(*srv, c, sqlNs, comandos);
    TSessao s;
    s.Usuario_Id = 3002;
    s.Seccionamento_Id = 1;
    s.Seccionamento_Codigo = "0001";
    s.Terminal_Id = 1;
    s.Funcionario_CodigoSAT = "3001";
    std::vector<Medida> medidas;
    std::vector<std::string> limpeza;
    for (int64_t tamanho : tamanhos) {
        Encher(tamanho);
        // The ticket checked is the newest, as a ticket being refunded usually is: a read
        // that scans in the table's order reaches it only after every other row.
        const Venda venda = UmaVenda(int(medidas.size()));
        limpeza.insert(limpeza.end(), venda.limpeza.begin(), venda.limpeza.end());
        const boost::json::array args{"00001", "BPE", "1", venda.bilhete, false, true, 0, 0, 0,
                                      platform::rpc::TransferToJson(s), nullptr, false};
        Banco().ExecSQL("ANALYZE TABLE DaROD.MSGPA50");
        Medida m;
        m.bilhetes = Inteiro("SELECT COUNT(*) FROM DaROD.MSGPA50");
        // The warm-up at this size; the first answer is shown, to see the check answers the ticket.
        const auto primeira = c.Call("TSMDevolucao", "VerificarPassagemV1", args);
        if (medidas.empty())
            std::fprintf(stderr, "resposta: %.300s\n", boost::json::serialize(primeira.Out).c_str());
        const int64_t ns0 = sqlNs;
        const velumar::bench::ContagemBanco b0 = velumar::bench::LerContagemBanco();
        const double cpu0 = velumar::bench::CpuDoBanco();
        const auto inicio = Clock::now();
        for (int i = 0; i < chamadas; ++i) c.Call("TSMDevolucao", "VerificarPassagemV1", args);
        m.ms = std::chrono::duration<double, std::milli>(Clock::now() - inicio).count() / chamadas;
        const velumar::bench::ContagemBanco b = velumar::bench::Entre(b0, velumar::bench::LerContagemBanco());
        m.comandos = double(b.recebidos) / chamadas;
        m.rotinas = double(b.rotinas) / chamadas;
        m.sqlMs = double(sqlNs - ns0) / 1e6 / chamadas;
        m.cpuMs = (velumar::bench::CpuDoBanco() - cpu0) * 1000.0 / chamadas;
        medidas.push_back(m);
    }
    bool iguais = true;
    std::printf("%10s %10s %12s %13s %10s %10s\n", "bilhetes", "ms/chamada", "ms comandos", "cpu ms banco", "comandos",
                "em rotinas");
    for (const Medida& m : medidas) {
        std::printf("%10lld %10.2f %12.2f %13.2f %10.1f %10.1f\n", (long long)m.bilhetes, m.ms, m.sqlMs, m.cpuMs,
                    m.comandos, m.rotinas);
        iguais = iguais && std::lround(m.comandos) == std::lround(medidas.front().comandos) &&
                 std::lround(m.rotinas) == std::lround(medidas.front().rotinas);
    }
    if (medidas.size() > 1)
        std::printf("VerificarPassagemV1: %lld bilhetes / %lld bilhetes: tempo %.2fx, cpu do banco %.2fx (meta: perto de "
                    "1x), comandos %s\n",
                    (long long)medidas.back().bilhetes, (long long)medidas.front().bilhetes,
                    medidas.back().ms / medidas.front().ms, medidas.back().cpuMs / medidas.front().cpuMs,
                    iguais ? "iguais" : "DIFERENTES");
    std::fflush(stdout);
    c.Close();
    srv.reset();
    for (const std::string& sql : limpeza) Banco().ExecSQL(sql);
    Banco().ExecSQL(std::string("DELETE FROM DaROD.MSGPA50 WHERE Codigo = '") + kEnchimento + "'");
    return iguais ? 0 : 1;
}
