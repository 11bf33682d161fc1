// Exception: the error every layer raises. It stands in for the platform's exception
// hierarchy: a Portuguese message that reaches the caller unchanged, plus the class
// name ("Exception", "EConvertError", "EMySQLNativeException", ...) that logs print and
// that the transports send beside the message.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message, std::string className = "Exception")
        : std::runtime_error(message), message_(message), className_(std::move(className)) {}

    const std::string& Message() const noexcept { return message_; }
    const std::string& ClassName() const noexcept { return className_; }

private:
    std::string message_;
    std::string className_;
};

// The conversion error of the text-to-number and text-to-date routines.
class EConvertError : public Exception {
public:
    explicit EConvertError(const std::string& message) : Exception(message, "EConvertError") {}
};

// Raised when a date or time cannot be encoded (month 13, 31 April, hour 25).
class EDateEncodeError : public Exception {
public:
    explicit EDateEncodeError(const std::string& message = "Invalid argument to date encode")
        : Exception(message, "EConvertError") {}
};

// Silent abort: ends a call without an error reply reaching the operator's screen.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted", "EAbort") {}
};

}  // namespace platform
