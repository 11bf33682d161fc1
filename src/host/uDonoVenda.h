// uDonoVenda: the one owner check of the sales writers. Rows have owners: a TCP write that
// names a sale (Venda.Id) or a ticket (DaROD.MSGPA50.Id) by id calls one of these first.
// It reads the row's agency on `c` (the writer's connection, so it sees the writer's own
// transaction) and raises kMsgVendaOutroSeccionamento unless the agency is the principal's.
// A sale recorded for another agency at the principal's request (its requesting agency is
// the principal's) is the principal's too. An id that names no row, or a row that records
// no agency, passes: the writer answers its own "not found". Web and in-process callers
// pass, as every principal check lets them (uPrincipal.h). Flows that act on another
// agency's ticket on purpose (boarding, exchange, cancellation at another agency) do not
// call them.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class Connection;
}

inline constexpr const char* kMsgVendaOutroSeccionamento =
    "Operação recusada: a venda pertence a outro seccionamento.";

void VerificarVendaDoPrincipal(platform::Connection& c, int32_t Venda_Id);
void VerificarPassagemDoPrincipal(platform::Connection& c, int32_t Passagem_Id);
// An ALP ticket (ALPPassagem.Id) by its ALP's issuing agency, the same refusal.
void VerificarAlpPassagemDoPrincipal(platform::Connection& c, int32_t AlpPassagem_Id);
