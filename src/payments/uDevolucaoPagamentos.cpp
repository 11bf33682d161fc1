// uDevolucaoPagamentos: the spread of refunds over payments and their numbering. See the
// header.
#include "payments/uDevolucaoPagamentos.h"

#include <algorithm>

#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "payments/uSMPagamento.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace devolucao {

using platform::Currency;

// Shares a ticket's refund out over its sale's payments, then confirms and numbers the refund.
// Ratear loads what each payment still holds and writes one refund-payment row per share taken,
// using the three kind tests or, in the other mode, one common pool. Numerar takes its number from
// ProximoNumero and stores it with the totals, so the row lock and the update have to sit in the
// same transaction of the caller. RecusarDuplicada and TextoHistorico stand apart from that path:
// one turns a found row into a refusal, the other builds a history text.
bool TipoAgencia(const std::string& Tipo) {
    for (const char* k : {"Dinheiro", "Pix", "Cartão de débito", "Carteira digital"})
        if (platform::SameText(Tipo, k)) return true;
    return false;
}
bool TipoFatura(const std::string& Tipo) { return platform::SameText(Tipo, "Cartão de crédito"); }
bool TipoCashback(const std::string& Tipo) { return platform::SameText(Tipo, "Cashback"); }

void Ratear(platform::Connection& c, const TRateio& r) {
    // The order of this list decides which payments are drawn on first, since the loop below
    // empties them one after the other.
    const std::vector<TPagamentoDisponivel> pagamentos = PagamentosDisponiveis(c, r.Passagem_Id);
    // This parameter picks the mode. Without "Solicitação", agency and invoice money go back to
    // payments of their own kind; with it, both form one pool that any kind of payment can supply.
    const bool solicitacao = ParametroGlobal().AsString("TipoSituacaoDevolucaoDinheiro") == "Solicitação";
    // The account flag is looked up only when the caller gave a Conta and the pool mode is on, so
    // a Conta passed in the other mode is left untouched.
    const bool comConta = r.Conta && solicitacao && ParametroGlobal().AsBoolean("HabilitaDevolucaoContaReembolso");
    // These are the amounts still to place, counted down as rows are written. With Agencia 30.00
    // and Fatura 20.00 the pool geral starts at 50.00; the pool mode draws on geral and leaves
    // agencia and fatura as they are.
    Currency agencia = r.Agencia, fatura = r.Fatura, cashback = r.Cashback, geral = r.Agencia + r.Fatura;

    platform::Query q(&c);
    // The text is set once and run again for each share with new parameter values. Only the first
    // form has an item parameter, so the binding further down must test Item_Id in the same way.
    q.SetSQL(r.Item_Id
                 ? "INSERT INTO VendaPagamentoReembolso (VendaPagamento_Id, Valor, ValorPontos, Obs, "
                   "DevolucaoPassagem_Id, DevolucaoPassagemItem_Id, Sistema) VALUES (:VendaPagamento_Id, :Valor, 0, "
                   ":Obs, :DevolucaoPassagem_Id, :DevolucaoPassagemItem_Id, \"Velumar PDV\") "
                 : "INSERT INTO VendaPagamentoReembolso (VendaPagamento_Id, Valor, ValorPontos, Obs, "
                   "DevolucaoPassagem_Id, Sistema) VALUES (:VendaPagamento_Id, :Valor, 0, :Obs, "
                   ":DevolucaoPassagem_Id, \"Velumar PDV\") ");
    // Takes up to the payment's available amount from a remaining amount; true when a
    // row was written.
    auto parte = [&](const TPagamentoDisponivel& p, Currency& resta) {
        // With 50.00 left and payments holding 30.00 and 40.00, the first call writes 30.00 and
        // the second 20.00, which brings the remainder to zero.
        const Currency valor = std::min(resta, p.Disponivel);
        // An exhausted payment or a finished amount writes no row, and the false result also keeps
        // the account step from running.
        if (valor <= Currency()) return false;
        q.ParamByName("VendaPagamento_Id").SetAsInteger(p.VendaPagamento_Id);
        q.ParamByName("Valor").SetAsCurrency(valor);
        q.ParamByName("Obs").SetAsString("Devolução Velumar PDV");
        q.ParamByName("DevolucaoPassagem_Id").SetAsInteger(r.Devolucao_Id);
        // The parameter exists only in the INSERT chosen for a nonzero item; binding it for item 0
        // would address a name the text does not have.
        if (r.Item_Id) q.ParamByName("DevolucaoPassagemItem_Id").SetAsInteger(r.Item_Id);
        q.ExecSQL();
        // resta refers to the caller's counter, so the next payment sees only what is still
        // missing.
        resta -= valor;
        return true;
    };
    for (const TPagamentoDisponivel& p : pagamentos) {
        if (!solicitacao) {
            // A payment whose kind matches none of the three tests gets no row in this mode.
            if (agencia > Currency() && TipoAgencia(p.Tipo)) parte(p, agencia);
            if (fatura > Currency() && TipoFatura(p.Tipo)) parte(p, fatura);
        } else if (geral > Currency()) {
            // parte has to come first in the condition: it writes the row that the account is then
            // linked to, and tells whether there is one.
            if (parte(p, geral) && comConta) {
                // The id must be read straight after the INSERT, before GravarContaReembolso runs
                // its own statements on the same connection. The caller's Conta is reused for each
                // share, so it ends up holding the id of the last row written.
                r.Conta->VendaPagamentoReembolso_Id = int32_t(c.LastInsertId());
                TSMPagamento::GravarContaReembolso(c, *r.Conta);
            }
        }
        // Cashback is matched by kind in both modes and never joins the pool.
        if (cashback > Currency() && TipoCashback(p.Tipo)) parte(p, cashback);
    }
}

