// The field tables of the fare and session transfer classes (see uTransferencias.cpp).
#define VELUMAR_TRANSFER_DEFINITIONS

#include "base/KaDesconto.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Tarifa.h"
