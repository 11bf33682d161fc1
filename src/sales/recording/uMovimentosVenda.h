// uMovimentosVenda: the money movements a sale's recording, cancellation and refund write
// beside the ticket, in sales and in the modules above it (payments, alp): the movement of a
// card-programme account and the items of an agent's cash movement. Free functions on the
// connection the caller passes (the session's write connection, where a recording's
// transaction runs); they keep nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Currency.h"

namespace platform {
class Connection;
}

namespace movimentosvenda {

// ---- Card programme ----
// A "Cancelamento" (or "Devolução") movement of a card-programme account: the agency's first
// account when the agency is given, else the account of the sale's or authorisation's first
// movement (0 when none). A cancellation of 0 is refused; a database error raises
// "Erro ao gravar VendaTransacaoCartao: ...".
void CancelamentoCartaoKaCARD(platform::Connection& c, int32_t iSeccionamento_Id, int32_t iVenda_Id,
                              int32_t iALP_Id, platform::Currency cValor);
void DevolucaoCartaoKaCARD(platform::Connection& c, int32_t iSeccionamento_Id, int32_t iDevolucaoPassagem_Id,
                           int32_t iVenda_Id, int32_t iALP_Id, platform::Currency cValor);

// What a ticket `P` (DaROD.MSGPA50 under that alias) costs its passenger, as a SQL
// expression: fare, insurance, boarding fee, toll and ferry, with the intermediation and
// service fee its complement holds apart. A ticket's cash entry is this, on every route.
extern const char* const kValorPagoPassagem;

// ---- Payment ----
// Refuses ("Venda N sem pagamento registrado: não é possível confirmá-la.") to confirm a sale
// that holds a ticket, of any item table, and no payment: no payment row, no settlement plan
// and no payment of the web platform worth more than 0. A confirmation by any route checks
// it, the print's included, so that only a payment makes a sale confirmed.
void ExigirPagamentoRegistrado(platform::Connection& c, int32_t iVenda_Id);

// ---- Cash movement ----
// One item of an agent's cash movement (amounts of 0 stored as NULL); true. Written under
// the movement's lock (inside the caller's transaction when one is open, else in its own,
// run again after a lost lock) and refused, with nothing written, when the movement is
// closed, missing or 0 (no open movement), when a value is negative, the kind is not 1 to
// 10, a sold ticket (1) has an exit or a refund (3) an entry.
bool GravarMovimentoFinanceiro(platform::Connection& c, int32_t iMovimentoFinanceiro_Id,
                               int32_t iDocumentoFinanceiro_Id, int32_t iDocumentoFinanceiro_Documento_Id,
                               platform::Currency vValorEntrada, platform::Currency vValorSaida);
// The entry of a refund's reversal: what the refund (3) took out of a cash comes back into
// the given open movement, as an entry of the refund's document. Written and refused as
// above; a value of 0 or less is refused.
bool GravarEstornoDevolucaoFinanceiro(platform::Connection& c, int32_t iMovimentoFinanceiro_Id, int32_t iDevolucao_Id,
                                      platform::Currency vValor);
// The agent's newest open cash movement at the agency, read with a lock (a writer's, inside
// its transaction) or, for a caller that only asks, without one; 0 when none.
int32_t MovimentoFinanceiroEmAberto_Id(platform::Connection& c, int32_t iSeccionamento_Id, int32_t iUsuario_Id,
                                       bool travar = true);
// Locks the movement's row on `c` (inside the caller's transaction) and raises unless it is
// an open movement: a closed movement is never written again.
void TravarMovimentoFinanceiroAberto(platform::Connection& c, int32_t iMovimentoFinanceiro_Id);
// A ticket a route just sold, with cash sessions on at the agency (its code, the parameter
// HabilitarFechamentoDeTurno): its value (kValorPagoPassagem, read on `c`) goes
// into the agent's open movement as a sold-ticket entry, in the caller's transaction, once
// per ticket; without an open movement the sale is refused with the movement's message.
// Every route that records a sale calls it, so no sale's money lands outside the agent's
// cash. Nothing with cash sessions off.
void LancarPassagemVendidaNoCaixa(platform::Connection& c, const std::string& agenciaCodigo, int32_t agencia_Id,
                                  int32_t usuario_Id, int32_t passagem_Id);
// A ticket whose amount a later step changes (a reduction, the extras not charged): what it
// is worth for its cash entry (kValorPagoPassagem and the surcharges the closing put on
// it or on the voucher issued beside it), read on `c`, or nothing when no movement holds
// its entry. MoverEntradaNoCaixa, after
// the change and in its transaction, moves the entry by what the value moved, under the
// movement's lock: a closed movement refuses the change whole.
std::optional<platform::Currency> ValorDaEntradaNoCaixa(platform::Connection& c, int32_t passagem_Id);
void MoverEntradaNoCaixa(platform::Connection& c, int32_t passagem_Id, const std::optional<platform::Currency>& antes);
// Money a refund hands over at the counter after its confirmation (an SCD document paid, a
// balance handed over), with cash sessions on at the paying agency: an exit of the refund's
// document (kind 3) in the paying agent's open movement, in the caller's transaction;
// without an open movement the payout is refused with the movement's message. Nothing with
// cash sessions off or for 0.
void LancarSaidaDeDevolucaoNoCaixa(platform::Connection& c, const std::string& agenciaCodigo, int32_t agencia_Id,
                                   int32_t usuario_Id, int32_t devolucao_Id, platform::Currency valor);
// Wallet credit paid out in cash at the counter, with cash sessions on at the agency: an
// exit of kind 3 without a document (the withdrawal is no refund of a ticket) in the agent's
// open movement, in the caller's transaction; refused without one. Nothing otherwise.
void LancarSaqueCarteiraNoCaixa(platform::Connection& c, const std::string& agenciaCodigo, int32_t agencia_Id,
                                int32_t usuario_Id, platform::Currency valor);
// The same for a route that names the agent by the agency's code and the employee's code:
// the agent is the session's principal, or (a web or in-process caller) the user of that
// employee.
void LancarPassagemVendidaNoCaixaDoAgente(platform::Connection& c, const std::string& agenciaCodigo,
                                          const std::string& funcionarioCodigoSAT, int32_t passagem_Id);

}  // namespace movimentosvenda
