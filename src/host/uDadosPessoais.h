// uDadosPessoais: who reads a person's restricted data, for every module that answers it
// (persons, and the pricing look-ups that fill a passenger). A person row has no agency:
// customers buy at every agency, so what a counter sale needs to find and fill a
// passenger (name, document number, phone) answers everyone. Full documents, birth date,
// address, web e-mail, bank account and PIX key answer, on a TCP session, the holder of
// the user administration permission (customer records have no permission of their own)
// or the agency that recorded, or requested, a sale to that customer (the refund at the
// counter that sold it). Web and in-process callers pass. Each check reads on the calling
// session's write connection.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rpc/Session.h"

namespace platform {
class Connection;
}

inline constexpr const char* kMsgDadosRestritos =
    "Acesso negado: documentos, endereço e dados bancários do cliente só são lidos pelo administrador de "
    "usuários ou na devolução de passagem do cliente nesta agência.";

// The principal holds the permission that administers customer records.
bool AdministradorDeClientes(const platform::rpc::Principal& p);
// A sale recorded by, or requested from, the agency names the person as its customer.
bool ClienteDaAgencia(int32_t Pessoa_Id, int32_t Agencia_Id);
// Whether the caller may read the person's restricted data (the rule above); raises
// kMsgSessaoNaoAutenticada on a TCP session without a principal.
bool PodeLerDadosRestritos(int32_t Pessoa_Id);
// The rule for every holder of a document at once (cpf: a CPF of PessoaFisica, else a CNPJ
// of PessoaJuridica), in one statement on c; true when the document names nobody.
bool PodeLerDadosRestritosDoDocumento(platform::Connection& c, bool cpf, const std::string& documento);
// The same rule for a reader that answers nothing else: kMsgDadosRestritos otherwise.
void ExigirLeituraDadosRestritos(int32_t Pessoa_Id);
