// The sales files' name for the session's connections (host/uConexoesSessao.h).
#pragma once

#include "host/uConexoesSessao.h"

namespace vendasconexoes = conexoessessao;
