// uSuporteComum: what the support module's files share: the ticket key condition (company
// as passed, model, series and number padded inside the statement as the ticket table
// stores them), the rewrap of an error into a plain one, and the lock-conflict retry every
// correction runs under.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "platform/core/Exception.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "schedules/KaGuardaPoltrona.h"

namespace suporte {

// " <alias>.Codigo = :Empresa AND ..." over the ticket table under `alias`.
inline std::string CondicaoChave(const std::string& alias) {
    return " " + alias + ".Codigo = :Empresa AND " + alias + ".Modelo = LPAD(:Modelo, 10, ' ') AND " + alias +
           ".Serie = LPAD(:Serie, 5, ' ') AND " + alias + ".Bilhete = LPAD(:Bilhete, 10, '0') ";
}

inline void ParametrosChave(platform::Query& q, const std::string& Empresa, const std::string& Modelo,
                            const std::string& Serie, const std::string& Bilhete) {
    q.ParamByName("Empresa").SetAsString(Empresa);
    q.ParamByName("Modelo").SetAsString(Modelo);
    q.ParamByName("Serie").SetAsString(Serie);
    q.ParamByName("Bilhete").SetAsString(Bilhete);
}

// Runs `f`; any error reaches the caller as a plain one with the same text (a lock
// conflict goes through as it is, so the retry around still sees it).
template <class F>
auto Simples(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(e.what());
    }
}

// `work(connection)` in one transaction of its own, run again on a lost lock conflict;
// every round reads what others committed (a ticket set valid again checks its seat after
// the seat guard).
template <class Work>
auto Corrigir(platform::Connection& c, const std::string& oque, Work&& work) {
    if (!c.InTransaction()) return RodadasLeituraConfirmada(c, "Manutenção suporte: " + oque, std::forward<Work>(work));
    return platform::RetryTransaction(c, "Manutenção suporte: " + oque, std::forward<Work>(work));
}

}  // namespace suporte
