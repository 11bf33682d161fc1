// The field tables of the ticket, schedule and substitution transfer classes (see
// uTransferencias.cpp). The headers they include whose tables uTransferenciasTarifa.cpp
// builds come first, declared only; then the tables are switched to definitions, as
// VELUMAR_TRANSFER_DEFINITIONS does from the start (a table built twice fails the link).
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Tarifa.h"

#undef VELUMAR_TRANSFER_FUNCTION
#define VELUMAR_TRANSFER_FUNCTION(decl, ...) decl __VA_ARGS__

#include "base/uCLPassagem.h"
#include "base/uTipo_Horario.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Substituicao.h"
