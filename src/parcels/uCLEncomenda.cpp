// uCLEncomenda: the field tables of the parcel's transfer classes, built here once, and the
// parcel's constructor. The precompiled header brings Transfer.h (and the person and
// agency headers come first) in their declaring form, so the switch of VELUMAR_TRANSFER
// (platform/rpc/Transfer.h) is turned to defining by hand for this unit's own header only.
#include "base/uCLPessoa.h"
#include "base/uCLSeccionamento.h"
#include "platform/rpc/Transfer.h"

#undef VELUMAR_TRANSFER_FUNCTION
#define VELUMAR_TRANSFER_FUNCTION(decl, ...) decl __VA_ARGS__
#include "parcels/uCLEncomenda.h"

TEncomenda::TEncomenda() : DataRegistro(platform::Now()), HoraRegistro(DataRegistro) {}
