// uSMPrecificacao: `TSMPrecificacao` (registration DSPrecificacao), the pricing module, the
// published face of its services: the company's own pricing rules, the check whether a
// rule of the outside dynamic-pricing service applies, the seat spaces of a trip, the
// calculation memory of a sold ticket and the two fare pipelines that price a seat or a
// whole seat map. Every value is bound; the pipelines write nothing.
//
// Each topic is a service with a header of its own, which states its connection and
// transactions, and publishes its members on this class through the accessor below
// (MethodTable::Service); Publish (uSMPrecificacao.cpp) calls them in the order clients
// have always seen:
//   uPrecificacaoRegras.h    own rules, the outside service's checks, seat spaces, the
//                            error log
//   uPrecificacaoPipeline.h  BuscarTarifaDescontoV1 and BuscarTarifaDesconto
//   uPrecificacaoMemoria.h   the calculation memory of a ticket
// uSMPrecificacao.cpp also holds the helpers the files of the module share
// (uSMPrecificacaoComum.h).
// Other modules build the service they need on the connection they use
// (TPrecificacaoPipeline(&conexao).BuscarTarifaDescontoV1(...)) instead of creating this
// class (docs/architecture.md, "Neighbours call services, not the face"). The class
// derives from its services, so that a holder of it (the sales
// companions) reaches each step directly; it holds no forwards.
#pragma once

#include "platform/rpc/Module.h"
#include "pricing/uPrecificacaoMemoria.h"
#include "pricing/uPrecificacaoPipeline.h"
#include "pricing/uPrecificacaoRegras.h"

class TSMPrecificacao : public platform::rpc::ServerModule,
                        public TPrecificacaoRegras,
                        public TPrecificacaoPipeline,
                        public TPrecificacaoMemoria {
public:
    using TDateTime = platform::TDateTime;
    using Currency = platform::Currency;

    // The form holds no datasets: the destruction handler has nothing to close.
    void OnDestroy() override {}

    // Calls the services' Publish functions in this order: rules, pipelines, memory.
    static void Publish(platform::rpc::MethodTable<TSMPrecificacao>& t);

    // In process: run every statement of every service on this connection instead of the
    // session's write and read connections (a caller's transaction, a test's own
    // connection). Not owned.
    void SetConexao(platform::Connection* c);

    // The services of this session (present while the module is).
    TPrecificacaoRegras& Regras() { return *this; }
    TPrecificacaoPipeline& Pipeline() { return *this; }
    TPrecificacaoMemoria& Memoria() { return *this; }
};
