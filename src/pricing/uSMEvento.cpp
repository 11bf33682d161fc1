// uSMEvento: the reference look-up module's method table (see uSMEvento.h).
#include "pricing/uSMEvento.h"

void TSMEvento::Publish(platform::rpc::MethodTable<TSMEvento>& t) {
    PublishSeccionamento(t);
    PublishUF(t);
    PublishLinha(t);
    PublishPessoa(t);
    PublishPasse(t);
}
