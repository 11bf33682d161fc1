// The BP-e module's files share these: its statements run on the session's connections
// (host/uConexoesSessao.h), and a NULL column reads as "".
#pragma once

#include <string>

#include "host/uConexoesSessao.h"
#include "platform/db/Query.h"

namespace bpe_modulo {

using conexoessessao::Gravacao;
using conexoessessao::Leitura;
inline std::string TextoOuVazio(const platform::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }

}  // namespace bpe_modulo
