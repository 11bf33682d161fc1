// uSMEvento: the reference look-up module's method table (see uSMEvento.h).
#include "pricing/uSMEvento.h"

void TSMEvento::Publish(platform::rpc::MethodTable<TSMEvento>& t) {
    TEventoSeccionamento::Publish(t);
    TEventoUF::Publish(t);
    TEventoLinha::Publish(t);
    TEventoPessoa::Publish(t);
    TEventoPasse::Publish(t);
}
