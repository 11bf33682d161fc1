// A host file that includes a module's header: the layer check must refuse this tree.
#pragma once
#include "host/uSMContainer.h"
#include "sales/uSMVendas.h"
