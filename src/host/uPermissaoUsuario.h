// uPermissaoUsuario: the point-of-sale permission rule, below both the session's principal
// (uPrincipal, which asks it whether the acting user administers users) and the user
// module (uSMUsuario, which reads and writes the permission rows). A user holds an object
// of "ZUVIVO" when the user or its profile has a row of it and the user has no row of it
// with Bloqueio 1. Each call reads on the calling session's write connection (it sees the
// caller's open transaction) and keeps nothing. Asking the rule marks the call's
// permission check as run (platform/db/EscritasVistas.h).
#pragma once

#include <cstdint>
#include <string>

// The point-of-sale client's module name in `Permissoes`.
inline constexpr const char* kModuloPdv = "ZUVIVO";
// The permission object that lets a user change other users' passwords.
inline constexpr const char* kObjAdministrarUsuarios = "actAdministrarUsuarios";
inline constexpr const char* kMsgSomenteAdministrador =
    "Acesso negado: operação permitida somente a administradores de usuários.";

// The permission rows of a module for a user and its profile (parameters :IdUser,
// :Perfil, :Modulo), each with UsuarioBloqueado 1 when the user's own row blocks it; the
// caller adds its conditions and grouping.
inline constexpr const char* kSqlAplicarPerfil =
    "SELECT Permissao.ObjName, "
    "IF(EXISTS(SELECT 1 FROM Permissoes AS Bloqueio "
    "WHERE Bloqueio.IdUser = :IdUser AND Bloqueio.Modulo = Permissao.Modulo "
    "AND Bloqueio.ObjName = Permissao.ObjName AND Bloqueio.Bloqueio = 1), 1, 0) AS UsuarioBloqueado "
    "FROM Permissoes AS Permissao "
    "WHERE Permissao.Modulo = :Modulo AND Permissao.IdUser IN (:IdUser, :Perfil) ";

// The profile of a user (0 when none).
int32_t PerfilDoUsuario(int32_t IdUser);
// The rule for a user under the given profile.
bool PermitidoNoPdv(int32_t IdUser, int32_t IdPerfil, const std::string& ObjName);
// The rule under the user's own profile; false for an id that is not a user's.
bool UsuarioPossuiPermissao(int32_t IdUser, const std::string& ObjName);
