// uSMVendasVerificacoes: the travel-date check of TServicoVerificacoes
// (confirmation/uServicoVerificacoes.h) and the face's forward: whether sales go by the
// travel date on a day.
#include "host/uSMContainer.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/uSMVendas.h"
#include "sales/queries/uConsultasRegrasVenda.h"

void TSMVendas::PublishVerificacoes(platform::rpc::MethodTable<TSMVendas>& t) {
    t.Publish("VendaPorDataViagemVigencia", &TSMVendas::VendaPorDataViagemVigencia, {"DataViagem"}).Reads();
}

bool TSMVendas::VendaPorDataViagemVigencia(TDateTime DataViagem) {
    return Verificacoes().VendaPorDataViagemVigencia(DataViagem);
}

bool TServicoVerificacoes::VendaPorDataViagemVigencia(TDateTime DataViagem) {
    return consultasregrasvenda::VendaPorDataViagemVigencia(*VelumarServidor->ConexaoMysqlLeitura(), DataViagem);
}
