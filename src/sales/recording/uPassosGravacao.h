// TPassosGravacao: the steps of other sales topics that the recording routes
// (TGravacaoVenda) call, named here so that what a recording leans on is read in one
// place instead of being found member by member. The sales module of the session
// implements them today (its members of the same names); as a topic becomes a service of
// its own, its steps leave this list and the recording is given that service instead.
//
// Each step runs where its own topic says (most on the caller's connection, inside the
// caller's transaction). Not thread-safe: one instance serves one session, whose calls
// run one at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"

class TDetalhePassagem;
class TServicoImpressos;
class TServicoPoltronas;
class TServicoVerificacoes;
namespace platform {
class Connection;
}  // namespace platform

class TPassosGravacao {
public:
    using TDateTime = platform::TDateTime;

    // The module's log writer (uSMVendas.cpp).
    virtual void Log(const std::string& sMsg, const std::string& sArquivo) = 0;

    // The services of the confirmation topics on the session's connections: permissions
    // and the travel-date rule, the seat checks and locks, the used flag of a ticket form
    // (confirmation/uServicoVerificacoes.h, uServicoPoltronas.h, uServicoImpressos.h).
    virtual TServicoVerificacoes Verificacoes() = 0;
    virtual TServicoPoltronas Poltronas() = 0;
    virtual TServicoImpressos Impressos() = 0;

protected:
    ~TPassosGravacao() = default;
};
