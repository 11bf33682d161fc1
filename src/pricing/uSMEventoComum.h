// uSMEventoComum: what the files of the reference look-up module share (private to
// src/pricing). Queries on a connection the service was given, the answer
// forms every look-up uses (scalar, strict scalar, packet, strict packet), and the check
// of a client's `Filtro`: the condition goes through the filter validator with the
// columns the database catalogue gives for the statement's own tables (secret columns
// left out) and comes back rebuilt with its values bound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/uSMContainer.h"
#include "platform/core/Variant.h"
#include "platform/db/Query.h"
#include "platform/db/SqlFilter.h"

namespace evento {

// A new query on the connection with its statement set; the caller binds its parameters.
std::unique_ptr<platform::Query> Consulta(platform::Connection& c, std::string sql);

// Scalar look-ups: the first column of the first row, or the default without a row or
// for NULL. The query is opened here.
std::string Texto(platform::Query& q, const std::string& padrao = {});
int32_t Inteiro(platform::Query& q, int32_t padrao = 0);
double Real(platform::Query& q, double padrao = 0);
// True when the first column is 1 (false without a row or for NULL).
bool Booleano(platform::Query& q);

// Strict scalar look-up: the first column of the first row as text; without a row the
// message is raised as it is.
std::string TextoOuErro(platform::Query& q, const std::string& mensagem);

// Packet look-ups on an open-able query with its values bound. The packet has the field
// types of the service object's read-server packets; a failure is raised as
// "Erro ao transportar ResultOleVariant: " and the message.
platform::Variant Pacote(platform::Query& q);
// Strict packet look-up: without a row the message is raised.
platform::Variant PacoteOuErro(platform::Query& q, const std::string& mensagem);

// A table of the statement a client's condition may name, under the name the statement
// gives it (its alias, or its own name).
struct TabelaFiltro {
    std::string Tabela;
    std::string Nome;
};

// A client's condition checked against the statement's tables: an empty text gives an
// empty result; anything the validator refuses raises its Portuguese message. The
// agency permission template of FiltroSetor may be part of the condition: its
// sub-selects of UsuarioSeccionamento, UsuarioGrupoSeccionamento and
// GrupoSeccionamentoItem are accepted.
platform::SqlFilterResult ValidarFiltro(platform::Connection& conexao, const std::string& Filtro, const std::vector<TabelaFiltro>& tabelas);

// Text with its single quotes doubled, between single quotes (the form in which a typed
// value appears in a message or in the permission template).
std::string Literal(const std::string& texto);

}  // namespace evento
