// uBPeEmitido: whether a ticket's BP-e was already issued, so that the sale that carries
// it can no longer be undone or removed (the client must print what was issued): a 44-character access key with an authorisation
// protocol (15 characters) or a contingency time. Read on the caller's connection (it sees
// the caller's transaction); header-only, no state.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace bpeemitido {

// True, with the text to show the operator, when the ticket's BP-e was issued normally or
// in contingency; false with Msg untouched otherwise (no BP-e row, or a key not yet given).
inline bool BPeJaEmitido(platform::Connection& c, int32_t Passagem_Id, std::string& Msg) {
    platform::Query q(&c);
    q.SetSQL("SELECT Id, IF(Char_Length(Protocolo)=15,1,0) As EmissaoNormal FROM VendaItemBPe WHERE MSGPA50_Id = "
             ":Passagem_Id   AND Char_Length(ChaveAcesso) = 44   AND ((Char_Length(DataHoraContingencia) > 0) OR "
             "(Char_Length(Protocolo)=15)) ");
    q.ParamByName("Passagem_Id").SetAsInteger(Passagem_Id);
    q.Open();
    if (q.IsEmpty()) return false;
    Msg = q.FieldByName("EmissaoNormal").AsInteger() == 1
              ? "O BP-e referênte a este bilhete já foi emitido, consulte os detalhes da passagem e realize a "
                "impressão."
              : "O BP-e referênte a este bilhete foi emitido em contingência, consulte os detalhes da passagem e "
                "realize a impressão.";
    return true;
}

// The same for a sale: the check of the ticket the database function Func_Passagem_Id
// names (a sale without a ticket has no BP-e).
inline bool BPeEmitidoDaVenda(platform::Connection& c, int32_t Venda_Id, std::string& Msg) {
    platform::Query p(&c);
    p.SetSQL("SELECT Func_Passagem_Id(:Venda_Id) AS Passagem_Id;");
    p.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
    p.Open();
    const int32_t passagem = p.IsEmpty() || p.Fields(0).IsNull() ? 0 : p.Fields(0).AsInteger();
    return passagem != 0 && BPeJaEmitido(c, passagem, Msg);
}

}  // namespace bpeemitido
