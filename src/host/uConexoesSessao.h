// uConexoesSessao: the calling session's two connections, for module files that run their
// statements on them (`using conexoessessao::Gravacao;`). One definition here, so that
// files compiled together in one batch never define them twice. Both raise outside a
// running service object, like Servidor().
#pragma once

#include "host/uSMContainer.h"

namespace conexoessessao {

inline platform::Connection* Gravacao() { return Servidor().ConexaoMysqlGravacao(); }
inline platform::Connection* Leitura() { return Servidor().ConexaoMysqlLeitura(); }

}  // namespace conexoessessao
