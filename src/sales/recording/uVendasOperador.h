// uVendasOperador: checks and small steps the recording, reservation and channel-
// confirmation paths share: the refusals of bad input every recording makes before it
// writes, and the link from replaced reservations to the reservation that replaced them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

class TDetalhePassagem;
namespace platform {
class Connection;
class DataSet;
}

namespace vendasoperador {

// Raises "Valor negativo não é aceito em <rótulo>: <valor>." for an amount below zero.
void RecusarValorNegativo(const char* Rotulo, platform::Currency Valor);
// The same for every amount column of a recording row that it carries (fare, insurance,
// boarding fee, toll, ferry, total, real and promotional fare).
void RecusarValoresNegativos(platform::DataSet& Linha);
// Raises when the row's Total (when it has one) lies outside what its parts add up to:
// at most fare + insurance + boarding fee + toll (Adicional when the row has no Pedagio)
// + ferry + intermediation + service fee, at least fare + insurance + boarding fee + toll
// less every discount the row carries. Terminals count the ferry, intermediation and
// service fee in the total or inside the fare, and a fare before or after its discounts,
// so only a total no reading of the parts gives is refused.
void RecusarTotalForaDaSoma(platform::DataSet& Linha);

// Raises when the trip id names no trip row (0: no trip, passes).
void VerificarViagemExiste(int32_t Viagem_Id, platform::Connection* Conexao);

// Raises when a valid ticket other than Passagem_Id already carries the form (company
// code, model, series, number as stored, or as given: they are padded here); a form
// number is used once. A form without a number passes.
void VerificarFormularioLivre(const std::string& Codigo, const std::string& Modelo, const std::string& Serie,
                              const std::string& Bilhete, int32_t Passagem_Id, platform::Connection* Conexao);

// For a route that writes a whole ticket record, seat and departure included, as the
// caller sent it: takes the seat guard of the departure (line, direction '1'/'2' or
// 'Ida'/'Volta', departure day and time) and runs the seat check (on the departure's map,
// not taken on an overlapping stretch by another ticket, reservation or hold; Passagem_Id
// is the ticket being rewritten, 0 for a new one). A record without a seat number or a
// departure day takes neither. Inside the caller's transaction, before it writes.
void GuardarEVerificarPoltrona(platform::Connection* Conexao, const std::string& Linha, const std::string& Sentido,
                               platform::TDateTime Saida, platform::TDateTime HoraSaida, const std::string& Poltrona,
                               const std::string& Embarque, const std::string& Desembarque,
                               const std::string& Agencia, const std::string& Operador, int32_t Passagem_Id);

// The reservations ("N") that hold the detail's seat on its trip and stretch.
std::vector<int32_t> ReservasValidasDaPoltrona(const TDetalhePassagem& Passagem, platform::Connection* Conexao);
// Of those, the ones now replaced ("S") get a replacement link (type 6) to Nova.
void VincularReservasSubstituidas(const std::vector<int32_t>& Reservas, int32_t Nova, platform::Connection* Conexao);

}  // namespace vendasoperador
