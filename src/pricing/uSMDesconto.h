// uSMDesconto: `TSMDesconto` (registration DSCDesconto), the discount module, the
// published face of its services: the checks of discounts authorised in advance for a
// ticket form, of discount coupons, and the discount rule searches. Every value the
// caller sends is bound, and nothing is written: a refusal is a plain exception with its
// Portuguese text.
//
// Each topic is a service with a header of its own, which states its connection and
// transactions, and publishes its members on this class through the accessor below
// (MethodTable::Service); Publish (uSMDesconto.cpp) calls them in the order clients have
// always seen:
//   uDescontoRegra.h       rule searches (BuscarRegra, Buscar, the priced fare,
//                          BuscarDescontoTarifa, LinhaDescontoRecurso, the recorded items)
//   uDescontoCupom.h       coupon look-ups and checks (VerificarCupomDesconto .. V4)
//   uDescontoAutorizado.h  authorised discounts (BuscarAutorizado, DescontoAutorizado,
//                          CarregarDescontoAutorizado)
// Other modules build the service they need on the connection they use
// (TDescontoAutorizado(&conexao).BuscarAutorizado(...)) instead of creating this class
// (docs/architecture.md, "Neighbours call services, not the face"). The class derives
// from its services, so that a holder of it (the sales
// companions) reaches each step directly; it holds no forwards.
#pragma once

#include "platform/rpc/Module.h"
#include "pricing/uDescontoAutorizado.h"
#include "pricing/uDescontoCupom.h"
#include "pricing/uDescontoRegra.h"

class TSMDesconto : public platform::rpc::ServerModule,
                    public TDescontoRegra,
                    public TDescontoCupom,
                    public TDescontoAutorizado {
public:
    using TDateTime = platform::TDateTime;

    // The form holds no datasets: the destruction handler has nothing to close.
    void OnDestroy() override {}

    // Calls the services' Publish functions in this order: rule searches, coupon
    // look-ups, authorised discounts, coupon checks.
    static void Publish(platform::rpc::MethodTable<TSMDesconto>& t);

    // In process: run the statements of every service on this connection instead of the
    // session's (the caller's transaction, a test's own connection). Not owned.
    void SetConexao(platform::Connection* c);

    // The services of this session (present while the module is).
    TDescontoRegra& Regra() { return *this; }
    TDescontoCupom& Cupom() { return *this; }
    TDescontoAutorizado& Autorizado() { return *this; }
};
