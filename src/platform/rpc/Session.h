// Session: one client session of the application server and the facts of the request
// being served. A TCP connection is one session; an HTTP caller keeps one through the
// "Pragma: dssession=" header until it idles out. A session holds its connect properties,
// the principal a login fills, and the server-module instances created by its calls (one
// per class, destroyed when the session closes). The dispatcher sets the calling thread's
// current session and request context for the duration of a call, so module code (and
// modules it creates) find them with Session::Current() and RequestContext::Current().
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/ThreadAnnotations.h"

namespace platform::rpc {

class ServerModule;
class SessionManager;
class WorkerPool;

enum class TransportKind { Tcp, Http, InProcess };

// Per-request facts. Filled by the transport and by the authentication hook; never kept
// in process-wide flags, so two callers arriving together cannot see each other's facts.
struct RequestContext {
    TransportKind transport = TransportKind::InProcess;
    std::string remoteAddress;
    std::string user;          // the user the caller gave (Basic user or "DSAuthenticationUser")
    bool webCaller = false;    // set by the authentication hook when it accepted a web caller
    std::map<std::string, std::string> facts;  // anything else a hook wants to pass on

    // The request the calling thread serves; nullptr outside a call.
    static RequestContext* Current();
};

// Who is logged in on a TCP session (filled by the login method).
struct Principal {
    int32_t Usuario_Id = 0;
    std::string Usuario_Login;
    int32_t Seccionamento_Id = 0;
    std::string Seccionamento_Codigo;
    int32_t Terminal_Id = 0;
};

// Connect property names a point-of-sale client sends.
inline constexpr std::string_view kPropEstacao = "DSEstacao";
inline constexpr std::string_view kPropAuthenticationUser = "DSAuthenticationUser";
inline constexpr std::string_view kPropAuthenticationPassword = "DSAuthenticationPassword";
inline constexpr std::string_view kPropVersao = "DSVersao";
inline constexpr std::string_view kPropIp = "DSIp";
inline constexpr std::string_view kPropVersaoSO = "DSVersaoSO";

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(std::string name, TransportKind transport, SessionManager* manager);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& Name() const { return name_; }
    TransportKind Transport() const { return transport_; }

    // Connect properties; an absent one reads as "".
    std::string Property(std::string_view name) const;
    std::map<std::string, std::string> Properties() const;
    void SetProperties(std::map<std::string, std::string> props);

    std::optional<Principal> GetPrincipal() const;
    void SetPrincipal(Principal p);
    void ClearPrincipal();

    // Asks for the session to end ("close this session", e.g. from the connect hook): the
    // transport drops the connection and the session's modules are destroyed.
    void Close();
    bool IsClosing() const { return closing_.load(); }
    // What the transport does when the session is closed from elsewhere (drops the TCP
    // connection). Runs once, on the thread that closes the session.
    void SetCloseHandler(std::function<void()> handler);

    std::chrono::steady_clock::time_point LastUse() const;
    void Touch();
    // Set when a request names this session again (the caller keeps its session).
    void MarkResumed();
    bool Resumed() const { return resumed_.load(); }
    // The transport's word that the request which opened the session has been admitted
    // (the connect hook passed); from then on the session may be ended from elsewhere.
    void Opened() { opening_.store(false); }

    // The session of the call the calling thread runs; nullptr outside a call.
    static Session* Current();

    // The module instance of class `className`, created by `create` at the first call.
    ServerModule& ModuleFor(const std::string& className,
                           const std::function<std::unique_ptr<ServerModule>()>& create);
    size_t ModuleCount() const;
    // Destroys the session's module instances now (creation order reversed); a later
    // call creates them anew. Run it with the session current and no call of it running.
    void EndModules();

private:
    friend class SessionManager;
    friend class CallScope;

    // Runs tasks one at a time, in order, on the worker pool. With runHere, a caller that is
    // itself a worker runs the task at once when the session is idle (one hand-off less).
    void Post(WorkerPool& pool, std::function<void()> task, bool runHere = false);
    void RunNext(WorkerPool& pool);
    void DestroyModules();

