// uSMDesconto: `TSMDesconto` (registration DSCDesconto), the discount module, the
// published face of its services: the checks of discounts authorised in advance for a
// ticket form, of discount coupons, and the discount rule searches. Every value the
// caller sends is bound, and nothing is written: a refusal is a plain exception with its
// Portuguese text.
//
// Each topic is a service with a header of its own, which states its connection and
// transactions; the face builds one per call through the accessor below, on the session's
// connections or the one SetConexao gave (uFacePrecificacao.h). A service knows no face:
// Publish (uSMDesconto.cpp) lists each service's members through its accessor
// (MethodTable::Service), in the order clients have always seen:
//   uDescontoRegra.h       rule searches (BuscarRegra, Buscar, the priced fare,
//                          BuscarDescontoTarifa, LinhaDescontoRecurso, the recorded items)
//   uDescontoCupom.h       coupon look-ups and checks (VerificarCupomDesconto .. V4)
//   uDescontoAutorizado.h  authorised discounts (BuscarAutorizado, DescontoAutorizado,
//                          CarregarDescontoAutorizado)
// Other modules build the service they need on the connection they use
// (TDescontoAutorizado(conexao).BuscarAutorizado(...)) instead of creating this class
// (docs/architecture.md, "Neighbours call services, not the face"). The face holds
// no service and no forwards.
#pragma once

#include "pricing/uFacePrecificacao.h"
#include "pricing/uDescontoAutorizado.h"
#include "pricing/uDescontoCupom.h"
#include "pricing/uDescontoRegra.h"

class TSMDesconto : public TFacePrecificacao {
public:
    using TDateTime = platform::TDateTime;

    // Calls the services' Publish functions in this order: rule searches, coupon
    // look-ups, authorised discounts, coupon checks.
    static void Publish(platform::rpc::MethodTable<TSMDesconto>& t);

    // The services, each built for the call on the face's connections.
    TDescontoRegra Regra() const;
    TDescontoCupom Cupom() const;
    TDescontoAutorizado Autorizado() const;
};
