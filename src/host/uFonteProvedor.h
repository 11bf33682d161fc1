// uFonteProvedor: the data access behind the host modules' dataset providers. A module
// describes what a provider reads (its query) and where its changes go (table, fields
// that locate a row, fields written); CriarFonteProvedor gives the provider's source over
// the session's write connection.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Variant.h"
#include "platform/db/Query.h"
#include "platform/rpc/Provider.h"

// What a provider reads and where its changes go.
struct TDefinicaoProvedor {
    // Builds the query (statement and parameters) for a get-records request; the request's
    // parameter values come as given by the client.
    std::function<std::unique_ptr<platform::Query>(const platform::Variant& params)> Consulta;
    std::string Tabela;                       // table of the changes; "" = read only
    std::vector<std::string> CamposWhere;     // fields that locate a changed row
    std::vector<std::string> CamposGravaveis; // fields written by inserts and updates
    bool VariosRegistros = false;             // may one change touch several rows?
    // Changes come from administrators only (TSMUsuario::ExigirAdministrador).
    bool GravacaoSoAdministrador = true;
};

// The data access of a provider over the session's write connection: rows as the
// service object's query packet; deltas applied in one transaction, each change under
// its own savepoint, failures sent back as the reconcile packet (the delta's fields plus
// ERROR_RECORDNO and ERROR_MESSAGE).
std::unique_ptr<platform::rpc::ProviderSource> CriarFonteProvedor(TDefinicaoProvedor definicao);
