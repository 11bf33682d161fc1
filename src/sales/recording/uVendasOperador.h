// uVendasOperador: checks and small steps the recording, reservation and channel-
// confirmation paths share: the operator code a detail carries against the session's
// principal, the refusals of bad input every recording makes before it writes, and the
// link from replaced reservations to the reservation that replaced them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Currency.h"

class TDetalhePassagem;
namespace platform {
class Connection;
class DataSet;
}

namespace vendasoperador {

// On a TCP session the employee code (PessoaFuncionario.CodigoSAT, blanks ignored) must
// be the principal user's own; raises the principal's refusal otherwise. Web and
// in-process callers pass.
void VerificarOperadorDoPrincipal(const std::string& CodigoSAT);

// Raises "Valor negativo não é aceito em <rótulo>: <valor>." for an amount below zero.
void RecusarValorNegativo(const char* Rotulo, platform::Currency Valor);
// The same for every amount column of a recording row that it carries (fare, insurance,
// boarding fee, toll, ferry, total, real and promotional fare).
void RecusarValoresNegativos(platform::DataSet& Linha);

// Raises when the trip id names no trip row (0: no trip, passes).
void VerificarViagemExiste(int32_t Viagem_Id, platform::Connection* Conexao);

// Raises when a valid ticket other than Passagem_Id already carries the form (company
// code, model, series, number as stored, or as given: they are padded here); a form
// number is used once. A form without a number passes.
void VerificarFormularioLivre(const std::string& Codigo, const std::string& Modelo, const std::string& Serie,
                              const std::string& Bilhete, int32_t Passagem_Id, platform::Connection* Conexao);

// The reservations ("N") that hold the detail's seat on its trip and stretch.
std::vector<int32_t> ReservasValidasDaPoltrona(const TDetalhePassagem& Passagem, platform::Connection* Conexao);
// Of those, the ones now replaced ("S") get a replacement link (type 6) to Nova.
void VincularReservasSubstituidas(const std::vector<int32_t>& Reservas, int32_t Nova, platform::Connection* Conexao);

}  // namespace vendasoperador
