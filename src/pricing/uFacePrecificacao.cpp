// uFacePrecificacao: the connections of the pricing faces (see uFacePrecificacao.h).
#include "pricing/uFacePrecificacao.h"

#include "host/uContextoChamada.h"

platform::Connection& TFacePrecificacao::Gravacao() const {
    return FConexao ? *FConexao : *ContextoDe(*this).ConexaoMysqlGravacao();
}

platform::Connection& TFacePrecificacao::Leitura() const {
    return FConexao ? *FConexao : *ContextoDe(*this).ConexaoMysqlLeitura();
}
