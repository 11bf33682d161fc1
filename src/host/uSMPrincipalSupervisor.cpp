// uSMPrincipalSupervisor: supervisor approval, agency status and user sections of the
// principal module (see uSMPrincipal.h).
#include "host/uSMPrincipal.h"

void TSMPrincipal::PublishSupervisor(platform::rpc::MethodTable<TSMPrincipal>&) {}
