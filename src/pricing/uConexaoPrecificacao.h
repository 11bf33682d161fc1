// uConexaoPrecificacao: `TConexaoPrecificacao`, the connection the fare, discount and
// pricing services run on: the one their builder gave (a caller's transaction, a test's
// own connection; not owned), else the calling session's write or read connection, taken
// at each statement. The services derive from it; their faces pass SetConexao on to it.
#pragma once

#include <memory>
#include <string>

namespace platform {
class Connection;
class Query;
}  // namespace platform

class TConexaoPrecificacao {
public:
    explicit TConexaoPrecificacao(platform::Connection* Conexao = nullptr) : FConexao(Conexao) {}

    // In process: run every statement on this connection instead of the session's.
    void SetConexao(platform::Connection* c) { FConexao = c; }

protected:
    platform::Connection* ConexaoDada() const { return FConexao; }
    // The given connection, else the session's write (read) connection.
    platform::Connection* Gravacao() const;
    platform::Connection* Leitura() const;
    // A new query with its statement on the connection Gravacao names; for reading, a
    // query of the session's read side unless a connection was given.
    std::unique_ptr<platform::Query> QueryGravacao(const std::string& sql) const;
    std::unique_ptr<platform::Query> QueryLeitura(const std::string& sql) const;

private:
    platform::Connection* FConexao = nullptr;
};
