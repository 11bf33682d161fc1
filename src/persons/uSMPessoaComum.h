// uSMPessoaComum: what the person module's files share: the binding of the values the
// writers store as NULL and the checks of what an operator may do to a person by id.
#pragma once

#include <cstdint>
#include <string>

#include "host/uSMContainer.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace pessoa {

inline void TextoOuNulo(platform::Param& p, const std::string& v) {
    if (v.empty()) p.Clear(platform::FieldType::String);
    else p.SetAsString(v);
}
inline void InteiroOuNulo(platform::Param& p, int32_t v) {
    if (v == 0) p.Clear(platform::FieldType::Integer);
    else p.SetAsInteger(v);
}
inline void DataOuNula(platform::Param& p, platform::TDateTime v) {
    if (v.Value == 0) p.Clear(platform::FieldType::Date);
    else p.SetAsDate(v);
}

inline constexpr const char* kMsgSomenteCadastroDeCliente =
    "Operação recusada: o ponto de venda altera somente cadastros de clientes (a pessoa é funcionário, "
    "usuário, agência, empresa ou fornecedor).";
inline constexpr const char* kMsgClienteDeOutroSeccionamento =
    "Operação recusada: o cliente não tem venda neste seccionamento.";

// On a TCP session: raises kMsgSomenteCadastroDeCliente when the person is an employee,
// a user, an agency, a company or a supplier (uSMPessoaDono.cpp).
void ExigirCadastroDeCliente(int32_t Pessoa_Id);
// The same for a person named by id; 0 names the record this session inserted last, its
// own, which needs no check (the call is marked as checked all the same).
void ExigirCadastroDeClienteNomeado(int32_t Pessoa_Id);
// On a TCP session: raises kMsgClienteDeOutroSeccionamento unless the person is the
// customer of a sale recorded by, or requested from, the principal's agency.
void ExigirClienteDoSeccionamento(int32_t Pessoa_Id);

}  // namespace pessoa
