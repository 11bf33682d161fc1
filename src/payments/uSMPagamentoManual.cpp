// uSMPagamentoManual: cash added to a sale by hand, a payment taken off a sale, and the
// card-programme refund of a sale. See the header.
//
// Each writer locks the sale's row first (TravarVendaPagamento), before any other read,
// so two clients acting on one sale run one after the other and the second's snapshot,
// taken after the wait, sees what the first wrote.
#include <optional>
#include <string>
#include <vector>

#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "payments/uSMPagamento.h"
#include "payments/uSMPagamentoComum.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "sales/uVendasTransacao.h"
#include "host/uDadosReferencia.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"
#include "sales/recording/uLimitePagamento.h"

namespace {

using platform::Currency;

// Changes a sale's money by hand: adds a cash payment, takes a payment off, or writes
// card-programme refunds. The public methods do their reads and writes in one EmTransacao call on
// the write connection, with the sale locked and its ownership checked before the helpers here
// read its rows. Card-programme rows are only ever added: a refund is a new 'Devolução' row, and
// DevolucaoVendaKaCard subtracts the earlier ones to find what is left to give back. Database sums
// pass through MoedaOuZero, because SUM over no rows is NULL and the arithmetic needs a zero.
Currency MoedaOuZero(const platform::Field& f) { return f.IsNull() ? Currency() : f.AsCurrency(); }

// A card-programme row whose time the database sets (the manual changes) or the agency's
// local time (the refunds).
void InserirTransacao(platform::Connection& c, const std::string& Tipo, int32_t Conta_Id, int32_t Venda_Id,
                      Currency Valor, const std::string& Observacao, int32_t Agencia_Hora = 0) {
    platform::Query q(&c);
    // Agencia_Hora decides the shape of the statement: at 0 the DataHoraRegistro column is left
    // out and the database fills it, otherwise the column and its :DataHora placeholder go in
    // together. The two tests here and the one that binds DataHora below must stay alike, or the
    // SQL and its parameters stop matching.
    q.SetSQL(std::string("INSERT INTO VendaTransacaoCartao (Tipo, SeccionamentoCartaoKacard_Id, ALP_Id, Venda_Id, "
                         "Valor, Observacao") +
             (Agencia_Hora ? ", DataHoraRegistro" : "") + ") VALUES (:Tipo, :Conta, NULL, :Venda, :Valor, :Obs" +
             (Agencia_Hora ? ", :DataHora" : "") + ")");
    q.ParamByName("Tipo").SetAsString(Tipo);
    q.ParamByName("Conta").SetAsInteger(Conta_Id);
    q.ParamByName("Venda").SetAsInteger(Venda_Id);
    q.ParamByName("Valor").SetAsCurrency(Valor);
    // The column holds 255 characters; a long reason is cut, not refused.
    if (Observacao.empty()) q.ParamByName("Obs").Clear(platform::FieldType::String);
    else q.ParamByName("Obs").SetAsString(platform::CharSubstr(Observacao, 0, 255));
    if (Agencia_Hora) q.ParamByName("DataHora").SetAsDateTime(dadosreferencia::DataHoraSeccionamento(c, Agencia_Hora));
    q.ExecSQL();
}

// The defaults describe a sale with no 'Venda' rows. Conta 0 is what DevolucaoVendaKaCard tests
// for "no account", and Agencia 0 makes InserirTransacao leave the time to the database. Total
// covers all 'Venda' rows of the sale, also those on accounts other than Conta.
struct TContaVenda {
    int32_t Conta = 0;
    int32_t Agencia = 0;
    Currency Total;
};

// The sale's card-programme "Venda" rows: their total and the account (with its agency)
// of the first of them; Conta 0 without such rows.
TContaVenda ContaDaVenda(platform::Connection& c, int32_t Venda_Id) {
    platform::Query q(&c);
    // The sum sits in its own subselect so that LIMIT 1 does not cut it: rows of 50 and 30 give
    // Total 80 with the account of the lower Id. The LEFT JOIN keeps the row when its account is
    // not in SeccionamentoCartaoKacard; Total and Conta still come back, with Agencia 0.
    q.SetSQL("SELECT (SELECT SUM(Valor) FROM VendaTransacaoCartao WHERE Venda_Id = :Venda AND Tipo = 'Venda') AS Total, "
             "T.SeccionamentoCartaoKacard_Id AS Conta, K.Seccionamento_Id AS Agencia "
             "FROM VendaTransacaoCartao T LEFT JOIN SeccionamentoCartaoKacard K ON K.Id = T.SeccionamentoCartaoKacard_Id "
             "WHERE T.Venda_Id = :Venda AND T.Tipo = 'Venda' ORDER BY T.Id LIMIT 1");
    q.ParamByName("Venda").SetAsInteger(Venda_Id);
    q.Open();
    TContaVenda r;
    if (q.Eof()) return r;
    r.Total = MoedaOuZero(q.FieldByName("Total"));
    r.Conta = q.FieldByName("Conta").IsNull() ? 0 : q.FieldByName("Conta").AsInteger();
    r.Agencia = q.FieldByName("Agencia").IsNull() ? 0 : q.FieldByName("Agencia").AsInteger();
    return r;
}

// Sums the refunds of one sale on one account; refunds made on another account do not count. An
// aggregate without GROUP BY returns one row even when nothing matches, so Fields(0) can be read
// without testing Eof.
Currency JaDevolvido(platform::Connection& c, int32_t Venda_Id, int32_t Conta_Id) {
    platform::Query q(&c);
    q.SetSQL("SELECT SUM(Valor) FROM VendaTransacaoCartao WHERE Venda_Id = :Venda AND SeccionamentoCartaoKacard_Id = "
             ":Conta AND Tipo = 'Devolução'");
    q.ParamByName("Venda").SetAsInteger(Venda_Id);
    q.ParamByName("Conta").SetAsInteger(Conta_Id);
    q.Open();
    return MoedaOuZero(q.Fields(0));
}

// The sale's cash payments; nullopt when it has none.
std::optional<Currency> DinheiroDaVenda(platform::Connection& c, int32_t Venda_Id) {
    platform::Query q(&c);
    // COUNT is read beside SUM because a NULL sum cannot tell "no rows" from "rows without a
    // value". The refund needs that difference: nullopt makes it fall back on the card-programme
    // total, a zero does not.
    q.SetSQL("SELECT COUNT(*) AS Qtd, SUM(Valor) AS Total FROM VendaPagamento WHERE Venda_Id = :Venda AND Tipo = "
             "'Dinheiro'");
    q.ParamByName("Venda").SetAsInteger(Venda_Id);
    q.Open();
    if (q.FieldByName("Qtd").AsInteger() == 0) return std::nullopt;
    return MoedaOuZero(q.FieldByName("Total"));
}

// The earlier ticket's sale when the sale's first BP-e ticket replaced one; 0 otherwise.
int32_t VendaAnterior(platform::Connection& c, int32_t Venda_Id) {
    platform::Query q(&c);
    // Only the item with the lowest Id is examined, so a replaced ticket further down the sale
    // does not count.
    q.SetSQL("SELECT P.Id, P.Modelo FROM VendaItemBPe I JOIN DaROD.MSGPA50 P ON P.Id = I.MSGPA50_Id "
             "WHERE I.Venda_Id = :Venda ORDER BY I.Id LIMIT 1");
    q.ParamByName("Venda").SetAsInteger(Venda_Id);
    q.Open();
    if (q.Eof()) return 0;
    const std::string modelo = platform::Trim(q.FieldByName("Modelo").IsNull() ? "" : q.FieldByName("Modelo").AsString());
    // rfind with position 0 is a prefix test: a model starting with "BPE" passes, one that merely
    // contains it does not. A null model was read as empty text above and so ends here with 0.
    if (modelo.rfind("BPE", 0) != 0) return 0;
    const int32_t passagem = q.FieldByName("Id").AsInteger();
    q.Close();
    // The link is followed from the replacing ticket (Passagem_Id_Vinculada) back to the replaced
    // one (Passagem_Id_Principal), and the database function turns that ticket into its sale. A
    // missing link and a null sale both come back as 0.
    q.SetSQL("SELECT VRK.Func_Venda_Id(Passagem_Id_Principal) FROM PassagemVinculo WHERE Passagem_Id_Vinculada = "
             ":Passagem ORDER BY Id LIMIT 1");
    q.ParamByName("Passagem").SetAsInteger(passagem);
    q.Open();
    return q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
}

}  // namespace

