// uSMPagamento: what the sale paths ask the payments module about a sale, until that
// module lives here: whether the sale is paid by a payment link or by PIX (one query each,
// on the session's write connection so that a caller's transaction sees its own rows),
// and the sale's payment plans, which the module installs as a hook; until then asking
// for them raises "Formas de pagamento indisponíveis neste servidor.". In process only:
// nothing here is published. The hook is set once at start, before requests run.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/Variant.h"

class TSMPagamento {
public:
    // True when the sale has a link row or a payment of type "Pagamento por link" (in any
    // letter case: the type is stored in more than one spelling).
    static bool VendaLinkDePagamento(int32_t iVenda_Id);
    // True when the sale has a payment of type "PIX".
    static bool VendaPIX(int32_t iVenda_Id);

    // The sale's payment plans as a data packet (VendaPlanoAcerto_Id, PlanoAcerto_Id,
    // PlanoPagto_Id, TipoPagamento, QtdParcelas, Comprovante1Via, Comprovante2Via, Valor,
    // ...), in their order.
    using TRetornarFormasDePagamento = std::function<platform::Variant(int32_t Venda_Id)>;
    static void DefinirRetornarFormasDePagamento(TRetornarFormasDePagamento f);
    static platform::Variant RetornarFormasDePagamento(int32_t Venda_Id);
};
