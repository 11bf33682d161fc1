// The sales files' name for the session's connections (host/uConexoesSessao.h).
#pragma once

#include "host/uConexoesSessao.h"

namespace vendasconexoes = conexoessessao;

namespace vendaslog {

// The service-log line the sales files write at their trace points.
inline void Debug(const std::string& texto) { VelumarServidor->InserirLog(texto); }

}  // namespace vendaslog