// Passing nullopt leaves the payment without a company; everything else is shared with the
// _Empresa form through PagamentoDinheiro.
bool TSMPagamento::GerarPagamentoDinheiro(int32_t iVenda_Id, int32_t iUsuario_Id, Currency cValor) {
    return PagamentoDinheiro(iVenda_Id, iUsuario_Id, std::nullopt, cValor);
}

bool TSMPagamento::GerarPagamentoDinheiro_Empresa(int32_t iVenda_Id, int32_t iUsuario_Id, int32_t iEmpresa_Id,
                                                  Currency cValor) {
    return PagamentoDinheiro(iVenda_Id, iUsuario_Id, iEmpresa_Id, cValor);
}

// The order inside the transaction matters: lock, ownership and ticket checks, then Limitar, then
// the insert. What the sale still owes is worked out while its row is held, so another writer that
// takes the same lock cannot change it before the payment is stored.
bool TSMPagamento::PagamentoDinheiro(int32_t iVenda_Id, int32_t iUsuario_Id, std::optional<int32_t> iEmpresa_Id,
                                     Currency cValor) {
    try {
        VerificarPrincipalUsuario(iUsuario_Id);
        // Only a negative amount stops here; zero passes this test and goes on to Limitar.
        if (cValor < Currency()) throw platform::Exception(pagamento::kMsgValorNegativo);
        platform::Connection& conexao = *ContextoDe(*this).ConexaoMysqlGravacao();
        vendastransacao::EmTransacao(conexao, "pagamento em dinheiro manual", [&](platform::Connection& c) {
            const TAgenciaVenda agencia = TravarVendaPagamento(c, iVenda_Id);
            VerificarVendaDoPrincipal(c, iVenda_Id);
            ExigirPassagemNaVenda(c, iVenda_Id);
            // The cash handed over pays what the sale still owes; the rest is change.
            const limitepagamento::TParcela parcela = limitepagamento::Limitar(c, iVenda_Id, cValor, true);
            // With 80 still owed and 100 handed over, the row gets 80 as its value and 20 as its
            // change.
            pagamento::InserirVendaPagamento(c, iVenda_Id, "Dinheiro", parcela.Pago, iEmpresa_Id, parcela.Troco);
            // An agency without a card account gives 0 and the cash is recorded with no
            // card-programme row. With an account, the programme receives parcela.Pago, so change
            // is never counted as part of the sale.
            const int32_t conta = pagamento::ContaCartaoAgencia(c, agencia.Id);
            if (conta != 0)
                InserirTransacao(c, "Venda", conta, iVenda_Id, parcela.Pago, "Inclusão manual detalhes da passagem");
            const std::string venda = std::to_string(iVenda_Id);
            const std::string valor = pagamento::Dinheiro(parcela.Pago);
            const std::string troco = parcela.Troco > Currency()
                                          ? "\r\nTroco................: " + pagamento::Dinheiro(parcela.Troco)
                                          : std::string();
            ContextoDe(*this).LogBanco("Velumar", "Inclusão manual de forma de pagamento",
                                      "Inclusão de pagamento: \r\nNúmero da Venda......: " + venda +
                                          "\r\nTipo de pagamento....: Dinheiro \r\nValor do pagamento...: " + valor +
                                          troco,
                                      "", 0, iUsuario_Id);
            std::vector<std::string> linhas{"Inclusão manual de forma de pagamento", "",
                                            "Venda N°.............: " + venda, "Tipo de pagamento....: Dinheiro",
                                            "Valor do pagamento...: " + valor};
            if (parcela.Troco > Currency()) linhas.push_back("Troco................: " + pagamento::Dinheiro(parcela.Troco));
            linhas.push_back(pagamento::LinhaUsuario(iUsuario_Id));
            pagamento::EnviarAvisoFinanceiro("Inclusão Pagto Venda N° ( " + venda + ")", linhas);
        });
        return true;
    } catch (const std::exception& e) {
        // Nothing is returned after this call, so the method relies on RelancarComContexto always
        // throwing.
        vendastransacao::RelancarComContexto(e, "Erro ao gerar pahamento em dinheiro: ");
    }
}

