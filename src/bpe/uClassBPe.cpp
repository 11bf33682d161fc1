// The field tables of the BP-e transfer classes, built once here (platform/rpc/Transfer.h
// has a header only declare them). Every header uClassBPe.h includes comes first, declared
// as usual, so that only this unit's own tables are defined below: the base tables live in
// base/uTransferencias.cpp and defining them here too would be a second definition.
#include "base/uTipo_Base.h"
#include "bpe/KaBPe.Adicionais.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

#undef VELUMAR_TRANSFER_FUNCTION
#define VELUMAR_TRANSFER_FUNCTION(decl, ...) decl __VA_ARGS__
#include "bpe/uClassBPe.h"
