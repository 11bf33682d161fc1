// Transaction: the level a guard owns is the connection's depth right after it started;
// every check compares against it, so a guard never ends a level that is not its own.
#include "platform/db/Transaction.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "platform/core/LogSink.h"

namespace platform {

Transaction::Transaction(Connection& connection) : connection_(connection) {
    connection_.StartTransaction();
    level_ = connection_.TransactionDepth();
    active_ = true;
}

Transaction::~Transaction() {
    if (!active_) return;
    active_ = false;
    try {
        // Inner levels someone left open go first, then this one.
        while (connection_.TransactionDepth() >= level_) connection_.Rollback();
    } catch (...) {
    }
}

void Transaction::RequireActive(const char* action) const {
    if (!active_)
        throw EDatabaseError(std::string("Transação já encerrada: não é possível ") + action);
}

void Transaction::Commit() {
    RequireActive("confirmá-la");
    if (connection_.TransactionDepth() != level_)
        throw EDatabaseError("Transação interna ainda aberta: confirme ou desfaça-a antes da externa");
    // Ended whatever the commit answers: after a failed COMMIT the level is the
    // destructor's to roll back, never a second Commit's.
    try {
        connection_.Commit();
    } catch (...) {
        try {
            while (connection_.TransactionDepth() >= level_) connection_.Rollback();
        } catch (...) {
        }
        active_ = false;
        throw;
    }
    active_ = false;
}

void Transaction::Rollback() {
    RequireActive("desfazê-la");
    active_ = false;
    while (connection_.TransactionDepth() >= level_) connection_.Rollback();
}

namespace detail {

void LogTransactionRetry(const std::string& what, int round, int rounds, const std::exception& e) {
    LogLine(what + ": conflito de bloqueio no banco, nova tentativa " + std::to_string(round + 1) + " de " +
            std::to_string(rounds) + " (" + e.what() + ")");
}

void PauseBeforeRetry(int round) {
    // Two sessions that deadlocked once and restart together tend to meet again; a short
    // random pause, growing with the rounds, lets one of them pass first.
    thread_local std::minstd_rand random{std::random_device{}()};
    const int ceiling = std::min(5 * round * round, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + int(random() % unsigned(ceiling))));
}

void RefuseRetryInsideTransaction(const std::string& what) {
    throw EDatabaseError(what +
                         ": a repetição após conflito de bloqueio precisa de uma transação própria, "
                         "mas a conexão já está em uma transação");
}

}  // namespace detail

}  // namespace platform
