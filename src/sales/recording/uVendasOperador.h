// uVendasOperador: checks and small steps the reservation and channel-confirmation paths
// share: the operator code a detail carries against the session's principal, and the
// link from replaced reservations to the reservation that replaced them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TDetalhePassagem;
namespace platform {
class Connection;
}

namespace vendasoperador {

// On a TCP session the employee code (PessoaFuncionario.CodigoSAT, blanks ignored) must
// be the principal user's own; raises the principal's refusal otherwise. Web and
// in-process callers pass.
void VerificarOperadorDoPrincipal(const std::string& CodigoSAT);

// The reservations ("N") that hold the detail's seat on its trip and stretch.
std::vector<int32_t> ReservasValidasDaPoltrona(const TDetalhePassagem& Passagem, platform::Connection* Conexao);
// Of those, the ones now replaced ("S") get a replacement link (type 6) to Nova.
void VincularReservasSubstituidas(const std::vector<int32_t>& Reservas, int32_t Nova, platform::Connection* Conexao);

}  // namespace vendasoperador
