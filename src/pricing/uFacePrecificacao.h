// uFacePrecificacao: `TFacePrecificacao`, what the four published faces of pricing
// (TSMEvento, TSMTarifa, TSMDesconto, TSMPrecificacao) share: the connections their
// accessors build each service on. A face holds no service; an accessor builds one per call
// on the write and read connections of the call context the face was handed
// (host/uContextoChamada.h), or on the one connection given with SetConexao (a caller's
// transaction, a test's own connection) for both.
#pragma once

#include "platform/rpc/Module.h"

namespace platform {
class Connection;
}

class TFacePrecificacao : public platform::rpc::ServerModule {
public:
    // The faces hold no datasets: the destruction handler has nothing to close.
    void OnDestroy() override {}

    // In process: every service this face hands out runs on this connection, read and write
    // side alike. Not owned; it outlives the face.
    void SetConexao(platform::Connection* c) { FConexao = c; }

protected:
    platform::Connection& Gravacao() const;
    platform::Connection& Leitura() const;

private:
    platform::Connection* FConexao = nullptr;
};
