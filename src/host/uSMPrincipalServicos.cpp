// uSMPrincipalServicos: the principal module's small look-ups and writers (see
// uSMPrincipal.h).
#include "host/uSMPrincipal.h"

void TSMPrincipal::PublishServicos(platform::rpc::MethodTable<TSMPrincipal>&) {}
