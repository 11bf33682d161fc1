// uBPeEmitidoDaVenda: whether a sale's ticket (the one the database function
// Func_Passagem_Id names) already has its BP-e: a 44-character access key that was
// authorised (15-character protocol) or issued in contingency. Such a sale can no longer be
// removed or undone: the client must print what was issued. Reads on the caller's
// connection, so it sees the caller's own transaction.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/Query.h"

// True with the message for the client when the BP-e was issued; false, `Mensagem`
// untouched, otherwise.
inline bool BPeEmitidoDaVenda(platform::Connection& c, int32_t Venda_Id, std::string& Mensagem) {
    platform::Query p(&c);
    p.SetSQL("SELECT Func_Passagem_Id(:Venda_Id) AS Passagem_Id;");
    p.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
    p.Open();
    const int32_t passagem = p.IsEmpty() || p.Fields(0).IsNull() ? 0 : p.Fields(0).AsInteger();
    if (passagem == 0) return false;
    platform::Query q(&c);
    q.SetSQL("SELECT Id, IF(Char_Length(Protocolo)=15,1,0) As EmissaoNormal FROM VendaItemBPe "
             "WHERE MSGPA50_Id = :Passagem_Id   AND Char_Length(ChaveAcesso) = 44 "
             "  AND ((Char_Length(DataHoraContingencia) > 0) OR (Char_Length(Protocolo)=15)) ");
    q.ParamByName("Passagem_Id").SetAsInteger(passagem);
    q.Open();
    if (q.IsEmpty()) return false;
    Mensagem = q.FieldByName("EmissaoNormal").AsInteger() == 1
                   ? "O BP-e referênte a este bilhete já foi emitido, consulte os detalhes da passagem e realize a "
                     "impressão."
                   : "O BP-e referênte a este bilhete foi emitido em contingência, consulte os detalhes da passagem "
                     "e realize a impressão.";
    return true;
}
