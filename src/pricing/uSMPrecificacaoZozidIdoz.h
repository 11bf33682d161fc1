// uSMPrecificacaoZozidIdoz: `TSMPrecificacaoZozidIdoz` (registration
// DSPrecificacaoZozididoz), the client of the outside dynamic-pricing service. One GET of
// "suggested_price/" under the address of the Parametro PrecificacaoZozidIdozURL, with the
// trip, sale, stretch, line and base fare of the request (values percent-encoded), and the
// reply's prices per seat category and space written back into the same request. Nothing
// else is priced here. The fare pipelines create it in process for each call.
#pragma once

#include "base/uTipo_Tarifa.h"
#include "platform/rpc/Module.h"

namespace platform {
class Connection;
}

class TSMPrecificacaoZozidIdoz : public platform::rpc::ServerModule {
public:
    void OnDestroy() override {}

    static void Publish(platform::rpc::MethodTable<TSMPrecificacaoZozidIdoz>& t);

    // In process: the line-code look-up on this connection instead of the session's
    // write connection. Not owned.
    void SetConexao(platform::Connection* c) { FConexao = c; }

    // Fills the price fields of ConsPrecificacao from the service's reply, or raises:
    // "RD: Falha ao carregar tarifa." when the service gives no answer or an HTTP error
    // (the cause written to log/PrecificacaoZozidIdoz.txt), the category's message for
    // a negative price, a Portuguese text for a reply of another shape.
    void BuscarRegraPrecificacaoZozidIdoz(TConsPrecificacaoV2& ConsPrecificacao);

    // Time-outs of the exchange (the host's settings; tests shorten them).
    long ConnectTimeoutMs = 60000;
    long TimeoutMs = 120000;

private:
    platform::Connection* FConexao = nullptr;
};
