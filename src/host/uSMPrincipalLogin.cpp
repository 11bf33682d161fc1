// uSMPrincipalLogin: the operator's login on the principal module (see uSMPrincipal.h).
#include "host/uSMPrincipal.h"

void TSMPrincipal::PublishLogin(platform::rpc::MethodTable<TSMPrincipal>&) {}