// Works in a fixed order: lock the sale, read the payment, write the card-programme refund, copy
// the payment to VendaPagamentoExcluida, delete it. The type is read into a variable at the start
// because the log and the notice need it after the row is gone.
bool TSMPagamento::ExcluirVendaPagamento(const TVendaPagamentoExcluida& p) {
    try {
        VerificarPrincipalUsuario(p.Usuario_Id);
        platform::Connection& conexao = *ContextoDe(*this).ConexaoMysqlGravacao();
        vendastransacao::EmTransacao(conexao, "exclusão de forma de pagamento", [&](platform::Connection& c) {
            TravarVendaPagamento(c, p.Venda_Id);
            VerificarVendaDoPrincipal(c, p.Venda_Id);
            const std::string venda = std::to_string(p.Venda_Id);
            std::string tipo;
            {
                // Read for update: a second client removing the same payment waits here and
                // then finds it gone.
                platform::escritas::Verificado(platform::rpc::rule::State);
                platform::Query q(&c);
                // Id, sale and value must all match. A request that says 50 for a payment stored
                // as 60 gets the not-found error and removes nothing, and the sale condition ties
                // the payment to the sale that was locked and checked above.
                q.SetSQL("SELECT Tipo FROM VendaPagamento WHERE Id = :Id AND Venda_Id = :Venda AND Valor = :Valor "
                         "FOR UPDATE");
                q.ParamByName("Id").SetAsInteger(p.VendaPagamento_Id);
                q.ParamByName("Venda").SetAsInteger(p.Venda_Id);
                q.ParamByName("Valor").SetAsCurrency(p.Valor);
                q.Open();
                if (q.Eof())
                    throw platform::Exception("Não foi possível encontrar a forma de pagamento da venda " + venda);
                tipo = q.FieldByName("Tipo").IsNull() ? std::string() : q.FieldByName("Tipo").AsString();
            }
            {
                platform::Query q(&c);
                // The refund goes to the account of the sale's first card-programme row, whatever
                // that row's Tipo or value. A sale with no such row skips the refund and only
                // loses the payment.
                q.SetSQL("SELECT SeccionamentoCartaoKacard_Id FROM VendaTransacaoCartao WHERE Venda_Id = :Venda "
                         "ORDER BY Id LIMIT 1");
                q.ParamByName("Venda").SetAsInteger(p.Venda_Id);
                q.Open();
                if (!q.Eof())
                    InserirTransacao(c, "Devolução", q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger(), p.Venda_Id,
                                     p.Valor, "Exclusão manual detalhes da passagem: " + p.Motivo);
            }
            {
                platform::Query q(&c);
                q.SetSQL("INSERT INTO VendaPagamentoExcluida (VendaPagamento_Id, Venda_Id, Usuario_Id, Motivo, Valor) "
                         "VALUES (:Pagamento, :Venda, :Usuario, :Motivo, :Valor)");
                q.ParamByName("Pagamento").SetAsInteger(p.VendaPagamento_Id);
                q.ParamByName("Venda").SetAsInteger(p.Venda_Id);
                q.ParamByName("Usuario").SetAsInteger(p.Usuario_Id);
                q.ParamByName("Motivo").SetAsString(p.Motivo);
                q.ParamByName("Valor").SetAsCurrency(p.Valor);
                q.ExecSQL();
                // The Id alone is enough here: the read above matched the sale and the value and
                // still holds the row locked.
                q.SetSQL("DELETE FROM VendaPagamento WHERE Id = :Id");
                q.ParamByName("Id").SetAsInteger(p.VendaPagamento_Id);
                q.ExecSQL();
            }
            const std::string pagamentoId = std::to_string(p.VendaPagamento_Id);
            const std::string valor = pagamento::Dinheiro(p.Valor);
            ContextoDe(*this).LogBanco("Velumar", "Exclusão manual da forma de pagamento",
                                      "Exclusão de pagamento: \r\nNúmero da Venda......: " + venda +
                                          "\r\nVenda Pagamento Id...: " + pagamentoId + "\r\nTipo de pagamento....: " +
                                          tipo + "\r\nValor do pagamento...: " + valor,
                                      "", 0, p.Usuario_Id);
            pagamento::EnviarAvisoFinanceiro(
                "Exclusão Pagto venda N° ( " + venda + ")",
                {"Exclusão manual de forma de pagamento", "", "Venda N°.............: " + venda,
                 "Venda pagamento Id...: " + pagamentoId, "Tipo de pagamento....: " + tipo,
                 "Valor do pagamento...: " + valor, "Motivo da exclusão...: " + p.Motivo,
                 pagamento::LinhaUsuario(p.Usuario_Id)});
        });
        return true;
    } catch (const std::exception& e) {
        vendastransacao::RelancarComContexto(e, "Erro ao excluir formas de pagamento: ");
    }
}

