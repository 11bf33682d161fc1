// The sales files' way to a session connection they take only when a method needs it, from
// the call context their face hands them (host/uContextoChamada.h).
#pragma once

#include <functional>
#include <string>

#include "host/uConexoesSessao.h"
#include "host/uContextoChamada.h"

// The files not yet handed a context still name the session's connections directly.
namespace vendasconexoes = conexoessessao;

// One of the session's connections, asked for when a method needs it: the session may open
// it at that moment, and a service that never reaches a statement never opens one.
using TConexaoSessao = std::function<platform::Connection*()>;

namespace vendasconexao {

// The write or read connection of the session whose call runs when it is asked for. The
// context outlives the services built from it (the face holds it for the session).
inline TConexaoSessao Gravacao(const TContextoChamada& ctx) {
    return [&ctx] { return ctx.ConexaoMysqlGravacao(); };
}
inline TConexaoSessao Leitura(const TContextoChamada& ctx) {
    return [&ctx] { return ctx.ConexaoMysqlLeitura(); };
}

}  // namespace vendasconexao

namespace vendaslog {

// The service-log line the sales files write at their trace points.
inline void Debug(const TContextoChamada& ctx, const std::string& texto) { ctx.InserirLog(texto); }
inline void Debug(const std::string& texto) { VelumarServidor->InserirLog(texto); }

}  // namespace vendaslog
