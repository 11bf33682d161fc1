// uVendasOperador: checks and small steps the recording, reservation and channel-
// confirmation paths share: the refusals of bad input every recording makes before it
// writes, and the link from replaced reservations to the reservation that replaced them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "sales/recording/uLinhaVenda.h"

class TDetalhePassagem;
namespace platform {
class Connection;
}

namespace vendasoperador {

// Raises "Valor negativo não é aceito em <rótulo>: <valor>." for an amount below zero.
void RecusarValorNegativo(const char* Rotulo, platform::Currency Valor);
// The same for every amount column of a recording row that it carries (fare, insurance,
// boarding fee, toll, ferry, total, real and promotional fare).
void RecusarValoresNegativos(const TLinhaVenda& Linha);
// Raises when the row's Total (when it has one) lies outside what its parts add up to:
// at most fare + insurance + boarding fee + toll (Adicional when the row has no Pedagio)
// + ferry + intermediation + service fee, at least fare + insurance + boarding fee + toll
// less every discount the row carries. Terminals count the ferry, intermediation and
// service fee in the total or inside the fare, and a fare before or after its discounts,
// so only a total no reading of the parts gives is refused.
void RecusarTotalForaDaSoma(const TLinhaVenda& Linha);

// Raises when the trip id names no trip row (0: no trip, passes).
void VerificarViagemExiste(int32_t Viagem_Id, platform::Connection* Conexao);
// Raises when a named departure (day and time of a line and direction, '1'/'2' or
// 'Ida'/'Volta') is neither a trip row nor a schedule of the line leaving at that time.
// A record without a departure day (an open-date ticket) passes.
void VerificarPartidaExiste(const std::string& Linha, const std::string& Sentido, platform::TDateTime Saida,
                            platform::TDateTime HoraSaida, platform::Connection* Conexao);

// Raises when a valid ticket other than Passagem_Id already carries the form (company
// code, model, series, number as stored, or as given: they are padded here); a form
// number is used once. A form without a number passes. Takes the form's guard first (a
// row lock to the end of the caller's transaction, which it requires), so that of two
// recordings of one number the second waits for the first and then sees its ticket.
void VerificarFormularioLivre(const std::string& Codigo, const std::string& Modelo, const std::string& Serie,
                              const std::string& Bilhete, int32_t Passagem_Id, platform::Connection* Conexao);

// The refusals of bad input for a route that writes a whole ticket record as the caller
// sent it (open-date, voucher and BP-e writers): no amount below zero, a named trip that
// exists, a named departure that exists. A record without a departure day is an open-date
// ticket and passes the last one.
template <class Registro>
void RecusarRegistroInvalido(const Registro& m, platform::Connection* Conexao) {
    RecusarValorNegativo("tarifa", m.Tarifa);
    RecusarValorNegativo("seguro", m.Seguro);
    RecusarValorNegativo("taxa de embarque", m.TaxaEmb);
    RecusarValorNegativo("pedágio", m.Pedagio);
    RecusarValorNegativo("balsa", m.Balsa);
    RecusarValorNegativo("excesso de bagagem", m.ExcBag);
    RecusarValorNegativo("tarifa real", m.TarifaReal);
    VerificarViagemExiste(m.Viagem_Id, Conexao);
    VerificarPartidaExiste(m.CodLin, m.Sentido, m.Saida, m.HorInic, Conexao);
}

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

// Sets a ticket that a substitution, voucher issue or exclusion had put aside back to
// valid ("N"), as every undo does: under the seat guard of its seat and departure, and
// refused with "Poltrona <n> já vendida ou reservada neste trecho." when a valid ticket or
// live reservation other than it (and than Saindo, a ticket the same transaction removes)
// holds the seat on an overlapping stretch. A ticket without a seat or departure, already
// valid, or not found is set without a check. Inside the caller's transaction, which must
// read committed rows (the check after the guard sees what the guard's last holder wrote).
void ReativarPassagem(platform::Connection* Conexao, int32_t Passagem_Id, int32_t Saindo = 0);

// The reservations ("N") that hold the detail's seat on its trip and stretch.
std::vector<int32_t> ReservasValidasDaPoltrona(const TDetalhePassagem& Passagem, platform::Connection* Conexao);
// Of those, the ones now replaced ("S") get a replacement link (type 6) to Nova.
void VincularReservasSubstituidas(const std::vector<int32_t>& Reservas, int32_t Nova, platform::Connection* Conexao);

}  // namespace vendasoperador