// Call this inside the transaction that will store the number. With autocommit the lock would end
// with the SELECT, and two refunds could read the same highest number.
int32_t ProximoNumero(platform::Connection& c) {
    platform::Query q(&c);
    // The newest confirmed number is locked (with the gap above it) to the commit: a second
    // refund numbered meanwhile waits here and then reads this one's number.
    q.SetSQL("SELECT Numero FROM DevolucaoPassagem WHERE Confirmada = 1 AND Numero IS NOT NULL ORDER BY Numero DESC "
             "LIMIT 1 FOR UPDATE");
    q.Open();
    // A highest number of 41 gives 42; with no confirmed refund the result is empty, counts as 0
    // and gives 1.
    return (q.Eof() ? 0 : q.Fields(0).AsInteger()) + 1;
}

void RecusarDuplicada(platform::Query& q) {
    // A NULL column becomes an empty text, so an incomplete row still leads to the refusal. The
    // query must be on a row and carry all five columns. As the header marks this function as not
    // returning, the call below has to throw.
    auto t = [&](const char* f) { return q.FieldByName(f).IsNull() ? std::string() : q.FieldByName(f).AsString(); };
    limitedevolucao::RecusarDuplicada(t("Empresa"), t("Modelo"), t("Serie"), t("Bilhete"), t("Numero"));
}

std::string TextoHistorico(const std::string& Operacao, const TSessao& Sessao) {
    // The labels are padded with dots to 13 characters so that their colons line up; a new label
    // should keep that width. The time is the server's, not the workstation's, as the line itself
    // says.
    return Operacao + "\r\n" + "Servidor DS..: " + std::to_string(VelumarServidor->ServidorDS()) + "\r\n" +
           "Seccionamento: " + Sessao.Seccionamento_Codigo + " - " + Sessao.Seccionamento_Nome + "\r\n" +
           "Data e hora..: " + platform::DateTimeToStr(VelumarServidor->GetDataHoraServidor()) + " ( Servidor ) \r\n" +
           "Usuário......: " + Sessao.Funcionario_CodigoSAT + " - " + Sessao.Funcionario_NomeUsual + "\r\n";
}

int32_t Numerar(platform::Connection& c, int32_t Devolucao_Id, const TTotais& t, bool comCashback) {
    // Taken before the UPDATE and outside the try, so an error from the numbering query reaches
    // the caller as it was raised, without the confirmation text.
    const int32_t numero = ProximoNumero(c);
    platform::Query q(&c);
    try {
        // ValorCashback enters the statement only on request; otherwise the column keeps the value
        // it had. The binding below repeats the condition because the parameter is absent from the
        // shorter text.
        q.SetSQL(std::string("UPDATE DevolucaoPassagem SET Confirmada = 1, Numero = :Numero, ValorMulta = :ValorMulta, ") +
                 (comCashback ? "ValorCashback = :ValorCashback, " : "") +
                 "ValorRestituirViaFatura = :ValorRestituirViaFatura, ValorRestituirViaAgencia = "
                 ":ValorRestituirViaAgencia WHERE Id = :Id");
        q.ParamByName("Numero").SetAsInteger(numero);
        q.ParamByName("ValorMulta").SetAsCurrency(t.Multa);
        if (comCashback) q.ParamByName("ValorCashback").SetAsCurrency(t.Cashback);
        q.ParamByName("ValorRestituirViaFatura").SetAsCurrency(t.Fatura);
        q.ParamByName("ValorRestituirViaAgencia").SetAsCurrency(t.Agencia);
        q.ParamByName("Id").SetAsInteger(Devolucao_Id);
        q.ExecSQL();
    } catch (const std::exception& e) {
        // A lock conflict is passed on with its own type, so a caller can still recognise it with
        // IsLockConflict. Wrapped like the other errors, it would be just one more message.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao confirmar devolução de passagem: " + platform::MessageOf(e));
    }
    return numero;
}

}  // namespace devolucao
