// uAlpComum: what the files of the ALP module share: the owner checks of an ALP and of
// its issuing agent against the calling session's principal, and the messages the module
// raises in more than one place.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"

class TSessao;

namespace platform {
class Connection;
class Query;
}

inline constexpr const char* kMsgAlpDevolvidaAlterar = "Esta Alp já foi devolvida, não é possível ser alterada.";
inline constexpr const char* kMsgAlpOutroSeccionamento =
    "Operação recusada: a ALP pertence a outro seccionamento.";
inline constexpr const char* kMsgAgenteOutroUsuario =
    "Operação recusada: o agente emitente não é o usuário da sessão.";

namespace alp {

// A TCP write that names an ALP by id: the ALP's issuing agency (read on `c`, so within
// the writer's transaction) must be the principal's; an ALP with no issuing agency is
// refused. An id that names no ALP passes (the writer answers its own "not found"); web
// and in-process callers pass.
void VerificarAlpDoPrincipal(platform::Connection& c, int32_t Alp_Id);

// A write that adds rows under an ALP or one of its itineraries refuses an id that names
// none, whoever calls: rows hung on an id not yet used would belong to the row that later
// takes it. "ALP N não encontrada." / "Itinerário N da ALP não encontrado.", read on `c`.
void ExigirAlp(platform::Connection& c, int32_t Alp_Id);
void ExigirItinerario(platform::Connection& c, int32_t AlpPassagem_Id);

// ExigirAlp, then VerificarAlpDoPrincipal.
void VerificarAlpExistenteDoPrincipal(platform::Connection& c, int32_t Alp_Id);

// ExigirItinerario, then the itinerary's ALP must be the principal's (its issuing agency).
void VerificarItinerarioExistenteDoPrincipal(platform::Connection& c, int32_t AlpPassagem_Id);

// A TCP write that serves an ALP (converts its reservations, issues its tickets, vouchers
// or counterpart, closes its web check-in): the ALP is served where the attendance search
// offers it, so the principal's agency must be its destination or issuing agency, any
// agency for a web ("Internet") ALP. Read on `c`; an ALP that records neither agency is
// refused; an id that names no ALP passes; web and in-process callers pass.
void VerificarAtendimentoDoPrincipal(platform::Connection& c, int32_t Alp_Id);

// A TCP write that names the acting user, agency and agent by id: each must be the
// principal's (the agent by the user's employee).
void VerificarAtoDoPrincipal(int32_t Usuario_Id, int32_t Seccionamento_Id, int32_t Funcionario_Id);

// The calling terminal's user and agency (no employee), as the fare pipeline wants its
// session: what the ALP prices at attendance is priced in the terminal's name.
void SessaoDaPrecificacao(TSessao& Sessao);

// The id of the ALP of one itinerary (0 when none), on `c`.
int32_t AlpDoItinerario(platform::Connection& c, int32_t AlpPassagem_Id);

// Locks the ALP's row on `c` until its transaction ends: what serves, closes or refunds
// an ALP runs under it, so a second terminal doing the same waits and then sees the first
// one's rows.
void TravarAlp(platform::Connection& c, int32_t Alp_Id);

// The stretches of the ALP (origin, destination, boarding, alighting) whose quantity the
// sale has not yet covered with tickets of the same stretch: the first one's pending
// quantity, 0 when none is pending. On `c`.
int PendenteNaVenda(platform::Connection& c, int32_t Alp_Id, int32_t Venda_Id);

// The sale a served ALP's tickets go into: its agency's code, its seller's SAT code and its
// operation date (NULL: now). Raises "Venda N não encontrada." for an unknown id.
struct TVendaAtendimento {
    std::string Agencia, Vendedor;
    platform::TDateTime DataOperacao;
};
TVendaAtendimento VendaDoAtendimento(platform::Connection& c, int32_t Venda_Id);

// The text trimmed and filled on the left to n characters (a longer one stays whole), as
// the ticket key's columns are.
std::string Preencher(const std::string& s, size_t n, char c);

// The ticket type the ALP's kind gives its tickets ("Requisitada" only when asked); a
// kind outside the table gives "" and the ticket keeps its own type.
std::string TipoBilheteAlp(const std::string& tipo, bool idoso, bool comRequisitada);

// The ticket key as the ticket table pads it (alias Passagem); callers may pass the four
// texts trimmed.
inline constexpr const char* kChavePassagem =
    "Passagem.Codigo = LPAD(:Codigo, 5, '0') AND Passagem.Modelo = LPAD(:Modelo, 10, ' ') AND Passagem.Serie = "
    "LPAD(:Serie, 5, ' ') AND Passagem.Bilhete = LPAD(:Bilhete, 10, '0')";
void VincularChavePassagem(platform::Query& q, const std::string& codigo, const std::string& modelo,
                           const std::string& serie, const std::string& bilhete);

}  // namespace alp