    // Fixed at creation.
    std::string name_;
    TransportKind transport_;
    SessionManager* manager_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> props_ GUARDED_BY(mutex_);
    std::optional<Principal> principal_ GUARDED_BY(mutex_);
    std::function<void()> closeHandler_ GUARDED_BY(mutex_);
    std::vector<std::pair<std::string, std::unique_ptr<ServerModule>>> modules_ GUARDED_BY(mutex_);
    std::atomic<bool> closing_{false};
    std::atomic<bool> resumed_{false};
    // Counted among the manager's never-resumed HTTP sessions; whoever clears it (the
    // first resumption or the close) takes it off the count.
    std::atomic<bool> countedFresh_{false};
    // Set from creation until the request that opened the session has passed the connect
    // hook: ended before that, the request would be refused, so the cap on never-resumed
    // sessions passes over it.
    std::atomic<bool> opening_{true};
    std::atomic<int64_t> lastUse_;

    // The call queue: running_ is true while a worker runs (or is about to run) the
    // session's next task, so that one task runs at a time.
    std::mutex queueMutex_;
    std::vector<std::function<void()>> queue_ GUARDED_BY(queueMutex_);
    size_t queueHead_ GUARDED_BY(queueMutex_) = 0;
    bool running_ GUARDED_BY(queueMutex_) = false;
};

using SessionPtr = std::shared_ptr<Session>;

// Sets the calling thread's current session and request context for its lifetime.
class CallScope {
public:
    CallScope(Session* session, RequestContext* ctx);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    Session* prevSession_;
    RequestContext* prevCtx_;
};

// Events of the session manager's listener.
struct SessionEvents {
    std::function<void(Session&)> created;
    std::function<void(Session&)> closed;
};

// Keeps the live sessions by name, gives them unique names and runs their calls, one at a
// time per session, on the worker pool.
class SessionManager {
public:
    explicit SessionManager(WorkerPool& pool);
    ~SessionManager();

    void SetEvents(SessionEvents events);

    // A new session with a unique name; its created event runs on the caller's thread.
    SessionPtr Create(TransportKind transport, const RequestContext* ctx = nullptr);
    SessionPtr Find(std::string_view name) const;
    std::vector<std::string> Names() const;
    size_t Count() const;

    // Queues `task` behind the session's earlier calls; it runs with the session current.
    // runHere: the caller is a worker thread that may run the task itself when it can.
    void Run(const SessionPtr& session, std::function<void()> task, bool runHere = false);

    // Ends a session: queued after its running call, its modules are destroyed (creation
    // order reversed), its name is released and the closed event fires. Safe to call twice.
    void Close(const SessionPtr& session);
    void CloseByName(std::string_view name);
    // Closes every session idle longer than `idle` (HTTP sessions only).
    // Closes the HTTP sessions idle for longer than `idle`, or than `freshIdle` for those
    // that no request after the first one named.
    void CloseIdle(std::chrono::steady_clock::duration idle,
                   std::chrono::steady_clock::duration freshIdle);
    void CloseAll();

    // HTTP sessions that no request after their first one named (web callers that never
    // send the Pragma back) are kept to at most `cap`: creating one more ends the oldest
    // of them first. 0: no cap. Set before the server starts.
    void SetFreshHttpCap(size_t cap) { freshCap_ = cap; }
    // HTTP sessions alive that no second request named yet.
    size_t FreshHttpCount() const { return freshCount_.load(); }

    WorkerPool& Pool() { return pool_; }

private:
    friend class Session;

    std::string NewName();
    // Takes a never-resumed session off the count, once.
    void Uncount(Session& session);

    // pool_, freshCap_ and events_ are set before the server serves and only read after.
    WorkerPool& pool_;
    size_t freshCap_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, SessionPtr, std::less<>> sessions_ GUARDED_BY(mutex_);
    // Never-resumed HTTP sessions, oldest first; entries of sessions resumed or closed
    // since stay until they reach the front or the queue is compacted.
    std::deque<std::weak_ptr<Session>> freshOrder_ GUARDED_BY(mutex_);
    std::atomic<size_t> freshCount_{0};
    SessionEvents events_;
    std::atomic<uint64_t> counter_{0};
};

}  // namespace platform::rpc
