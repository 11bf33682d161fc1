// uFacePrecificacao: the connections of the pricing faces (see uFacePrecificacao.h).
#include "pricing/uFacePrecificacao.h"

#include "host/uSMContainer.h"

platform::Connection& TFacePrecificacao::Gravacao() const {
    return FConexao ? *FConexao : *Servidor().ConexaoMysqlGravacao();
}

platform::Connection& TFacePrecificacao::Leitura() const {
    return FConexao ? *FConexao : *Servidor().ConexaoMysqlLeitura();
}
