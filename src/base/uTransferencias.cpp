// The field tables of every transfer class declared under base/: built here once instead of
// in each file that includes their headers (see VELUMAR_TRANSFER in platform/rpc/Transfer.h).
// A header that declares transfer classes joins this list, or that of uTransferenciasTarifa.cpp
// or uTransferenciasPassagem.cpp (the costliest tables, split off so that the three compile
// side by side); a missing one shows as an undefined VelumarTransferInfo when a program links.
#define VELUMAR_TRANSFER_DEFINITIONS

#include "base/uCLPassanger.h"
#include "base/uCLPessoa.h"
#include "base/uCLSeccionamento.h"
#include "base/uClassDetalhePassagem.h"
#include "base/uClassHistoricoPassagemTransfer.h"
#include "base/uClassLocalidade.h"
#include "base/uClassVendaPassagemAberta.h"
#include "base/uLayoutImpressao.h"
#include "base/uTipo_Agencia.h"
#include "base/uTipo_Email.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Pagamento.h"
#include "base/uTipo_Pessoa.h"
