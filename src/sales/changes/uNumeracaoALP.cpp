/*
 * Numbers the ALPs of four kinds by reading the greatest number on record, under a named lock per
 * kind that the constructor takes and the object holds while it lives.
 */
#include "sales/changes/uNumeracaoALP.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {
// Seconds a numbering waits for another numbering of the same kind.
constexpr int kEsperaSegundos = 30;
}  // namespace

TNumeracaoALP::TNumeracaoALP(platform::Connection& c, const std::string& Tipo) : c_(c), tipo_(Tipo) {
    if (TipoNumerado(Tipo))
        trava_.emplace(c, "velumar.alp.numero." + Tipo, kEsperaSegundos,
                       "Numeração de ALP ocupada por outra confirmação; tente novamente.");
}

bool TNumeracaoALP::TipoNumerado(const std::string& Tipo) {
    return Tipo == "Agência" || Tipo == "Televenda" || Tipo == "Requisitada" || Tipo == "Remessa";
}

int32_t TNumeracaoALP::Ler(platform::Connection& c, const std::string& Tipo) {
    if (!TipoNumerado(Tipo)) return 0;
    platform::Query q(&c);
    // MAX over no rows is NULL, and NULL + 1 stays NULL, so a first ALP reads 0; a greatest number
    // of 41 gives 42.
    q.SetSQL("SELECT (MAX(Numero) + 1) AS Numero FROM Alp WHERE Tipo = :Tipo");
    q.ParamByName("Tipo").SetAsString(Tipo);
    q.Open();
    return q.IsEmpty() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
}
