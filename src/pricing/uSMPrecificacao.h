// uSMPrecificacao: `TSMPrecificacao` (registration DSPrecificacao), the pricing module, the
// published face of its services: the company's own pricing rules, the check whether a
// rule of the outside dynamic-pricing service applies, the seat spaces of a trip, the
// calculation memory of a sold ticket and the two fare pipelines that price a seat or a
// whole seat map. Every value is bound; the pipelines write nothing.
//
// Each topic is a service with a header of its own, which states its connection and
// transactions; the face builds one per call through the accessor below, on the session's
// connections or the one SetConexao gave (uFacePrecificacao.h). A service knows no face:
// Publish (uSMPrecificacao.cpp) lists each service's members through its accessor
// (MethodTable::Service), in the order clients have always seen:
//   uPrecificacaoRegras.h    own rules, the outside service's checks, seat spaces, the
//                            error log
//   uPrecificacaoPipeline.h  BuscarTarifaDescontoV1 and BuscarTarifaDesconto
//   uPrecificacaoMemoria.h   the calculation memory of a ticket
// uSMPrecificacao.cpp also holds the helpers the files of the module share
// (uSMPrecificacaoComum.h).
// Other modules build the service they need on the connection they use
// (TPrecificacaoPipeline(conexao).BuscarTarifaDescontoV1(...)) instead of creating this
// class (docs/architecture.md, "Neighbours call services, not the face"). The face
// holds no service and no forwards.
#pragma once

#include "pricing/uFacePrecificacao.h"
#include "pricing/uPrecificacaoMemoria.h"
#include "pricing/uPrecificacaoPipeline.h"
#include "pricing/uPrecificacaoRegras.h"

class TSMPrecificacao : public TFacePrecificacao {
public:
    using TDateTime = platform::TDateTime;
    using Currency = platform::Currency;

    // Calls the services' Publish functions in this order: rules, pipelines, memory.
    static void Publish(platform::rpc::MethodTable<TSMPrecificacao>& t);

    // The services, each built for the call on the face's connections.
    TPrecificacaoRegras Regras() const;
    TPrecificacaoPipeline Pipeline() const;
    TPrecificacaoMemoria Memoria() const;
};
