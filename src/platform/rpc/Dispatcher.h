// Dispatcher: runs one call of a session. It finds the class and the method in the
// registry, refuses a TCP session without login outside the allowed methods, gets or
// creates the session's module instance, reads the arguments, calls the method with the
// session and request context current on the thread, and turns any exception into an
// error with the exception's class name and message. A call that lost a lock conflict to
// another session, and left nothing behind, runs again whole (Dispatcher.cpp). Transports
// call it from the session's queue, so calls of one session never overlap.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rpc/Registry.h"
#include "platform/rpc/Session.h"

namespace platform::rpc {

struct CallError {
    std::string className;
    std::string message;
};

struct DispatchResult {
    bool ok = false;
    CallOutcome outcome;
    CallError error;
};

// Fixed texts of the errors the platform itself raises.
inline constexpr const char* kMsgNotAuthenticated = "Sessão não autenticada.";
inline constexpr const char* kMsgSessionClosed = "Sessão encerrada.";
// A call that kept losing a lock conflict to other sessions, with nothing of it kept; and
// one that lost it after part of its work was kept.
inline constexpr const char* kMsgUsoSimultaneo =
    "Não foi possível concluir a operação: os mesmos dados estão em uso por outro terminal. Tente novamente.";
inline constexpr const char* kMsgUsoSimultaneoParcial =
    "Não foi possível concluir a operação: os mesmos dados estão em uso por outro terminal. Confira o que já foi "
    "gravado antes de repetir.";

class Dispatcher {
public:
    explicit Dispatcher(const Registry& registry) : registry_(registry) {}

    // Reports errors that reached the server (class name, message), as the host logs them.
    void SetErrorHook(std::function<void(const std::string&, const std::string&)> hook) {
        errorHook_ = std::move(hook);
    }

    DispatchResult Invoke(Session& session, RequestContext& ctx, std::string_view className,
                          std::string_view methodName, const json::array& args) const;

    // The error Invoke would answer for a class or method that does not exist, without a
    // session (a transport asks before it opens one); reported like Invoke's errors.
    std::optional<CallError> CheckTarget(std::string_view className, std::string_view methodName) const;

    const Registry& GetRegistry() const { return registry_; }

private:
    // Raises what a call of a missing class or method gets.
    const MethodInfo& Resolve(std::string_view className, std::string_view methodName,
                              const ServerClass*& cls) const;
    void Report(const CallError& error) const;

    const Registry& registry_;
    std::function<void(const std::string&, const std::string&)> errorHook_;
};

}  // namespace platform::rpc
