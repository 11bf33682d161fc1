// uVendasTransacao: how a sales writer groups its statements so that a lock conflict lost
// to another terminal is run again instead of reaching the caller as a failure.
//
// A deadlock rolls back the whole transaction, so only its outermost level can run the
// work again: `EmTransacao` retries when it opens the transaction itself and is a
// savepoint of the caller's otherwise. Either way a conflict must go up unchanged, so a
// writer that words its errors with `RelancarComContexto` keeps the conflict visible to
// whichever level retries. Header-only; no state.
#pragma once

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "schedules/KaGuardaPoltrona.h"

namespace vendastransacao {

// `work(connection)` in one transaction level: retried on a lost lock conflict when it is
// the outermost transaction (nothing of a caller's would run twice), a savepoint of the
// caller's transaction otherwise (the caller's retry runs it again).
template <class Work>
auto EmTransacao(platform::Connection& c, const std::string& oque, Work&& work) {
    if (!c.InTransaction()) return platform::RetryTransaction(c, oque, std::forward<Work>(work));
    platform::Transaction t(c);
    if constexpr (std::is_void_v<decltype(work(c))>) {
        work(c);
        t.Commit();
    } else {
        auto r = work(c);
        t.Commit();
        return r;
    }
}

// The same for a writer whose seat checks must read what others committed (the seat
// guard's routes): when it opens the transaction, every round reads committed rows
// (RodadasLeituraConfirmada); inside the caller's it keeps the caller's level.
template <class Work>
auto EmTransacaoLeituraConfirmada(platform::Connection& c, const std::string& oque, Work&& work) {
    if (!c.InTransaction()) return RodadasLeituraConfirmada(c, oque, std::forward<Work>(work));
    return EmTransacao(c, oque, std::forward<Work>(work));
}

// Called inside a catch block: a lock conflict goes up as it is, so that the transaction
// that lost it runs again; any other error goes up as `contexto` followed by its message.
[[noreturn]] inline void RelancarComContexto(const std::exception& e, const std::string& contexto) {
    if (platform::IsLockConflict(e)) throw;
    throw platform::Exception(contexto + platform::MessageOf(e));
}

}  // namespace vendastransacao
