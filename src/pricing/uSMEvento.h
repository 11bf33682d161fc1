// uSMEvento: `TSMEvento` (registration DSCEvento), the module of reference look-ups, the
// published face of its services. A point-of-sale client calls it when the operator
// leaves a field: a typed code is looked up and its description or row comes back. Every
// method is stateless: one or a few statements on the calling session's read or write
// connection, as each method states, nothing kept.
//
// Each topic is a service with a header of its own, which states its connection and
// transactions; the face builds one per call through the accessor below, on the session's
// connections or the one SetConexao gave (uFacePrecificacao.h). A service knows no face:
// Publish (uSMEvento.cpp) lists each service's members through its accessor
// (MethodTable::Service), in the order clients have always seen:
//   uEventoSeccionamento.h  agencies, local time, kilometres, regions and date rules,
//                           parameters, e-mail queue
//   uEventoUF.h             places, states, ICMS, TEF/PIX stores, banks
//   uEventoLinha.h          lines, vehicles, products, schedules, ticket types, trip
//                           reasons, rebooking and substitution values
//   uEventoPessoa.h         persons, employees, RMD types, users
//   uEventoPasse.h          free passes
// Other modules build the service they need on the connection they use
// (TEventoSeccionamento(conexao).Seccionamento_UF(...)) instead of creating this class
// (docs/architecture.md, "Neighbours call services, not the face"). The face holds no
// service and no forwards.
//
// Whatever a caller sends reaches the database as a bound value. A client's `Filtro`
// goes through the filter validator over the statement's own tables (uSMEventoComum.h).
#pragma once

#include "pricing/uFacePrecificacao.h"
#include "pricing/uEventoLinha.h"
#include "pricing/uEventoPasse.h"
#include "pricing/uEventoPessoa.h"
#include "pricing/uEventoSeccionamento.h"
#include "pricing/uEventoUF.h"

class TSMEvento : public TFacePrecificacao {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;
    using Currency = platform::Currency;

    // Calls the services' Publish functions in this order: agencies, places and states,
    // lines, persons, free passes.
    static void Publish(platform::rpc::MethodTable<TSMEvento>& t);

    // The services, each built for the call on the face's connections.
    TEventoSeccionamento Seccionamento() const;
    TEventoUF UF() const;
    TEventoLinha Linha() const;
    TEventoPessoa Pessoa() const;
    TEventoPasse Passe() const;
};
