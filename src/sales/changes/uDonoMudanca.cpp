// uDonoMudanca: see the header.
#include "sales/changes/uDonoMudanca.h"

#include <optional>
#include <string>

#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"

namespace donomudanca {

// Passes by returning and refuses by throwing. The three item tables are joined into one list of
// sales, so each row read is one sale of the ticket, and the first row that matches on issuing,
// selling or requesting agency ends the check.
void VerificarPassagem(platform::Connection& c, int32_t Passagem_Id) {
    if (!SessaoVinculadaAoPrincipal()) return;
    const std::optional<platform::rpc::Principal> p = PrincipalAtual();
    if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
    platform::Query q(&c);
    q.SetSQL("SELECT TRIM(p.CodAgExt), v.Seccionamento_Id, v.Seccionamento_Id_Solicitante "
             "FROM DaROD.MSGPA50 p "
             "LEFT JOIN (SELECT Venda_Id, MSGPA50_Id FROM VRK.VendaItem WHERE MSGPA50_Id = :Id "
             "  UNION SELECT Venda_Id, MSGPA50_Id FROM VRK.VendaItemBPe WHERE MSGPA50_Id = :Id "
             "  UNION SELECT Venda_Id, MSGPA50_Id FROM VRK.VendaItemECF WHERE MSGPA50_Id = :Id) i "
             "  ON i.MSGPA50_Id = p.Id "
             "LEFT JOIN VRK.Venda v ON v.Id = i.Venda_Id WHERE p.Id = :Id");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    if (q.IsEmpty()) return;
    const std::string meu = platform::Trim(p->Seccionamento_Codigo);
    for (; !q.Eof(); q.Next()) {
        // Both sides are trimmed, and an empty principal code matches nothing, so a blank CodAgExt
        // does not count as ownership.
        if (!q.Fields(0).IsNull() && !meu.empty() && q.Fields(0).AsString() == meu) return;
        for (int i = 1; i < 3; ++i)
            if (!q.Fields(i).IsNull() && q.Fields(i).AsInteger() == p->Seccionamento_Id) return;
    }
    // A ticket in no sale still gives one row through the LEFT JOINs, with both sale agencies
    // NULL, so it ends here unless its CodAgExt matched.
    throw platform::Exception(kMsgVendaOutroSeccionamento);
}

}  // namespace donomudanca
