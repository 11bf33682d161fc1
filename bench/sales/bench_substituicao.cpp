// Ticket substitution benchmark over TCP: ConfirmarSubstituicaoDePassagem_V5 of a
// non-BP-e ticket paid in cash, PIX and by credit card, exchanged for a BP-e ticket of an
// open sale with a fine, an insurance voucher and cashback. An exchange happens once per
// ticket, so every iteration takes its own pair, made here at agency 0001 before the timed
// loop and removed at the end. Every statement the call sends is heard on the session's
// connections; the report gives the call's time against its statements' time (aim: at
// most 2x) and the statements per call. Needs the private MariaDB: eval "$(scripts/db env)"
// first; run by hand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Substituicao.h"
#include "platform/db/Query.h"
#include "platform/rpc/Transfer.h"
#include "support/Bancada.h"

namespace {

// Shared by the benchmark body, which takes its client and counters from it, and by main, which
// hands it the report text and the cleanup.
velumar::bench::Bancada g_bancada("velumar_bench_substituicao");
// Deletes keyed by sale id, queued by Venda as it inserts. The sales carry no marker of their own,
// so this list is how the cleanup finds them.
std::vector<std::string> g_limpeza;
int g_bilhetes = 0;
// Passenger name written on each ticket made here. The cleanup selects by it, so tickets left by
// an interrupted run are found too.
const char* const kNome = "BENCH SUBSTITUICAO";

platform::Connection& Banco() { return velumar::bench::BancoProprio("BenchSubstituicao"); }

// Runs one INSERT and answers its auto-increment id. LastInsertId belongs to the connection, so
// both steps must use the same one with no other insert between them.
int32_t Inserir(const std::string& sql) {
    Banco().ExecSQL(sql);
    return int32_t(Banco().LastInsertId());
}

// A ticket of company 00001 for the demo customer 58001 (who has a CPF and a wallet).
int32_t Bilhete(const std::string& modelo, const std::string& viagem) {
    char numero[32];
    // Five digits of the pid, then five of the counter, keep numbers distinct within a run and
    // unlikely to meet those of another: pid 1234567 and the third ticket give 3456700003.
    std::snprintf(numero, sizeof numero, "%05d%05d", int(::getpid() % 100000), ++g_bilhetes);
    // The model is left-padded with spaces to ten characters, so ECF gets seven in front and
    // BPE0001SP one. Tarifa 100 plus TaxaEmb 10 make the 110 that the old ticket's payments add up
    // to.
    const int32_t p = Inserir(
        "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, "
        "Agencia, Tarifa, TaxaEmb, TipoBilh, SitBilh, NomePass, NumDoc, Viagem, HorPart, Venda) VALUES ('00001', '00001', "
        "LPAD('" + modelo + "', 10, ' '), '    1', '" + std::string(numero) + "', '0001', '0120', '0001', '0120', "
        "'0001', '0001', 100, 10, '01', 'N', '" + kNome + "', '390533447', '" + viagem + "', '10:00:00', CURDATE())");
    Inserir("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, Pessoa_Id, Passageiro_Id) VALUES (" + std::to_string(p) +
            ", 58001, 58001)");
    return p;
}

// Makes a sale holding one ticket: confirmed for the ticket being given up, still open for the one
// replacing it. The VendaItemBPe row is not queued for removal here because the cleanup reaches it
// through the ticket.
int32_t Venda(int32_t passagem, bool confirmada) {
    const int32_t v = Inserir("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, Sistema) VALUES (" +
                              std::string(confirmada ? "1" : "0") + ", 'Venda', 1, 'VRK')");
    Banco().ExecSQL("INSERT INTO VRK.VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" + std::to_string(v) + ", " +
                    std::to_string(passagem) + ")");
    // Queued before the sale's own delete, as the list runs in order and the payments refer to the
    // sale.
    g_limpeza.push_back("DELETE FROM VRK.VendaPagamento WHERE Venda_Id = " + std::to_string(v));
    g_limpeza.push_back("DELETE FROM VRK.Venda WHERE Id = " + std::to_string(v));
    return v;
}

// Builds one exchange: the old ticket with its paid sale, the new ticket with its open sale and
// voucher, and the request joining them. The result is good for a single call.
TVendaSubstituicaoV3 Troca() {
    const int32_t antiga = Bilhete("ECF", "2099-06-01");
    const int32_t vendaAntiga = Venda(antiga, true);
    // Each literal starts with a parenthesis that substr(1) drops, since the VALUES text has
    // already opened one before the sale id: sale 7 with Pix gives (7, 'Pix', 30). The three
    // amounts, 50 + 30 + 30, come to 110.
    for (const char* pagamento : {"('Dinheiro', 50)", "('Pix', 30)", "('Cartão de crédito', 30)"})
        Banco().ExecSQL("INSERT INTO VRK.VendaPagamento (Venda_Id, Tipo, Valor) VALUES (" + std::to_string(vendaAntiga) +
                        ", " + std::string(pagamento).substr(1));
    const int32_t nova = Bilhete("BPE0001SP", "2099-06-03");
    // The certificate holds the new ticket's id, which sets each pair's voucher apart; the shared
    // number BENCH is what the cleanup deletes by.
    Inserir("INSERT INTO VRK.SeguroViagemCertificado (EmpresaCodigo, Numero, Serie, Certificado) VALUES ('00001', "
            "'BENCH', 'B', " + std::to_string(nova) + ")");
    TVendaSubstituicaoV3 v;
    v.Venda_Id = Venda(nova, false);
    v.PassagemVinculo_Principal = antiga;
    v.PassagemVinculo_Vinculada = nova;
    v.eRemarcacao = true;
    v.ValorRemarcacao = platform::Currency::FromDouble(10);
    v.ValorRestituirViaAgencia = platform::Currency::FromDouble(60);
    v.ValorRestituirViaFatura = platform::Currency::FromDouble(20);
    v.ValorSeguroViagem = platform::Currency::FromDouble(5);
    v.VendaPessoa_Id = 58001;
    v.Cashback.Id = 1;
    v.Cashback.Descricao = "Bench";
    v.Cashback.Valor = platform::Currency::FromDouble(2);
    v.Cashback.Percentagem = platform::Currency::FromDouble(2);
    v.SessaoSeccionamento_Id = 1;
    v.SessaoSeccionamento_Codigo = "0001";
    v.SessaoSeccionamento_Nome = "Agencia";
    v.SessaoFuncionario_Id = 3001;
    v.SessaoFuncionario_CodigoSAT = "3001";
    v.SessaoFuncionario_NomeUsual = "Operador";
    v.SessaoUsuario_Id = 3002;
    return v;
}

// The arguments are positional, so their order must follow the remote method's parameters. The ECF
// data, contract and refund account go as default-constructed objects.
boost::json::array Args(const TVendaSubstituicaoV3& v) {
    return boost::json::array{platform::rpc::TransferToJson(v), false, platform::rpc::TransferToJson(TKaDadosECF()),
                              "", "", 0, platform::rpc::TransferToJson(TContrato()),
                              platform::rpc::TransferToJson(TContaReembolso())};
}

// Prepares eleven exchanges, one for the warm-up and ten for the timed loop, each taken from the
// back and then dropped. Raising the iteration count means raising this number too, or back()
// would be called on an empty vector.
void BM_ConfirmarSubstituicaoDePassagem_V5(benchmark::State& state) {
    auto& c = g_bancada.Cliente();
    std::vector<boost::json::array> trocas;
    for (int i = 0; i < 11; ++i) trocas.push_back(Args(Troca()));
    c.Call("TSMVendas", "ConfirmarSubstituicaoDePassagem_V5", trocas.back());  // warm-up
    trocas.pop_back();
    // Placed after the set-up and warm-up so that the figures cover the timed calls alone.
    g_bancada.Zerar();
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.Call("TSMVendas", "ConfirmarSubstituicaoDePassagem_V5", trocas.back()));
        trocas.pop_back();
    }
    // The last argument must match the name Google Benchmark gives the run, which includes the
    // fixed iteration count; change it together with Iterations(10).
    g_bancada.Registrar("ConfirmarSubstituicaoDePassagem_V5", state, 1,
                        "BM_ConfirmarSubstituicaoDePassagem_V5/iterations:10");
}

