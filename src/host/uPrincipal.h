// uPrincipal: the one place where a call is checked against the session's principal, the
// user, agency and terminal that a successful terminal login binds to a TCP session.
// Every module that takes the acting user or agency from its parameters (a TSessao, a
// Usuario_Id, a Seccionamento_Id) calls the matching check first: on a TCP session the
// value must be the principal's, so one operator cannot act in another's name. HTTP
// callers (the web platform, authenticated per request) and calls made inside the server
// without a session are not bound: the checks let them through. The before-login rule
// itself (what a TCP session may call before it has a principal) lives in the registry;
// these checks also refuse a TCP session that reached a bound method without one.
// Each check marks the call's owner check (the administrator's, its permission check) as
// run, on every caller, those it lets through included (platform/db/EscritasVistas.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/rpc/Session.h"

class TSessao;

// Text of the refusal when a TCP session has no principal yet.
inline constexpr const char* kMsgSessaoNaoAutenticada = "Sessão não autenticada.";

// The principal of the calling session; empty outside a call, on HTTP and before login.
std::optional<platform::rpc::Principal> PrincipalAtual();

// True when the calling session is a TCP session, whose calls are bound to its principal.
bool SessaoVinculadaAoPrincipal();

// Raise (platform::Exception) when a TCP session's principal is absent or differs.
void VerificarPrincipalUsuario(int32_t Usuario_Id);
void VerificarPrincipalLogin(const std::string& Usuario_Login);  // ignoring letter case
void VerificarPrincipalSeccionamento(int32_t Seccionamento_Id);
// The agency by its code (blanks around either code ignored), same refusal text.
void VerificarPrincipalSeccionamentoCodigo(const std::string& Seccionamento_Codigo);
// The owner check of a row that records its agencies: raises `Recusa` unless one of
// `Agencias` (the row's owning agencies, 0 where it records none) is the principal's, so a
// row that records none is refused. Web and in-process callers pass.
void ExigirAgenciaDoPrincipal(std::initializer_list<int32_t> Agencias, const char* Recusa);
void VerificarPrincipalTerminal(int32_t Terminal_Id);
// User and agency of the object (its terminal too, when it names one).
void VerificarPrincipalSessao(const TSessao& Sessao);
// The employee a write names, by person id (Usuarios.Pessoa_Id_Funcionario) or by code
// (PessoaFuncionario.CodigoSAT, blanks ignored): on a TCP session it must be the principal
// user's own, so no one sells, holds or issues in another agent's name. Raises `Recusa`,
// by default "Operação recusada: a sessão pertence a outro usuário.".
void VerificarPrincipalFuncionario(int32_t Pessoa_Id, const char* Recusa = nullptr);
void VerificarPrincipalCodigoSAT(const std::string& CodigoSAT);

// Administrative writes (users, permissions, profiles, parameters, workstation
// commands): on a TCP session the principal must hold the user administration permission
// (kObjAdministrarUsuarios of uPermissaoUsuario.h); raises kMsgSomenteAdministrador otherwise,
// kMsgSessaoNaoAutenticada without a principal. Web and in-process callers pass.
void ExigirAdministradorDeUsuarios();

// Binds the principal to the calling session (the login) and drops it. Dropping it also
// drops the session's expired-password grant (below): every login attempt starts clean.
void DefinirPrincipalAtual(const platform::rpc::Principal& p);
void LimparPrincipalAtual();

// The expired-password grant. A login that proved the password but refused it only
// because the password expired (or an administrator reset it) lets its TCP session change
// that user's password, and nothing else, before logging in. The grant lives in the
// process's memory with the session and ends with it, with the next login attempt or
// with the change it allows.
struct TrocaSenhaPendente {
    int32_t Usuario_Id = 0;
    std::string Usuario_Login;  // as the database holds it
};
void ConcederTrocaSenhaVencida(int32_t Usuario_Id, const std::string& Usuario_Login);
std::optional<TrocaSenhaPendente> TrocaSenhaVencidaDaSessao();
void EncerrarTrocaSenhaVencida();
