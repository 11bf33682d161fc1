// uTipo: the shared-types unit of the system. Its transfer classes, records and
// enumerations travel between clients and server modules as "uTipo.<Class>"; they are
// kept in one header per topic, and this header brings them all in.
#pragma once

#include "base/uTipo_Agencia.h"
#include "base/uTipo_Base.h"
#include "base/uTipo_Email.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Horario.h"
#include "base/uTipo_Pagamento.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Pessoa.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Substituicao.h"
#include "base/uTipo_Tarifa.h"
