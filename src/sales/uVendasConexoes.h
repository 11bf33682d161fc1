// The sales files run their statements on the session's two connections; one definition
// here, so that the files can be compiled together.
#pragma once

#include "host/uSMContainer.h"

namespace vendasconexoes {

inline platform::Connection* Gravacao() { return VelumarServidor->ConexaoMysqlGravacao(); }
inline platform::Connection* Leitura() { return VelumarServidor->ConexaoMysqlLeitura(); }

}  // namespace vendasconexoes
