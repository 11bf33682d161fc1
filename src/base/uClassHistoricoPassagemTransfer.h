// uClassHistoricoPassagemTransfer: the wire form of `THistoricoPassagem`, for the methods
// that take a history entry the point of sale prepared (a passenger correction sends the
// entry that tells why). Kept apart from the class so that the many units that only
// write history entries do not depend on the transfer machinery.
#pragma once

#include "base/uClassHistoricoPassagem.h"
#include "platform/rpc/Transfer.h"

VELUMAR_TRANSFER(THistoricoPassagem, "uClassHistoricoPassagem", Passagem_Id, Operacao, Seccionamento_Codigo,
                 Seccionamento_Nome, Usuario_CodigoSAT, Usuario_Login, Usuario_Nome, Autorizacao, Texto)
