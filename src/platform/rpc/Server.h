// Server: the application server's network side. It owns the I/O threads, the worker
// pool, the session manager and the two transports: TCP (length-prefixed JSON frames, one
// session per connection) and HTTP REST (/datasnap/rest/<Class>/<Method>/<arg>...). The
// host plugs its handlers in through ServerHooks: authentication (every TCP connect and
// every HTTP request), the connect hook, the session listener, the error report and the
// formatting of HTTP results. docs/protocol.md describes both wire forms.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rpc/Dispatcher.h"
#include "platform/rpc/Registry.h"
#include "platform/rpc/Session.h"
#include "platform/rpc/WorkerPool.h"

namespace platform::rpc {

// What a refused caller reads, unless the authentication hook raised a plain Exception
// of its own (its text goes out then).
inline constexpr const char* kMsgInvalidCredentials = "Usuário ou senha inválidos.";
// What a caller reads when the hook failed with any other exception (the database out
// of reach above all): HTTP answers 503; the cause goes only to the error hook.
inline constexpr const char* kMsgAuthUnavailable =
    "Serviço indisponível no momento: não foi possível verificar as credenciais. Tente novamente.";

struct AuthRequest {
    std::string protocol;  // "tcp/ip" for TCP connects, "datasnap" for HTTP requests
    std::string user;
    std::string password;
};

// What the HTTP transport sends for a successful call. The formatting hook may replace
// `body` (by default {"result": result}) and the content type.
struct HttpResult {
    json::array result;               // [return value, out and var values...]
    std::optional<json::value> body;  // what goes out instead of {"result": result}
    std::string contentType = "application/json";
};

struct ServerHooks {
    // True when the caller may proceed; may set facts on the context (e.g. webCaller).
    // Runs on a worker thread, or for a cheap HTTP request on the I/O thread that read
    // it (see IoLoop.h). Without a hook every caller is accepted. A refused caller
    // reads kMsgInvalidCredentials, or the text of a plain Exception the hook raised
    // (with 401 for HTTP; for TCP, the connect's error); a failure of any other class
    // reads kMsgAuthUnavailable (503 for HTTP).
    std::function<bool(const AuthRequest&, RequestContext&)> authenticate;
    // After a session is created and its properties set (TCP: from the connect frame).
    // May close the session (Session::Close) to refuse the client; what it raises reaches
    // the client as the connect's error and the session is closed.
    std::function<void(Session&, RequestContext&)> connect;
    SessionEvents sessionEvents;
    // An error reached the server (class name, message).
    std::function<void(const std::string&, const std::string&)> error;
    std::function<void(const RequestContext&, HttpResult&)> formatResult;
    // After the answer to the request that opened an HTTP session went out, on the same
    // worker with the session current: what that one-off request borrowed can go back
    // (the caller may still name the session again later).
    std::function<void(Session&)> freshRequestDone;
};

struct ServerOptions {
    std::string bindAddress = "0.0.0.0";
    std::optional<uint16_t> tcpPort = 0;   // 0 = any free port; nullopt = no TCP transport
    std::optional<uint16_t> httpPort = 0;  // 0 = any free port; nullopt = no HTTP transport
    size_t ioThreads = 2;
    size_t maxThreads = 100;
    size_t poolSize = 50;
    size_t maxFrameBytes = 32u << 20;     // TCP frame limit once the session has logged in
    // Before the connect and until the login gives the session a principal, frames are
    // refused above this size (a client's login path sends only small frames); 0: no limit
    // of its own.
    size_t preLoginFrameBytes = 64u << 10;
    // A frame body is read in pieces of at most this size, its buffer growing only as the
    // bytes arrive: what a length prefix announces is never allocated up front.
    size_t frameReadChunkBytes = 64u << 10;
    // A TCP connection that sends no connect within this time is closed (0: never).
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    // Per remote address (the terminals of one agency often share one): open TCP
    // connections, and connect and call frames per minute of sessions without login.
    // 0 turns a limit off.
    size_t maxConnectionsPerAddress = 500;
    size_t maxPreLoginCallsPerMinute = 3000;
    size_t maxBodyBytes = 32u << 20;      // HTTP body limit
    size_t maxHeaderBytes = 16u << 10;    // HTTP header limit
    std::chrono::seconds httpSessionIdle{1200};
    // An HTTP session that no later request named again (callers that never send the
    // Pragma back, as most web callers do) idles out this soon instead, so one-off
    // sessions, with the database connections they opened, do not pile up for the
    // whole idle time.
    std::chrono::seconds httpFreshSessionIdle{30};
    // At most this many of those never-resumed HTTP sessions live at once, whatever the
    // load: one more ends the oldest of them first (0: no cap).
    size_t maxFreshHttpSessions = 1000;
    std::chrono::seconds idleSweepEvery{10};
    bool tcpKeepAlive = true;
    std::chrono::seconds tcpKeepAliveTime{10};
    std::chrono::seconds tcpKeepAliveInterval{1};
};

class Server {
public:
    Server(Registry& registry, ServerOptions options = {}, ServerHooks hooks = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts serving; raises platform::Exception when a port cannot be bound.
    void Start();
    // Stops accepting, drops every connection, closes every session (destroying their
    // modules) and waits for running calls to finish.
    void Stop();
    bool Running() const;

    // The bound ports (useful when the options asked for any free port).
    uint16_t TcpPort() const;
    uint16_t HttpPort() const;

    // HTTP requests answered on the I/O thread that read them so far (the rest went to
    // the workers); 0 while stopped.
    uint64_t AnsweredOnLoops() const;
    // Counts the REST target ("Class/Method") as cheap from now on, as if its recent runs had
    // all been short: a test that needs its next call answered on the loop, however slow
    // the machine runs the calls that would have made it so. For requests that name their
    // session; with `opening`, for those that open one (counted apart).
    void CountAsCheap(std::string_view target, bool opening = false);

    SessionManager& Sessions();
    const Dispatcher& GetDispatcher() const;
    WorkerPool& Pool();

    // Closes HTTP sessions idle longer than the configured time now (also runs on a timer).
    void SweepIdleSessions();

    // Bytes the TCP transport holds right now in buffers of frames still being read (their
    // capacity), over every connection: what clients announcing large frames cost.
    size_t PendingFrameBytes() const;
    // Open TCP connections from `address`, as the per-address limit counts them.
    size_t TcpConnectionsFrom(const std::string& address) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::rpc
