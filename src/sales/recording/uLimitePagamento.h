// uLimitePagamento: the one bound on the money a sale takes. A sale owes what its standing
// tickets cost (a printed-form or fiscal-printer ticket counted once, not again through the
// voucher issued beside it), the surcharges its closing spread, its rebookings and the
// differences its substitutions received. Every payment writer (by hand, by settlement, by
// the terminal's report, wallet credits) and the settlement plans ask here, on the write
// connection and inside their transaction, under the sale's row lock, which Limitar takes
// itself.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"

namespace platform {
class Connection;
}

namespace limitepagamento {

// What the sale owes in all, as a SQL scalar query of the sale's id bound as :Id.
const std::string& SqlValorDevidoVenda();

inline constexpr const char* kMsgExcede = "O valor do pagamento excede o valor em aberto da venda.";

// What a payment is recorded as: the part that pays the sale and, for cash, the change
// handed back (cash handed over = Pago + Troco).
struct TParcela {
    platform::Currency Pago;
    platform::Currency Troco;
};

// What the sale owes in all, and what its standing payments (not cancelled) paid, change
// apart.
platform::Currency ValorDevido(platform::Connection& c, int32_t Venda_Id);
platform::Currency ValorPago(platform::Connection& c, int32_t Venda_Id);
// What the sale still owes: ValorDevido less ValorPago, never below 0.
platform::Currency ValorEmAberto(platform::Connection& c, int32_t Venda_Id);

// Locks the sale's row and bounds a new payment of `valor` by what it still owes: cash above
// it is change (refused when nothing is owed); any other form above it is refused with
// kMsgExcede and the amounts.
TParcela Limitar(platform::Connection& c, int32_t Venda_Id, platform::Currency valor, bool dinheiro);

}  // namespace limitepagamento
