// uConexaoPrecificacao: the connections of the pricing services (see
// uConexaoPrecificacao.h).
#include "pricing/uConexaoPrecificacao.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {

// Creates a query that is tied to one connection and holds its statement but is not yet opened;
// QueryGravacao and QueryLeitura differ only in the connection they pass, and the caller owns the
// result.
std::unique_ptr<platform::Query> NovaQuery(platform::Connection* c, const std::string& sql) {
    auto q = std::make_unique<platform::Query>();
    q->SetConnection(c);
    q->SetSQL(sql);
    return q;
}

}  // namespace

std::unique_ptr<platform::Query> TConexaoPrecificacao::QueryGravacao(const std::string& sql) const {
    return NovaQuery(FGravacao, sql);
}

std::unique_ptr<platform::Query> TConexaoPrecificacao::QueryLeitura(const std::string& sql) const {
    return NovaQuery(FLeitura, sql);
}
