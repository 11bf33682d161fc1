// TPassosGravacao: the steps of other sales topics that the recording routes
// (TGravacaoVenda) call, named here so that what a recording leans on is read in one
// place instead of being found member by member. The sales module of the session
// implements them today (its members of the same names); as a topic becomes a service of
// its own, its steps leave this list and the recording is given that service instead.
//
// Each step runs where its own topic says (most on the caller's connection, inside the
// caller's transaction). Not thread-safe: one instance serves one session, whose calls
// run one at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"

class TDetalhePassagem;
namespace platform {
class Connection;
}  // namespace platform

class TPassosGravacao {
public:
    using TDateTime = platform::TDateTime;

    // The module's log writer (uSMVendas.cpp).
    virtual void Log(const std::string& sMsg, const std::string& sArquivo) = 0;

    // Permissions and checks (confirmation/).
    virtual bool VerificarPermissao(const std::string& Permissao, int32_t IdUser) = 0;
    virtual bool VendaPorDataViagemVigencia(TDateTime DataViagem) = 0;

    // Seats (confirmation/uSMVendasPoltronas.cpp).
    virtual void VerificarHorarioPassagem(const TDetalhePassagem& Passagem, platform::Connection* Conexao,
                                          int32_t Conexao_Id) = 0;
    virtual void VerificarPoltronaReserva(const TDetalhePassagem& Passagem, platform::Connection* Conexao) = 0;
    virtual void LiberarSemaforoPoltrona(const TDetalhePassagem& Passagem, platform::Connection* Conexao) = 0;

    // Forms (confirmation/uSMVendasImpressos.cpp).
    virtual void MarcarImpressoComoUtilizado(const std::string& Empresa, const std::string& Modelo,
                                             const std::string& Serie, int32_t Numero,
                                             platform::Connection* Conexao) = 0;

protected:
    ~TPassosGravacao() = default;
};
