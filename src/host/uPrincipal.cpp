// uPrincipal: the principal checks every module uses (see uPrincipal.h).
#include "host/uPrincipal.h"

#include "base/uTipo_Sessao.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

using platform::rpc::Principal;
using platform::rpc::Session;
using platform::rpc::TransportKind;

namespace {

const char* const kMsgOutroUsuario = "Operação recusada: a sessão pertence a outro usuário.";
const char* const kMsgOutroSeccionamento =
    "Operação recusada: a sessão pertence a outro seccionamento.";
const char* const kMsgOutroTerminal = "Operação recusada: a sessão pertence a outro terminal.";

// The principal a bound call must match; nullopt when the call is not bound.
std::optional<Principal> PrincipalExigido() {
    if (!SessaoVinculadaAoPrincipal()) return std::nullopt;
    std::optional<Principal> p = Session::Current()->GetPrincipal();
    if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
    return p;
}

}  // namespace

bool SessaoVinculadaAoPrincipal() {
    const Session* s = Session::Current();
    return s != nullptr && s->Transport() == TransportKind::Tcp;
}

std::optional<Principal> PrincipalAtual() {
    const Session* s = Session::Current();
    if (s == nullptr) return std::nullopt;
    return s->GetPrincipal();
}

void VerificarPrincipalUsuario(int32_t Usuario_Id) {
    std::optional<Principal> p = PrincipalExigido();
    if (p && p->Usuario_Id != Usuario_Id) throw platform::Exception(kMsgOutroUsuario);
}

void VerificarPrincipalLogin(const std::string& Usuario_Login) {
    std::optional<Principal> p = PrincipalExigido();
    if (p && !platform::SameText(platform::Trim(p->Usuario_Login), platform::Trim(Usuario_Login)))
        throw platform::Exception(kMsgOutroUsuario);
}

void VerificarPrincipalSeccionamento(int32_t Seccionamento_Id) {
    std::optional<Principal> p = PrincipalExigido();
    if (p && p->Seccionamento_Id != Seccionamento_Id)
        throw platform::Exception(kMsgOutroSeccionamento);
}

void VerificarPrincipalTerminal(int32_t Terminal_Id) {
    std::optional<Principal> p = PrincipalExigido();
    if (p && p->Terminal_Id != Terminal_Id) throw platform::Exception(kMsgOutroTerminal);
}

void VerificarPrincipalSessao(const TSessao& Sessao) {
    std::optional<Principal> p = PrincipalExigido();
    if (!p) return;
    if (p->Usuario_Id != Sessao.Usuario_Id) throw platform::Exception(kMsgOutroUsuario);
    if (p->Seccionamento_Id != Sessao.Seccionamento_Id)
        throw platform::Exception(kMsgOutroSeccionamento);
    // Older clients leave the terminal out of the object; a named one must be the session's.
    if (Sessao.Terminal_Id != 0 && p->Terminal_Id != Sessao.Terminal_Id)
        throw platform::Exception(kMsgOutroTerminal);
}

void DefinirPrincipalAtual(const Principal& p) {
    if (Session* s = Session::Current()) s->SetPrincipal(p);
}

void LimparPrincipalAtual() {
    if (Session* s = Session::Current()) s->ClearPrincipal();
}
