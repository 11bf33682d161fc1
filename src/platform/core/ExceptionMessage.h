// ExceptionMessage: what logs and error replies print of any exception caught as
// std::exception: the platform exception's own message and class name, or what() and
// "Exception" for any other kind.
#pragma once

#include <exception>
#include <string>

#include "platform/core/Exception.h"

namespace platform {

inline std::string MessageOf(const std::exception& e) {
    if (const auto* p = dynamic_cast<const Exception*>(&e)) return p->Message();
    return e.what();
}

inline std::string ClassNameOf(const std::exception& e) {
    if (const auto* p = dynamic_cast<const Exception*>(&e)) return p->ClassName();
    return "Exception";
}

}  // namespace platform
