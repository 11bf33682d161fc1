// uTentativasLogin: what every check of a password typed at a terminal goes through
// first (the operator logins and the supervisor approval). Texts longer than the
// columns they are compared with are refused before any SQL. Failed attempts are
// counted per login name and per client address in table LoginTentativa, which every
// instance of the server shares (the database's clock dates them): after
// LoginTentativasPorUsuario failures of one login within LoginJanelaTentativasSegundos,
// that login is refused for LoginTempoBloqueioSegundos; the address has its own, much
// higher, count (LoginTentativasPorEndereco), since the terminals of an agency share one
// address. The address is the TCP peer's, never what the client says it is; web callers
// (the trusted web platform, one address for all its users) and the addresses listed in
// LoginEnderecosSemLimite (by default the machine itself) are counted by login only.
// Every failure and every lock-out is written to the service log. Settings: section
// "ConfigPadrao" of the instance's INI, read at each attempt.
//
// Thread-safety: stateless; the counts are updated under the row lock of a transaction
// on the calling session's write connection, so concurrent sessions and instances never
// lose a failure.
#pragma once

#include <cstdint>
#include <string>

// Widths of the columns a login compares its texts with (Usuarios.Login, Usuarios.Senha).
inline constexpr size_t kTamanhoMaximoLogin = 35;
inline constexpr size_t kTamanhoMaximoSenha = 100;

// Defaults of the settings.
inline constexpr int32_t kPadraoTentativasPorUsuario = 5;
inline constexpr int32_t kPadraoTentativasPorEndereco = 100;
inline constexpr int32_t kPadraoJanelaTentativasSegundos = 300;
inline constexpr int32_t kPadraoTempoBloqueioSegundos = 300;
inline constexpr const char* kPadraoEnderecosSemLimite = "127.0.0.1;::1;::ffff:127.0.0.1";

inline constexpr const char* kMsgLoginTamanho = "Usuário ou senha com mais caracteres do que o permitido.";

// The refusal text when the attempt may not go on (texts too long, login or address
// locked out); "" when it may.
std::string VerificarTentativaLogin(const std::string& login, const std::string& senha);

// A password that did not match (or a login that does not exist): counted for the login
// and the address, logged with `motivo`; a count that reaches its limit starts the lock.
void RegistrarFalhaLogin(const std::string& login, const std::string& motivo);

// The password matched: the login's count starts again (the address's does not).
void RegistrarSucessoLogin(const std::string& login);

// A caller's text as part of one log line: line breaks and other control characters
// written as escapes, so the text cannot forge lines of its own.
std::string TextoParaLog(const std::string& texto);
