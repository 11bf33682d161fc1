// uConexaoPrecificacao: `TConexaoPrecificacao`, the connections the reference, fare,
// discount and pricing services run on, given by whoever builds the service: the session's
// write and read connections (the faces' accessors), or one connection for both (a caller's
// transaction, a test's own connection). Not owned; they outlive the service. There is no
// fallback to the session: a service reads and writes only where its builder said.
#pragma once

#include <memory>
#include <string>

namespace platform {
class Connection;
class Query;
}  // namespace platform

class TConexaoPrecificacao {
public:
    TConexaoPrecificacao(platform::Connection& Gravacao, platform::Connection& Leitura)
        : FGravacao(&Gravacao), FLeitura(&Leitura) {}
    // Reads and writes on the one connection (inside its transaction when one is open).
    explicit TConexaoPrecificacao(platform::Connection& Conexao) : TConexaoPrecificacao(Conexao, Conexao) {}

protected:
    platform::Connection* Gravacao() const { return FGravacao; }
    platform::Connection* Leitura() const { return FLeitura; }
    // A new query with its statement on the write (read) connection.
    std::unique_ptr<platform::Query> QueryGravacao(const std::string& sql) const;
    std::unique_ptr<platform::Query> QueryLeitura(const std::string& sql) const;

private:
    platform::Connection* FGravacao;
    platform::Connection* FLeitura;
};
