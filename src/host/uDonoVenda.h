// uDonoVenda: the owner checks of the writers that name a sale (Venda.Id), a ticket
// (DaROD.MSGPA50.Id) or an ALP ticket by id. Rows have owners, and a check that cannot tell
// the owner refuses. Each reads the row on `c` (the writer's connection, so it sees the
// writer's own transaction) and raises kMsgVendaOutroSeccionamento unless the row is the
// principal's agency's:
// - a sale: its agency, or the agency that asked for it (Seccionamento_Id_Solicitante);
// - a ticket: its issuing agency (CodAgExt), or either agency of a sale it was recorded in
//   (through any of the sale's item tables: VendaItem, VendaItemBPe, VendaItemECF);
// - an ALP ticket: its ALP's issuing agency.
// A row that records none of these is refused. An id that names no row passes: the writer
// answers its own "not found" and writes nothing. Web and in-process callers pass, as every
// principal check lets them (uPrincipal.h), and are marked as the call's owner check all
// the same (platform/db/EscritasVistas.h). Flows that act on another agency's ticket on
// purpose (boarding, exchange, cancellation at another agency) do not call them.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class Connection;
}

inline constexpr const char* kMsgVendaOutroSeccionamento =
    "Operação recusada: a venda pertence a outro seccionamento.";

void VerificarVendaDoPrincipal(platform::Connection& c, int32_t Venda_Id);
// The sale a writer records items or tickets into: as above, and on a TCP session an id
// that names no sale is refused too (kMsgVendaInexistente), for rows written under it would
// be found in whichever sale later takes the id, another agency's as likely as not.
inline constexpr const char* kMsgVendaInexistente = "Operação recusada: a venda informada não existe.";
void VerificarVendaGravavelDoPrincipal(platform::Connection& c, int32_t Venda_Id);
void VerificarPassagemDoPrincipal(platform::Connection& c, int32_t Passagem_Id);
// An ALP ticket (ALPPassagem.Id) by its ALP's issuing agency, the same refusal.
void VerificarAlpPassagemDoPrincipal(platform::Connection& c, int32_t AlpPassagem_Id);
