// DbError: the errors of the dataset layer. Server errors carry the class name
// "EMySQLNativeException", the server's own message text and its error number, so that
// logs print them as the system always did and callers can tell a lost connection or a
// duplicate key apart. Dataset misuse (unknown field, not in edit mode) raises the
// platform's plain database error with the platform's English texts.
#pragma once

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

private:
    unsigned errorCode_;
    std::string sqlState_;
};

// Misuse of a dataset: "Field 'X' not found", "Dataset not in edit or insert mode", ...
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(const std::string& message) : Exception(message, "EDatabaseError") {}
};

}  // namespace platform
