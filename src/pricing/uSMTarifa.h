// uSMTarifa: `TSMTarifa` (registration DSCTarifa), the fare module, the published face of
// its services. It keeps nothing between calls; every value a caller sends is bound, and
// the SQL texts a TTarifaClass carries (FCallTarifa, FSelect...) are never run.
//
// Each topic is a service with a header of its own, which states its connection and
// transactions; the face builds one per call through the accessor below, on the session's
// connections or the one SetConexao gave (uFacePrecificacao.h). A service knows no face:
// Publish (uSMTarifa.cpp) lists each service's members through its accessor
// (MethodTable::Service), in the order clients have always seen:
//   uTarifaCalculo.h   the three fare forms, the progressive discount and the
//                      operation-date rule
//   uTarifaPartidas.h  departure times and the ids of one departure
//   uTarifaTributos.h  ICMS, other taxes, toll, travel insurance, fare classes
// Other modules build the service they need on the connection they use
// (TTarifaTributos(conexao).ICMSAgencia(...)) instead of creating this class
// (docs/architecture.md, "Neighbours call services, not the face"). The face holds
// no service and no forwards.
#pragma once

#include "pricing/uFacePrecificacao.h"
#include "pricing/uTarifaCalculo.h"
#include "pricing/uTarifaPartidas.h"
#include "pricing/uTarifaTributos.h"

class TSMTarifa : public TFacePrecificacao {
public:
    using TDateTime = platform::TDateTime;
    using Currency = platform::Currency;

    // Calls the services' Publish functions in this order: fare forms, departures, taxes.
    static void Publish(platform::rpc::MethodTable<TSMTarifa>& t);

    // The services, each built for the call on the face's connections.
    TTarifaCalculo Calculo() const;
    TTarifaPartidas Partidas() const;
    TTarifaTributos Tributos() const;
};
