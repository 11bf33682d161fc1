// uAlpComum: what the files of the ALP module share: the owner checks of an ALP and of
// its issuing agent against the calling session's principal, and the messages the module
// raises in more than one place.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class Connection;
}

inline constexpr const char* kMsgAlpDevolvidaAlterar = "Esta Alp já foi devolvida, não é possível ser alterada.";
inline constexpr const char* kMsgAlpOutroSeccionamento =
    "Operação recusada: a ALP pertence a outro seccionamento.";
inline constexpr const char* kMsgAgenteOutroUsuario =
    "Operação recusada: o agente emitente não é o usuário da sessão.";

namespace alp {

// A TCP write that names an ALP by id: the ALP's issuing agency (read on `c`, so within
// the writer's transaction) must be the principal's. An id that names no ALP passes (the
// writer answers its own "not found"); web and in-process callers pass.
void VerificarAlpDoPrincipal(platform::Connection& c, int32_t Alp_Id);

// The issuing agent of a new ALP: on a TCP session the person must be the principal
// user's employee (Usuarios.Pessoa_Id_Funcionario).
void VerificarAgenteDoPrincipal(int32_t Pessoa_Id);

// The id of the ALP of one itinerary (0 when none), on `c`.
int32_t AlpDoItinerario(platform::Connection& c, int32_t AlpPassagem_Id);

}  // namespace alp
