// uSMTarifa: the fare module's method table and connection (see uSMTarifa.h).
#include "pricing/uSMTarifa.h"

void TSMTarifa::Publish(platform::rpc::MethodTable<TSMTarifa>& t) {
    TTarifaCalculo::Publish(t);
    TTarifaPartidas::Publish(t);
    TTarifaTributos::Publish(t);
}

void TSMTarifa::SetConexao(platform::Connection* c) {
    Calculo().SetConexao(c);
    Partidas().SetConexao(c);
    Tributos().SetConexao(c);
}
