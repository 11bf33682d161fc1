// uLimiteDevolucao: the one rule every writer of a ticket refund takes before it writes:
// the automatic refund of an exchange (every generation), the first exchange member's own
// refund, and the refund module's request items and confirmations.
//
// A ticket may be refunded when
//   - it exists (an id that names no ticket is refused),
//   - no confirmed refund of it stands (one reversed by DevolucaoPassagemCancel does not
//     count, nor the request the caller is writing or confirming),
//   - its situation is "N" (a refunded, cancelled, substituted or issued ticket is not),
//   - the amounts back (agency, invoice, cashback) are none of them negative and, added
//     up, exceed neither what the ticket may give back (its fare, fees, insurance, toll,
//     ferry and its travel-insurance voucher less its discounts, the boarding fee when it
//     goes back) nor, when its sale has payments, what those payments still hold less what
//     was already given back from them (Proc_ConsDevolucaoPagamento) and less what earlier
//     tickets of the same call take.
// Refusals are platform::Exception with a Portuguese text; the caller's transaction rolls
// everything back.
//
// Connection and locks: everything runs on the caller's write connection inside its open
// transaction. Verificar locks the ticket's row and its sale's payment rows (SELECT ...
// FOR UPDATE) before it judges, and the locks stay to the caller's commit, so two sessions
// refunding one ticket at once run one after the other and the second is refused. A
// caller that refunds several tickets locks them all first with Travar (in id order), so
// two such callers never wait on each other crosswise.
//
// One TLimiteDevolucao serves one refund being written (one call, one thread); it keeps
// what the tickets it let through take from each sale and from each ticket.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Currency.h"

namespace platform {
class Connection;
}

namespace limitedevolucao {

inline constexpr const char* kMsgPagamentosInsuficientes =
    "O total de pagamentos disponíveis para devolução não é suficiente para completar a transação.";
inline constexpr const char* kMsgPassagemNaoEncontrada = "Passagem a ser devolvida não encontrada no sistema!";
inline constexpr const char* kMsgJaDevolvida = "A passagem informada já foi devolvida!";
inline constexpr const char* kMsgCancelada = "A passagem informada está cancelada!";
// Followed by the situation and "\" não pode ser devolvida.".
inline constexpr const char* kMsgSituacao = "Passagem na situação \"";

// A payment of the ticket's sale with what it still holds for refunds.
struct TPagamentoDisponivel {
    int32_t VendaPagamento_Id = 0;
    std::string Tipo;
    platform::Currency Disponivel;
};
// Newest payment first (the confirmations' spread and the rule), or by what each still
// holds, largest first (the automatic refund's spread).
enum class TOrdemPagamentos { MaisNovo, PorValor };
std::vector<TPagamentoDisponivel> PagamentosDisponiveis(platform::Connection& c, int32_t Passagem_Id,
                                                        TOrdemPagamentos Ordem = TOrdemPagamentos::MaisNovo);

// What the ticket may give back: its fare, fees, insurance, toll and ferry less its
// discounts, the boarding fee only when it goes back, plus its travel-insurance voucher.
platform::Currency TotalDevolvivel(platform::Connection& c, int32_t Passagem_Id, bool DevolverTaxaEmbarque);

// Locks the tickets' rows and then their sales' payment rows, each in id order, to the end
// of the caller's transaction.
void Travar(platform::Connection& c, std::vector<int32_t> Passagens);

// Raises the refusal of a ticket with a standing refund: its company, model, series,
// number and the refund's number.
[[noreturn]] void RecusarDuplicada(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                   const std::string& Bilhete, const std::string& Numero);

struct TValoresDevolucao {
    platform::Currency Agencia, Fatura, Cashback;
};

class TLimiteDevolucao {
public:
    // Devolucao_Id: the request being written or confirmed, whose own items are no other
    // refund of their tickets; 0 when the refund is not written yet.
    explicit TLimiteDevolucao(platform::Connection& c, int32_t Devolucao_Id = 0) : c_(c), propria_(Devolucao_Id) {}

    // Refuses the refund of the ticket with these amounts, or counts them as taken.
    void Verificar(int32_t Passagem_Id, const TValoresDevolucao& Valores, bool DevolverTaxaEmbarque);

private:
    platform::Connection& c_;
    int32_t propria_;
    std::map<int32_t, platform::Currency> usadoPorVenda_;     // keyed by the sale's first payment
    std::map<int32_t, platform::Currency> usadoPorPassagem_;
};

}  // namespace limitedevolucao
