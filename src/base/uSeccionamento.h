// uSeccionamento: the two facts of an agency (seccionamento) that many screens and sale
// steps ask by its code, asked one way: its name and the code of its state (UF.Sigla). Each
// is a reference read on the connection given (the caller chooses write or read): its
// answer is held by the process (platform/db/ReferenceCache.h).
#pragma once

#include <string>

namespace platform {
class Connection;
}

// The agency's name; "" when no agency has that code.
std::string NomeDoSeccionamento(platform::Connection& Conexao, const std::string& Codigo);
// The agency's state code ("RO", "SP", ...); "" when no agency has that code or its place
// has no state.
std::string SiglaUFDoSeccionamento(platform::Connection& Conexao, const std::string& Codigo);
