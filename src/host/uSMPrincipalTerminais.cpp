// uSMPrincipalTerminais: registration of point-of-sale terminals and their authorisation
// for agencies under restriction (see uSMPrincipal.h).
#include "host/uSMPrincipal.h"

void TSMPrincipal::PublishTerminais(platform::rpc::MethodTable<TSMPrincipal>&) {}
