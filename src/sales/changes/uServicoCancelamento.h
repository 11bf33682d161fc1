// uServicoCancelamento: `TServicoCancelamento`, the cancellation record every ticket
// cancellation writes, published on the sales module (GravarPassagemCancelamento) by
// Publish. It neither changes the ticket's status nor writes its history (the cancelling
// operation does both).
//
// Connection: the write connection it is given; no transaction of its own, so the record
// and the virtual boarding fee's cancellation join the caller's. One instance serves one
// session (it holds that session's connection).
#pragma once

#include <cstdint>
#include <string>

#include "platform/rpc/Module.h"

class TSMVendas;
class TSessao;
namespace platform {
class Connection;
}

class TServicoCancelamento {
public:
    explicit TServicoCancelamento(platform::Connection& Gravacao) : gravacao_(Gravacao) {}

    // The cancellation record of the sales module, published as its member.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // As below for the user and agency of pSessao, which on TCP must be the principal's.
    void GravarPassagemCancelamento(int32_t MSGPA50_Id, const TSessao& pSessao, const std::string& pObs);

    // The ticket's virtual boarding fee cancelled where its company issues one at the
    // agency, and one PassagemCancelamento row with the user, agency and note given (the
    // last cancelling user and agency win).
    void GravarPassagemCancelamento(int32_t MSGPA50_Id, int32_t Usuario_Id, int32_t Seccionamento_Id,
                                    const std::string& pObs);
    // The PassagemCancelamento row alone (no virtual-fee step), for the sale cancellation.
    void GravarRegistro(int32_t MSGPA50_Id, int32_t Usuario_Id, int32_t Seccionamento_Id, const std::string& pObs);

private:
    platform::Connection& gravacao_;
};
