// DbError: the errors of the dataset layer. Server errors carry the class name
// "EMySQLNativeException", the server's own message text and its error number, so that
// logs print them as the system always did; callers tell the kinds apart with the named
// checks below (never by comparing numbers), which also take any exception, so a
// `catch (const std::exception&)` can ask them directly. Dataset misuse (unknown field, not in edit mode) raises the
// platform's plain database error with the platform's English texts.
#pragma once

#include <exception>
#include <string>

#include "platform/core/Exception.h"

namespace platform {

class EMySQLNativeException : public Exception {
public:
    EMySQLNativeException(const std::string& message, unsigned errorCode, std::string sqlState = {})
        : Exception(message, "EMySQLNativeException"), errorCode_(errorCode),
          sqlState_(std::move(sqlState)) {}
    unsigned ErrorCode() const noexcept { return errorCode_; }
    const std::string& SqlState() const noexcept { return sqlState_; }
    // The connection to the server was lost (gone away, lost during a query, killed).
    bool IsConnectionLost() const noexcept;
    // The server chose this transaction as a deadlock's victim and rolled all of it back.
    bool IsDeadlock() const noexcept;
    // A lock wait ran out of time (innodb_lock_wait_timeout); only the statement was undone.
    bool IsLockWaitTimeout() const noexcept;
    // A row with the same unique or primary key exists already.
    bool IsDuplicateKey() const noexcept;
    // A foreign key refused the row: its parent is missing, or children still name it.
    bool IsForeignKeyViolation() const noexcept;
    // A value did not fit its column or was refused by strict mode (too long, out of range,
    // null in a NOT NULL column, bad date).
    bool IsBadValue() const noexcept;
    // The statement ran past its time limit (max_statement_time) and was stopped.
    bool IsStatementTimeout() const noexcept;

private:
    unsigned errorCode_;
    std::string sqlState_;
};

// The named checks on any exception: false for anything but a server error of that kind.
bool IsConnectionLost(const std::exception& e) noexcept;
bool IsDeadlock(const std::exception& e) noexcept;
bool IsLockWaitTimeout(const std::exception& e) noexcept;
bool IsDuplicateKey(const std::exception& e) noexcept;
bool IsForeignKeyViolation(const std::exception& e) noexcept;
bool IsBadValue(const std::exception& e) noexcept;
bool IsStatementTimeout(const std::exception& e) noexcept;
// A deadlock or a lock wait time-out: another session held what this one needed, and the
// same work run again in a new transaction may well succeed (RetryTransaction).
bool IsLockConflict(const std::exception& e) noexcept;

// Misuse of a dataset: "Field 'X' not found", "Dataset not in edit or insert mode", ...
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(const std::string& message) : Exception(message, "EDatabaseError") {}
};

}  // namespace platform
