// uSMPessoaComum: what the person module's files share: the binding of the values the
// writers store as NULL and the checks of what an operator may do to a person by id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/uContextoChamada.h"
#include "host/uDadosPessoais.h"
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
void ExigirCadastroDeCliente(const TContextoChamada& ctx, int32_t Pessoa_Id);
// The same for a person named by id; 0 names the record this session inserted last, its
// own, which needs no check (the call is marked as checked all the same).
void ExigirCadastroDeClienteNomeado(const TContextoChamada& ctx, int32_t Pessoa_Id);
// On a TCP session: raises kMsgClienteDeOutroSeccionamento unless the person is the
// customer of a sale recorded by, or requested from, the principal's agency.
void ExigirClienteDoSeccionamento(const TContextoChamada& ctx, int32_t Pessoa_Id);
inline constexpr const char* kMsgDocumentoSomenteAdministrador =
    "Acesso negado: a troca do CPF ou do documento de identidade de um cliente é permitida somente a "
    "administradores de usuários.";
// The reading rule of a customer's restricted data is the host's (host/uDadosPessoais.h).
using ::kMsgDadosRestritos;
// A customer's identity documents are the back office's to change: on a TCP session,
// replacing a stored CPF or RG of the person by another one needs the user administration
// permission (kMsgDocumentoSomenteAdministrador otherwise). Filling one the record lacks,
// or sending the same or none, needs nothing. Marks the permission check on every call.
void ExigirPermissaoTrocaDocumento(const TContextoChamada& ctx, int32_t Pessoa_Id, const std::string& CPF, const std::string& RG);
using ::ExigirLeituraDadosRestritos;
using ::PodeLerDadosRestritos;
// Whether the free pass may be used at the agency of that code: a digital pass anywhere;
// one that lists agencies of the agency's state only at those; otherwise where it lists
// the agency's state. Runs on the query given (its connection); nullopt when no pass has
// that id.
std::optional<bool> PassePermiteSeccionamento(platform::Query& q, int32_t PessoaPasse_Id, const std::string& Codigo);

}  // namespace pessoa
