// uDonoMudanca: the owner check of the after-sale writers that take a ticket out of an open
// sale or undo what a sale wrote. A ticket is the principal's, as for every owner check
// (host/uDonoVenda.h), when its issuing agency (CodAgExt) is the principal's agency or a sale
// it was recorded in belongs to the principal's agency (its own or the requesting one);
// here the sale may hold it through any of its item tables (VendaItem, VendaItemBPe,
// VendaItemECF), since a BP-e or fiscal-printer ticket issued elsewhere (the web's agency
// 9999) is recorded in the operator's sale only through those. A row that records none of
// these is refused with kMsgVendaOutroSeccionamento; an id that names no row passes (the
// writer answers its own "not found"). Web and in-process callers pass.
#pragma once

#include <cstdint>

namespace platform {
class Connection;
}

namespace donomudanca {

void VerificarPassagem(platform::Connection& c, int32_t Passagem_Id);

}  // namespace donomudanca
