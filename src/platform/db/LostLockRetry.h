// LostLockRetry: the rounds run again after a lost lock conflict that are not a plain
// RetryTransaction: rounds whose transaction reads committed rows, and a whole published
// call run again when its round left nothing behind. With Transaction.h this is the one
// place that decides what is run again after a deadlock or a lock wait time-out, how many
// times and how long a round waits first; callers only choose which of these they need.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <type_traits>

#include "platform/core/CallEffects.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"

namespace platform {

// `work(c)` in retried rounds as RetryTransaction runs it, each round a fresh transaction
// that reads committed rows. The isolation level holds for one transaction only, so it is
// set again before every round: a round run again after losing a lock must see what the
// session that won it committed. Refused when the connection is already in a transaction.
template <class Work>
auto RetryTransactionReadCommitted(Connection& c, const std::string& what, Work&& work,
                                   int rounds = kDefaultTransactionRounds) {
    return RetryOnLockConflict(
        what,
        [&] {
            if (!c.InTransaction()) c.ExecSQL("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
            // One round: the retry is the loop's around it.
            return RetryTransaction(c, what, work, 1);
        },
        rounds);
}

// How often and for how long a whole call is run again. Writers that group their work in
// retried rounds of their own have run those already, so a few rounds are enough, and a
// call that has waited long is not made to wait again.
struct WholeCallRetry {
    int rounds = 3;
    std::chrono::steady_clock::duration window = std::chrono::seconds(20);
};

// Runs `call()` and, when it lost a lock conflict (the error it raised, or one raised
// inside it that a step worded as its own failure) while its round left nothing behind (no
// commit and no write outside a transaction, no transaction left open, no request sent
// out), logs the retry with `what` and runs it again, within `limits`. When it stops on an
// error that is itself a lost conflict, `giveUp(nothingLeft)` raises the caller's words for
// it; any other error passes unchanged.
template <class Call>
auto RetryWholeCall(const std::string& what, Call&& call, const std::function<void(bool nothingLeft)>& giveUp,
                    WholeCallRetry limits = {}) -> std::invoke_result_t<Call&> {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 1;; ++round) {
        const effects::Counters before = effects::Now();
        try {
            return call();
        } catch (const std::exception& e) {
            const effects::Counters after = effects::Now();
            const bool lost = IsLockConflict(e);
            if (!lost && after.lockConflicts == before.lockConflicts) throw;
            const bool nothingLeft = after.durable == before.durable &&
                                     after.openTransactions == before.openTransactions &&
                                     after.outsideCalls == before.outsideCalls;
            if (nothingLeft && round < limits.rounds && std::chrono::steady_clock::now() - start < limits.window) {
                detail::LogTransactionRetry(what, round, limits.rounds, e);
                detail::PauseBeforeRetry(round);
                continue;
            }
            if (lost && giveUp) giveUp(nothingLeft);
            throw;
        }
    }
}

}  // namespace platform
