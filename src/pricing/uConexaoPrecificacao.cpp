// uConexaoPrecificacao: the connection of the fare, discount and pricing services (see
// uConexaoPrecificacao.h).
#include "pricing/uConexaoPrecificacao.h"

#include "host/uSMContainer.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

platform::Connection* TConexaoPrecificacao::Gravacao() const {
    if (FConexao) return FConexao;
    return Servidor().ConexaoMysqlGravacao();
}

platform::Connection* TConexaoPrecificacao::Leitura() const {
    if (FConexao) return FConexao;
    return Servidor().ConexaoMysqlLeitura();
}

std::unique_ptr<platform::Query> TConexaoPrecificacao::QueryGravacao(const std::string& sql) const {
    auto q = std::make_unique<platform::Query>();
    q->SetConnection(Gravacao());
    q->SetSQL(sql);
    return q;
}

std::unique_ptr<platform::Query> TConexaoPrecificacao::QueryLeitura(const std::string& sql) const {
    std::unique_ptr<platform::Query> q;
    if (FConexao) {
        q = std::make_unique<platform::Query>();
        q->SetConnection(FConexao);
    } else {
        q = Servidor().CriarADQueryLeitura();
    }
    q->SetSQL(sql);
    return q;
}
