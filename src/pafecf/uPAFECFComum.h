// uPAFECFComum: what the files of TSMPAFECF share: the printer id by serial, a counter
// text as an integer, and the packet of a query on the connection given.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

class TContextoChamada;

namespace platform {
class Connection;
class Query;
}  // namespace platform

namespace pafecf {

// The id of the printer of that serial (and point of sale, when pdv is given); 0 when none.
int32_t IdECFItem(platform::Connection* c, const std::string& serial);
int32_t IdECFItemPDV(platform::Connection* c, const std::string& serial, int32_t pdv);

inline constexpr const char* kMsgImpressoraOutroSeccionamento =
    "Operação recusada: a impressora fiscal pertence a outro seccionamento.";
inline constexpr const char* kMsgImpressoraNaoEncontrada = "Impressora fiscal não encontrada.";

// The owner check of every fiscal write: on a TCP session the printer (ECFItem.Id) must
// belong to the principal's agency (the agency of its ECF row), read on `c`. A printer
// whose agency cannot be told (no ECF row, no agency recorded) is refused with
// kMsgImpressoraOutroSeccionamento, and so is printer 0 (no printer of the serial sent),
// with kMsgImpressoraNaoEncontrada: a row of no printer would be nobody's. Web and
// in-process callers pass, as every principal check lets them.
void VerificarImpressoraDoPrincipal(platform::Connection* c, int32_t ecfItem);
// The same for the printer of a Bloco X row; an id that names no row passes (the writer
// then changes nothing).
void VerificarBlocoXDoPrincipal(platform::Connection* c, int32_t blocoX);

// A counter the printer reports ("000045") as an integer; a text that is not one (an
// empty one included) raises the conversion error before anything is written.
int32_t Contador(const std::string& texto);

// The query's rows as a data packet (the query is closed).
platform::Variant Pacote(TContextoChamada& ctx, platform::Query& q);

// Binds :DataInicial and :DataFinal as dates (the time cut off).
void VincularPeriodo(platform::Query& q, platform::TDateTime inicial, platform::TDateTime final);

// Binds a text as given, or NULL when it is empty (an optional filter).
void VincularTextoOuNulo(platform::Query& q, const char* nome, const std::string& valor);

// The first and last day of month `mes` of year `ano`, through the day/month/year texts: a
// month or year that makes no date raises the conversion error.
void Mes(int32_t mes, int32_t ano, platform::TDateTime& inicial, platform::TDateTime& final);

// A setting, or its default when the deployment has not set it.
std::string Configuracao(TContextoChamada& ctx, const char* nome, const char* padrao = "");

// The process-wide local write connection; raises when there is none.
platform::Connection* ConexaoLocal(TContextoChamada& ctx);

// A Bloco X row still to be sent: never sent, or its receipt says it was not generated.
inline constexpr const char* kBlocoXPendente = "(BlocoX.Enviado = 0 OR BlocoX.ReciboFisco LIKE 'Não gerado%')";

// The type of a ticket's trip (alias Passagem): that of the first confirmed trip of its
// line, direction, day and departure time; NULL when none.
std::string SqlTipoViagem();

// The tickets of a printer printed on a day (:ECFItem_Id, :Data) with their fare, fees and
// boarding state, in the order of the states and, within one, of the coupons: the items
// of a Bloco X file.
std::string SqlItensBlocoX();

}  // namespace pafecf