// The Currency argument is unnamed and unused: the amount is worked out from the stored rows. The
// sale itself is refunded first; then, if its first ticket replaced another, the sale of that
// earlier ticket is refunded too, provided it had cash.
bool TSMPagamento::DevolucaoVendaKaCard(int32_t iVenda_Id, Currency) {
    try {
        platform::Connection& conexao = *ContextoDe(*this).ConexaoMysqlGravacao();
        vendastransacao::EmTransacao(conexao, "devolução do cartão da venda", [&](platform::Connection& c) {
            // Locked before any other read (which would fix the transaction's snapshot
            // before the wait): a second refund of the sale sees this one's row.
            TravarVendaPagamento(c, iVenda_Id);
            VerificarVendaDoPrincipal(c, iVenda_Id);
            const TContaVenda conta = ContaDaVenda(c, iVenda_Id);
            // This return leaves only the lambda: a sale without a card account writes nothing and
            // the method still answers true.
            if (conta.Conta == 0) return;
            const Currency devolvido = JaDevolvido(c, iVenda_Id, conta.Conta);
            const std::optional<Currency> dinheiro = DinheiroDaVenda(c, iVenda_Id);
            // The base is the sale's cash when it has cash payments, otherwise its card-programme
            // total. Cash of 100 with 30 already refunded writes 70; no cash and 'Venda' rows of
            // 80 with nothing refunded writes 80.
            InserirTransacao(c, "Devolução", conta.Conta, iVenda_Id, (dinheiro ? *dinheiro : conta.Total) - devolvido,
                             "", conta.Agencia);

            const int32_t anterior = VendaAnterior(c, iVenda_Id);
            if (anterior == 0) return;
            const std::optional<Currency> dinheiroAnterior = DinheiroDaVenda(c, anterior);
            if (!dinheiroAnterior || *dinheiroAnterior <= Currency()) return;
            TContaVenda contaAnterior = ContaDaVenda(c, anterior);
            // An earlier sale that took cash but has no account of its own is refunded on the
            // current sale's account, and with that account's agency for the time.
            if (contaAnterior.Conta == 0) contaAnterior = conta;
            platform::Query q(&c);
            // One refund equal to the earlier sale's whole cash means it was already given back,
            // and the step stops. Smaller refunds do not stop it but are deducted below: cash of
            // 100 with 40 refunded writes 60.
            q.SetSQL("SELECT 1 FROM VendaTransacaoCartao WHERE Venda_Id = :Venda AND SeccionamentoCartaoKacard_Id = "
                     ":Conta AND Tipo = 'Devolução' AND Valor = :Valor LIMIT 1");
            q.ParamByName("Venda").SetAsInteger(anterior);
            q.ParamByName("Conta").SetAsInteger(contaAnterior.Conta);
            q.ParamByName("Valor").SetAsCurrency(*dinheiroAnterior);
            q.Open();
            if (!q.Eof()) return;
            InserirTransacao(c, "Devolução", contaAnterior.Conta, anterior,
                             *dinheiroAnterior - JaDevolvido(c, anterior, contaAnterior.Conta), "",
                             contaAnterior.Agencia);
        });
        return true;
    } catch (const std::exception& e) {
        vendastransacao::RelancarComContexto(e, "Erro ao gerar devolução zemlor: ");
    }
}
