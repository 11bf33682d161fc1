// uSeccionamento: an agency's name and state by its code (see uSeccionamento.h).
#include "base/uSeccionamento.h"

#include "platform/db/Query.h"

namespace {

// Runs a lookup whose SQL must take a :Codigo parameter and return the wanted text as its first
// column.
std::string TextoDoSeccionamento(platform::Connection& Conexao, const char* sql, const std::string& Codigo) {
    platform::Query q(&Conexao);
    q.SetSQL(sql);
    // One list serves both lookups, so it names every table either of them reads; a new query on
    // another table needs that table added.
    q.SetReferencia({"Seccionamento", "Localidade", "UF"});
    q.ParamByName("Codigo").SetAsString(Codigo);
    q.Open();
    return q.IsEmpty() ? std::string() : q.Fields(0).AsString();
}

}  // namespace

std::string NomeDoSeccionamento(platform::Connection& Conexao, const std::string& Codigo) {
    return TextoDoSeccionamento(Conexao, "SELECT Nome FROM Seccionamento WHERE Codigo = :Codigo LIMIT 1", Codigo);
}

std::string SiglaUFDoSeccionamento(platform::Connection& Conexao, const std::string& Codigo) {
    // The inner joins yield no row when the locality or state is missing, which the helper turns
    // into "".
    return TextoDoSeccionamento(Conexao,
                         "SELECT UF.Sigla FROM Seccionamento JOIN Localidade ON Localidade.Id = "
                         "Seccionamento.Localidade_Id JOIN UF ON UF.Id = Localidade.UF_Id "
                         "WHERE Seccionamento.Codigo = :Codigo LIMIT 1",
                         Codigo);
}
