// uServicoCancelamento: `TServicoCancelamento`, the cancellation record every ticket
// cancellation writes, behind TSMVendas::GravarPassagemCancelamento. It neither changes
// the ticket's status nor writes its history (the cancelling operation does both).
//
// Connection: the write connection it is given; no transaction of its own, so the record
// and the virtual boarding fee's cancellation join the caller's. One instance serves one
// session (it holds that session's connection).
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class Connection;
}

class TServicoCancelamento {
public:
    explicit TServicoCancelamento(platform::Connection& Gravacao) : gravacao_(Gravacao) {}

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
