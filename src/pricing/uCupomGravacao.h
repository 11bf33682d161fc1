// uCupomGravacao: the coupon check of the recording transaction. The checks a client asks
// for before a sale (VerificarCupomDesconto..V4) answer what the coupon gives; between
// that answer and the sale's recording other terminals may use the coupon up, its daily
// window may close, and the client may write any discount. So the recording transaction
// calls this on its own connection, for each ticket it writes with a coupon, before the
// coupon's use row.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"

namespace platform {
class Connection;
}

// Locks the coupon's rows (terminals recording the same coupon at once take turns, so
// its quotas hold), checks it again as VerificarCupomDescontoV4 does (validity, daily
// window at the ticket's agency, overall and agency quota, one use per person) for the
// ticket Passagem_Id, and refuses a discount above what the coupon gives that ticket:
// the whole fare with DescontoTotal, else Percentagem % of the fare, at most
// DescontoMaximoPermitido when that is set. Answers the coupon's id for the use row.
int32_t ConferirCupomNaGravacao(platform::Connection& c, const std::string& cupom, int32_t Passagem_Id,
                                platform::Currency desconto, bool vendaEmAberto = false);
