// Transaction: the one way to group writes. A Transaction opens a level on the connection
// when it is made (the transaction itself, or a savepoint inside the caller's), Commit()
// ends that level, and a level still open when the object goes (an exception, an early
// return) is rolled back, its own level only: the caller's transaction goes on. A
// committed or rolled-back Transaction refuses further use, so a second Commit() after a
// failed first one cannot commit someone else's level.
//
//     platform::Transaction t(db);
//     ... statements ...
//     t.Commit();
//
// RetryTransaction runs such a block again when it lost a lock conflict (deadlock or lock
// wait time-out) to another session, a bounded number of rounds, logging each retry;
// RetryOnLockConflict does the same for work that opens and ends its transaction itself.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

namespace platform {

class Transaction {
public:
    // Starts a level: the transaction when the connection has none, else a savepoint.
    explicit Transaction(Connection& connection);
    // Rolls back this level (and any inner one left open) unless it was committed; never
    // raises (the error that brought us here must not be hidden by a failed rollback).
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Ends the level keeping its work; raises when the level is already ended or an inner
    // level is still open (committing past it would keep work its owner did not finish).
    void Commit();
    // Ends the level undoing its work; raises when the level is already ended.
    void Rollback();
    // True until Commit or Rollback.
    bool Active() const { return active_; }
    // The connection's transaction depth this level stands at (1: the transaction itself).
    int Level() const { return level_; }

private:
    void RequireActive(const char* action) const;

    Connection& connection_;
    int level_ = 0;
    bool active_ = false;
};

// How many rounds RetryTransaction runs the work at most.
inline constexpr int kDefaultTransactionRounds = 10;

namespace detail {
void LogTransactionRetry(const std::string& what, int round, int rounds, const std::exception& e);
void PauseBeforeRetry(int round);
[[noreturn]] void RefuseRetryInsideTransaction(const std::string& what);
}  // namespace detail

// Runs `work()` and, when it fails on a deadlock or a lock wait time-out (or on an error
// `alsoRetry` accepts), logs the retry with `what` and runs it again, at most `rounds`
// times in all; the last error goes to the caller. The work opens and ends its own
// transaction, so that a lost round leaves nothing behind (the database rolled it back);
// a round that failed inside someone else's transaction must not be run again here, and
// the work itself should let such a conflict through only when it owns the transaction.
template <class Work>
auto RetryOnLockConflict(const std::string& what, Work&& work, int rounds = kDefaultTransactionRounds,
                         const std::function<bool(const std::exception&)>& alsoRetry = {})
    -> std::invoke_result_t<Work&> {
    for (int round = 1;; ++round) {
        try {
            return work();
        } catch (const std::exception& e) {
            const bool conflict = IsLockConflict(e) || (alsoRetry && alsoRetry(e));
            if (!conflict || round >= rounds) throw;
            detail::LogTransactionRetry(what, round, rounds, e);
            detail::PauseBeforeRetry(round);
        }
    }
}

// Runs `work(connection)` inside a Transaction of its own and commits it; when the round
// fails on a deadlock or a lock wait time-out (or on an error `alsoRetry` accepts, such
// as a unique key another session took first), the level is rolled back, the retry is
// logged with `what`, and the work runs again in a fresh transaction, at most `rounds`
// times in all; the last error goes to the caller. Work that must not run twice outside
// the database (a message sent, a file written) belongs in Connection::AfterCommit.
//
// The connection must not be in a transaction already: a deadlock rolls back the whole
// transaction, the caller's work with it, so only the outermost level can run again.
template <class Work>
auto RetryTransaction(Connection& connection, const std::string& what, Work&& work,
                      int rounds = kDefaultTransactionRounds,
                      const std::function<bool(const std::exception&)>& alsoRetry = {})
    -> std::invoke_result_t<Work&, Connection&> {
    using Result = std::invoke_result_t<Work&, Connection&>;
    if (connection.InTransaction()) detail::RefuseRetryInsideTransaction(what);
    return RetryOnLockConflict(
        what,
        [&]() -> Result {
            Transaction t(connection);
            if constexpr (std::is_void_v<Result>) {
                work(connection);
                t.Commit();
            } else {
                Result r = work(connection);
                t.Commit();
                return r;
            }
        },
        rounds, alsoRetry);
}

}  // namespace platform
