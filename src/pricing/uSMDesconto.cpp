// uSMDesconto: the discount module's method table and connection (see uSMDesconto.h).
#include "pricing/uSMDesconto.h"

void TSMDesconto::Publish(platform::rpc::MethodTable<TSMDesconto>& t) {
    TDescontoRegra::Publish(t);
    TDescontoCupom::PublishBusca(t);
    TDescontoAutorizado::Publish(t);
    TDescontoCupom::PublishVerificacao(t);
}

void TSMDesconto::SetConexao(platform::Connection* c) {
    Regra().SetConexao(c);
    Cupom().SetConexao(c);
    Autorizado().SetConexao(c);
}
