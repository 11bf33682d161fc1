// uSMPrincipalAtualizacao: server assignment, version checks and updates of the principal
// module (see uSMPrincipal.h).
#include "host/uSMPrincipal.h"

void TSMPrincipal::PublishAtualizacao(platform::rpc::MethodTable<TSMPrincipal>&) {}
