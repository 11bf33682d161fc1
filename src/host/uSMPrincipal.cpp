// uSMPrincipal: the principal module's method table, its creation and destruction, and
// the dataset provider `DSPParametro` through which the back-office client reads and
// edits the database parameters (see uSMPrincipal.h for the other files of the class).
#include "host/uSMPrincipal.h"

void TSMPrincipal::Publish(platform::rpc::MethodTable<TSMPrincipal>& t) {
    PublishLogin(t);
    PublishTerminais(t);
    PublishServicos(t);
    PublishAtualizacao(t);
    PublishSupervisor(t);
}

void TSMPrincipal::OnCreate() {
    platform::rpc::ProviderDefinition d;
    d.sql = "SELECT * FROM Parametro ORDER BY Nome ASC";
    d.updateTable = "Parametro";
    d.keyFields = "Id";
    AddProvider("DSPParametro", std::move(d));
}

void TSMPrincipal::OnDestroy() {}
