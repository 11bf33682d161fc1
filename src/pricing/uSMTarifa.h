// uSMTarifa: `TSMTarifa` (registration DSCTarifa), the fare module, the published face of
// its services. It keeps nothing between calls; every value a caller sends is bound, and
// the SQL texts a TTarifaClass carries (FCallTarifa, FSelect...) are never run.
//
// Each topic is a service with a header of its own, which states its connection and
// transactions, and publishes its members on this class through the accessor below
// (MethodTable::Service); Publish (uSMTarifa.cpp) calls them in the order clients have
// always seen:
//   uTarifaCalculo.h   the three fare forms, the progressive discount and the
//                      operation-date rule
//   uTarifaPartidas.h  departure times and the ids of one departure
//   uTarifaTributos.h  ICMS, other taxes, toll, travel insurance, fare classes
// Other modules build the service they need on the connection they use
// (TTarifaTributos(&conexao).ICMSAgencia(...)) instead of creating this class
// (docs/architecture.md, "Neighbours call services, not the face"). The class derives
// from its services, so that a holder of it (the sales
// companions) reaches each step directly; it holds no forwards.
#pragma once

#include "platform/rpc/Module.h"
#include "pricing/uTarifaCalculo.h"
#include "pricing/uTarifaPartidas.h"
#include "pricing/uTarifaTributos.h"

class TSMTarifa : public platform::rpc::ServerModule,
                  public TTarifaCalculo,
                  public TTarifaPartidas,
                  public TTarifaTributos {
public:
    using TDateTime = platform::TDateTime;
    using Currency = platform::Currency;

    // DSServerModuleDestroy: the form holds no datasets, so there is nothing to close.
    void OnDestroy() override {}

    // Calls the services' Publish functions in this order: fare forms, departures, taxes.
    static void Publish(platform::rpc::MethodTable<TSMTarifa>& t);

    // In process: run every statement of every service (read and write side alike) on
    // this connection instead of the session's (the caller's transaction, a test's own
    // connection). The discount steps of a fare form get it too. Not owned.
    void SetConexao(platform::Connection* c);

    // The services of this session (present while the module is).
    TTarifaCalculo& Calculo() { return *this; }
    TTarifaPartidas& Partidas() { return *this; }
    TTarifaTributos& Tributos() { return *this; }
};
