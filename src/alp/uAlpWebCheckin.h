// uAlpWebCheckin: `TServicoWebCheckin`, the issue of an ALP whose passenger checked in on
// the web, at the attending agency, and the print data of the sale that receives its
// tickets (behind TSMAlp.EmissaoWebChekin).
//
// The issue (uSMAlpWebCheckin.cpp) turns every reservation ticket of the ALP whose trip is
// still ahead into an issued ticket of the open sale, in place: the ticket takes a form
// identity (the terminal's printer or form, a BP-e or voucher number, or the agent's next
// computerised form), a sale item and its itinerary link; when nothing is left to issue the
// ALP gets its counterpart. It runs inside the caller's transaction, which holds the ALP's
// row lock, so a second terminal issuing the same ALP waits and then finds nothing to issue.
// Forms are claimed through the stock's in-process marking: a computerised form another
// terminal took meanwhile is passed over for the next free one.
//
// The print data (uSMAlpWebCheckinImpressao.cpp) read the sale after the commit, on the
// write connection, one query per item kind for all its tickets; their only write is the
// turnstile number of a BP-e ticket boarding at the turnstile station, taken by the sales
// print's locked routine.
#pragma once

#include <cstdint>
#include <string>

#include <boost/json.hpp>

#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Pessoa.h"
#include "base/uTipo_Sessao.h"
#include "platform/core/Variant.h"

namespace platform {
class Connection;
}

class TServicoWebCheckin {
public:
    TServicoWebCheckin(platform::Connection& Gravacao, const TSessao& Sessao);

    // Issues the ALP's pending reservations into sale Venda_Id; nothing when the sale
    // already covers the ALP or no reservation is still ahead. Raises "Existem itinerários
    // pendentes nesta ALP." when an itinerary stays incomplete. Inside the caller's
    // transaction, under the ALP's lock.
    void Emitir(int32_t Alp_Id, int32_t Venda_Id, const TImpressoPersistent& pImpresso, bool TipoVoucherConfigurado,
                const TKaDadosECF& ADadosECF);

    // The print packet of the sale (one row per ticket: its BP-e tickets when it has any,
    // else its fiscal-printer and form tickets) and, in Layout, the layout of each ticket
    // on a computerised form.
    platform::Variant DadosImpressao(int32_t Venda_Id, boost::json::array& Layout);

private:
    platform::Connection& gravacao_;
    const TSessao& sessao_;
};
