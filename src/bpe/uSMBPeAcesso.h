// The BP-e module's files share these: its statements run on the session's connections,
// and a NULL column reads as "".
#pragma once

#include <string>

#include "host/uSMContainer.h"
#include "platform/db/Query.h"

namespace bpe_modulo {

inline platform::Connection* Gravacao() { return Servidor().ConexaoMysqlGravacao(); }
inline platform::Connection* Leitura() { return Servidor().ConexaoMysqlLeitura(); }
inline std::string TextoOuVazio(const platform::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }

}  // namespace bpe_modulo
