// uSMVendasVerificacoes: the sale-side checks other sale paths ask before pricing: whether
// sales go by the travel date on a day.
#include "host/uSMContainer.h"
#include "sales/uSMVendas.h"

void TSMVendas::PublishVerificacoes(platform::rpc::MethodTable<TSMVendas>& t) {
    t.Publish("VendaPorDataViagemVigencia", &TSMVendas::VendaPorDataViagemVigencia, {"DataViagem"});
}

bool TSMVendas::VendaPorDataViagemVigencia(TDateTime DataViagem) {
    return VelumarServidor->VendaPorDataViagemVigencia(DataViagem);
}
