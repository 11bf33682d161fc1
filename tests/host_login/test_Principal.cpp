// The principal checks every module uses: a TCP session's principal must be the one the
// parameters name; HTTP and in-process callers are not bound; a TCP session without a
// principal is refused.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/uTipo_Sessao.h"
#include "host/uPrincipal.h"
#include "platform/rpc/Session.h"

namespace {

using platform::rpc::Principal;
using platform::rpc::Session;
using platform::rpc::TransportKind;

// Runs `fn` as a call of a session of that transport, with that principal; the error
// text, or "" when it passed.
template <class Fn>
std::string ComoSessao(TransportKind t, std::optional<Principal> p, Fn fn) {
    // The session and the context are declared before the scope that takes their addresses, so
    // they are destroyed after it.
    auto s = std::make_shared<Session>("S1", t, nullptr);
    // Without a principal the session stays unbound, which is the state the "sem login" case
    // needs.
    if (p) s->SetPrincipal(*p);
    platform::rpc::RequestContext ctx;
    ctx.transport = t;
    platform::rpc::CallScope scope(s.get(), &ctx);
    try {
        // A check reports a refusal by throwing and returns nothing, so reaching the next line
        // counts as a pass.
        fn();
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The three ids are the ones the checks compare; other fields of the session keep their defaults.
TSessao SessaoDe(int32_t usuario, int32_t agencia, int32_t terminal) {
    TSessao s;
    s.Usuario_Id = usuario;
    s.Seccionamento_Id = agencia;
    s.Terminal_Id = terminal;
    return s;
}

TEST(PrincipalDaSessao, ParametersMustNameTheTcpSessionsPrincipal) {
    Principal p;
    p.Usuario_Id = 10;
    // The capital letter matters: the case that gives "maria" must pass, so logins are compared
    // without regard to case.
    p.Usuario_Login = "Maria";
    p.Seccionamento_Id = 20;
    p.Terminal_Id = 30;
    const std::string outroUsuario = "Operação recusada: a sessão pertence a outro usuário.";
    const std::string outraAgencia = "Operação recusada: a sessão pertence a outro seccionamento.";
    const std::string outroTerminal = "Operação recusada: a sessão pertence a outro terminal.";

    // An empty `erro` means the check must pass; `logado` decides whether the session gets the
    // principal `p`.
    struct Caso {
        std::string nome;
        TransportKind transporte;
        bool logado;
        std::function<void()> verificar;
        std::string erro;
    };
    // Each refused session case changes one id of 10/20/30, so the text shows which comparison
    // refused it: 11/20/30 must name the user, 10/21/30 the agency. A terminal of 0 passes
    // although the principal has 30. The web case passes with 99/98/97, as nothing is compared
    // there.
    const std::vector<Caso> casos{
        {"mesma sessão", TransportKind::Tcp, true, [] { VerificarPrincipalSessao(SessaoDe(10, 20, 30)); }, ""},
        {"sessão sem terminal", TransportKind::Tcp, true, [] { VerificarPrincipalSessao(SessaoDe(10, 20, 0)); }, ""},
        {"outro usuário", TransportKind::Tcp, true, [] { VerificarPrincipalSessao(SessaoDe(11, 20, 30)); }, outroUsuario},
        {"outra agência", TransportKind::Tcp, true, [] { VerificarPrincipalSessao(SessaoDe(10, 21, 30)); }, outraAgencia},
        {"outro terminal", TransportKind::Tcp, true, [] { VerificarPrincipalSessao(SessaoDe(10, 20, 31)); }, outroTerminal},
        {"usuário por id", TransportKind::Tcp, true, [] { VerificarPrincipalUsuario(11); }, outroUsuario},
        {"login em outra caixa", TransportKind::Tcp, true, [] { VerificarPrincipalLogin("maria"); }, ""},
        {"outro login", TransportKind::Tcp, true, [] { VerificarPrincipalLogin("joana"); }, outroUsuario},
        {"agência por id", TransportKind::Tcp, true, [] { VerificarPrincipalSeccionamento(20); }, ""},
        {"sem login", TransportKind::Tcp, false, [] { VerificarPrincipalUsuario(10); }, "Sessão não autenticada."},
        {"web", TransportKind::Http, false, [] { VerificarPrincipalSessao(SessaoDe(99, 98, 97)); }, ""},
        {"dentro do servidor", TransportKind::InProcess, false, [] { VerificarPrincipalUsuario(99); }, ""},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        // `p` is handed over as a copy or as an empty optional, so no case can alter the principal
        // of the next.
        EXPECT_EQ(ComoSessao(k.transporte, k.logado ? std::optional<Principal>(p) : std::nullopt, k.verificar), k.erro);
    }
    // Outside any call nothing is bound.
    EXPECT_NO_THROW(VerificarPrincipalUsuario(1));
    // The call scopes of the loop have ended by now, so a principal found here would be one left
    // over from a finished call.
    EXPECT_FALSE(PrincipalAtual());
}

}  // namespace