// The count is fixed because the library would otherwise choose its own and run past the prepared
// exchanges.
BENCHMARK(BM_ConfirmarSubstituicaoDePassagem_V5)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return g_bancada.Rodar(
        argc, argv,
        [](const std::string&, const velumar::bench::Medida& m, double) {
            char linha[80];
            std::snprintf(linha, sizeof linha, "; %.1f comandos por chamada", m.comandosPorChamada);
            return std::string(linha);
        },
        {},
        [] {
            // These texts are subqueries evaluated again by each delete that uses them, so the
            // rows they read must outlast those deletes.
            const std::string minhas = std::string("(SELECT Id FROM DaROD.MSGPA50 WHERE NomePass = '") + kNome + "')";
            // Tickets linked to ours by types 9 and 11 are found through PassagemVinculo, not by
            // passenger name, so the links have to go after the deletes that follow them.
            const std::string vouchers = "(SELECT Passagem_Id_Vinculada FROM VRK.PassagemVinculo WHERE "
                                         "Passagem_Id_Principal IN " + minhas + " AND Tipo IN (9, 11))";
            const std::string devolucoes =
                "(SELECT DevolucaoPassagem_Id FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id IN " + minhas + ")";
            // The order matters: refund payments and refunds go before the refund items that lead
            // to them, and linked tickets before their links. Cashback rows go before wallet
            // items, because the wallet delete spares items that still have one, along with item
            // 58001.
            std::vector<std::string> sql = {
                "DELETE FROM VRK.VendaPagamentoReembolso WHERE DevolucaoPassagem_Id IN " + devolucoes,
                "DELETE d FROM VRK.DevolucaoPassagem d JOIN VRK.DevolucaoPassagemItem i ON i.DevolucaoPassagem_Id = "
                "d.Id WHERE i.MSGPA50_Id IN " + minhas,
                "DELETE FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id IN " + minhas,
                "DELETE FROM VRK.SeguroViagemPassagem WHERE Passagem_Id IN " + vouchers,
                "DELETE FROM VRK.SeguroViagemCertificado WHERE Numero = 'BENCH'",
                "DELETE FROM VRK.VendaItemBPe WHERE MSGPA50_Id IN " + vouchers,
                "DELETE h FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = h.cMod AND "
                "p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id IN " + minhas + " OR p.Id IN " + vouchers,
                "DELETE c FROM DaROD.MSGPA50Complemento c JOIN VRK.PassagemVinculo v ON v.Passagem_Id_Vinculada = "
                "c.MSGPA50_Id WHERE v.Tipo IN (9, 11) AND v.Passagem_Id_Principal IN " + minhas,
                "DELETE p FROM DaROD.MSGPA50 p JOIN VRK.PassagemVinculo v ON v.Passagem_Id_Vinculada = p.Id WHERE "
                "v.Tipo IN (9, 11) AND v.Passagem_Id_Principal IN " + minhas,
                "DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal IN " + minhas,
                "DELETE FROM VRK.TransacaoFidelidadeItens WHERE MSGPA50_Id IN " + minhas,
                "DELETE FROM VRK.CarteiraDigitalItemCashback WHERE Passagem_Id IN " + minhas,
                "DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = 58001 AND Id <> 58001 AND Id NOT IN "
                "(SELECT CarteiraDigitalItem_Id FROM VRK.CarteiraDigitalItemCashback)",
                "DELETE FROM VRK.VendaItemBPe WHERE MSGPA50_Id IN " + minhas,
                "DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN " + minhas};
            // Sales go once their item rows are gone.
            sql.insert(sql.end(), g_limpeza.begin(), g_limpeza.end());
            // The tickets go last, since the earlier deletes look them up by passenger name.
            sql.push_back(std::string("DELETE FROM DaROD.MSGPA50 WHERE NomePass = '") + kNome + "'");
            // Each delete runs on its own, so one that fails does not stop those after it.
            for (const std::string& s : sql) {
                try {
                    Banco().ExecSQL(s);
                } catch (...) {
                }
            }
        });
}
