// uConsultasPagamento: how a sale was paid, as the sale paths (recording, ECF and ticket
// prints) and the payments module ask it. Read-only: each reads on the calling session's
// write connection (it sees the caller's open transaction), opens no transaction and
// keeps nothing between calls.
#pragma once

#include <cstdint>

#include "platform/core/Variant.h"

namespace consultaspagamento {

// Whether the sale was paid (or is to be paid) by a payment link.
bool VendaLinkDePagamento(int32_t iVenda_Id);
// Whether the sale has a PIX payment.
bool VendaPIX(int32_t iVenda_Id);
// The sale's forms of payment as a data packet: its settlement plans when it has any,
// else its payment records.
platform::Variant RetornarFormasDePagamento(int32_t pVenda_Id);

}  // namespace consultaspagamento
