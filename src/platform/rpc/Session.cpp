// Session: sessions, their call queues and the session manager (see Session.h).
#include "platform/rpc/Session.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <sys/random.h>

#include "platform/core/LogSink.h"
#include "platform/rpc/Module.h"
#include "platform/rpc/WorkerPool.h"

namespace platform::rpc {

namespace {
thread_local Session* currentSession = nullptr;
thread_local RequestContext* currentRequest = nullptr;

int64_t NowTicks() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

// Set by a worker that evicts a session in Create: the next Close on this thread ends the
// session right here when it is idle, instead of handing the end to another worker.
thread_local bool endHere = false;
}  // namespace

RequestContext* RequestContext::Current() { return currentRequest; }
Session* Session::Current() { return currentSession; }

CallScope::CallScope(Session* session, RequestContext* ctx)
    : prevSession_(currentSession), prevCtx_(currentRequest) {
    currentSession = session;
    currentRequest = ctx;
}

CallScope::~CallScope() {
    currentSession = prevSession_;
    currentRequest = prevCtx_;
}

Session::Session(std::string name, TransportKind transport, SessionManager* manager)
    : name_(std::move(name)), transport_(transport), manager_(manager), lastUse_(NowTicks()) {}

Session::~Session() {
    // A session dropped without Close (one made outside a manager) still runs the
    // destruction handlers of its modules.
    CallScope scope(this, nullptr);
    DestroyModules();
}

std::string Session::Property(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const auto& [k, v] : props_)
        if (k == name) return v;
    return {};
}

std::map<std::string, std::string> Session::Properties() const {
    std::lock_guard lock(mutex_);
    return props_;
}

void Session::SetProperties(std::map<std::string, std::string> props) {
    std::lock_guard lock(mutex_);
    props_ = std::move(props);
}

std::optional<Principal> Session::GetPrincipal() const {
    std::lock_guard lock(mutex_);
    return principal_;
}

void Session::SetPrincipal(Principal p) {
    std::lock_guard lock(mutex_);
    principal_ = std::move(p);
}

void Session::ClearPrincipal() {
    std::lock_guard lock(mutex_);
    principal_.reset();
}

void Session::Close() {
    if (manager_) manager_->Close(shared_from_this());
    else closing_ = true;
}

void Session::SetCloseHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    closeHandler_ = std::move(handler);
}

std::chrono::steady_clock::time_point Session::LastUse() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastUse_.load()));
}

void Session::Touch() { lastUse_ = NowTicks(); }

void Session::MarkResumed() {
    resumed_.store(true);
    if (manager_) manager_->Uncount(*this);
}

ServerModule& Session::ModuleFor(const std::string& className,
                                 const std::function<std::unique_ptr<ServerModule>()>& create) {
    {
        std::lock_guard lock(mutex_);
        for (auto& [name, module] : modules_)
            if (name == className) return *module;
    }
    // Created outside the lock: the creation handler may create further modules.
    std::unique_ptr<ServerModule> module = create();
    module->session_ = this;
    module->OnCreate();  // a failure leaves no instance behind; the next call tries again
    std::lock_guard lock(mutex_);
    modules_.emplace_back(className, std::move(module));
    return *modules_.back().second;
}

size_t Session::ModuleCount() const {
    std::lock_guard lock(mutex_);
    return modules_.size();
}

void Session::EndModules() { DestroyModules(); }

void Session::DestroyModules() {
    std::vector<std::pair<std::string, std::unique_ptr<ServerModule>>> modules;
    {
        std::lock_guard lock(mutex_);
        modules.swap(modules_);
    }
    while (!modules.empty()) {
        ServerModule::Destroy(modules.back().second.release());
        modules.pop_back();
    }
}

void Session::Post(WorkerPool& pool, std::function<void()> task, bool runHere) {
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(task));
        if (running_) return;
        running_ = true;
    }
    if (runHere) return RunNext(pool);
    auto self = shared_from_this();
    pool.Post([self, &pool] { self->RunNext(pool); });
}

void Session::RunNext(WorkerPool& pool) {
    std::function<void()> task;
    {
        std::lock_guard lock(queueMutex_);
        task = std::move(queue_[queueHead_++]);
        if (queueHead_ == queue_.size()) {
            queue_.clear();
            queueHead_ = 0;
        }
    }
    {
        CallScope scope(this, RequestContext::Current());
        try {
            task();
        } catch (const std::exception& e) {
            LogLine("Sessão " + name_ + ": " + e.what());
        } catch (...) {
            // Whatever a task throws, running_ must be settled below: left set, it would
            // hold every later call of the session in its queue for good.
            LogLine("Sessão " + name_ + ": exceção desconhecida");
        }
    }
    std::lock_guard lock(queueMutex_);
    if (queue_.empty()) {
        running_ = false;
        return;
    }
    // One task per turn, so that a busy session does not hold a worker from the others.
    auto self = shared_from_this();
    pool.Post([self, &pool] { self->RunNext(pool); });
}

SessionManager::SessionManager(WorkerPool& pool) : pool_(pool) {}

SessionManager::~SessionManager() = default;

void SessionManager::SetEvents(SessionEvents events) { events_ = std::move(events); }

std::string SessionManager::NewName() {
    // An HTTP caller names its session in a header, so a name must be impossible to guess
    // from the names seen before: 128 bits from the kernel's generator, whose output (unlike
    // a seeded engine's) cannot be predicted from earlier output. Drawn a few names' worth
    // at a time per thread, which spares a system call per session and predicts nothing.
    constexpr size_t kNameBytes = 16;
    thread_local unsigned char drawn[32 * kNameBytes];
    thread_local size_t used = sizeof drawn;
    if (used == sizeof drawn) {
        size_t got = 0;
        while (got < sizeof drawn) {
            ssize_t n = ::getrandom(drawn + got, sizeof drawn - got, 0);
            if (n > 0) got += size_t(n);
            else if (n < 0 && errno != EINTR) throw Exception("Gerador aleatório do sistema indisponível.");
        }
        used = 0;
    }
    const unsigned char* random = drawn + used;
    static constexpr char hex[] = "0123456789abcdef";
    std::string name = std::to_string(++counter_) + ".";
    name.reserve(name.size() + 2 * kNameBytes);
    for (size_t i = 0; i < kNameBytes; ++i) {
        name += hex[random[i] >> 4];
        name += hex[random[i] & 15];
    }
    // Once in a name, the bytes are not kept.
    std::fill_n(drawn + used, kNameBytes, 0);
    used += kNameBytes;
    return name;
}

SessionPtr SessionManager::Create(TransportKind transport, const RequestContext* ctx) {
    SessionPtr s;
    SessionPtr evicted;
    // Named and made before the lock: the map's lock is taken by every request.
    s = std::make_shared<Session>(NewName(), transport, this);
    {
        std::unique_lock lock(mutex_);
        while (!sessions_.emplace(s->Name(), s).second) {
            lock.unlock();
            s = std::make_shared<Session>(NewName(), transport, this);
            lock.lock();
        }
        if (transport == TransportKind::Http) {
            s->countedFresh_ = true;
            freshOrder_.push_back(s);
            if (freshCap_ && freshCount_.fetch_add(1) + 1 > freshCap_) {
                // A session whose opening request has not passed the connect hook keeps its
                // place at the back: ended now, its caller would be refused. When every counted
                // session is that busy, none is ended and the count stays over the cap
                // until the next one-off caller.
                for (size_t left = freshOrder_.size(); left > 0 && !freshOrder_.empty(); --left) {
                    std::weak_ptr<Session> entry = std::move(freshOrder_.front());
                    freshOrder_.pop_front();
                    SessionPtr oldest = entry.lock();
                    if (!oldest || !oldest->countedFresh_.load() || oldest->IsClosing()) continue;
                    if (oldest->opening_.load()) {  // the new session too
                        freshOrder_.push_back(std::move(entry));
                        continue;
                    }
                    evicted = std::move(oldest);
                    break;
                }
            } else if (!freshCap_) {
                freshCount_.fetch_add(1);
            }
            // Entries of sessions resumed or closed meanwhile go when they outnumber the
            // live ones, so the queue stays in proportion to the count.
            if (freshOrder_.size() > 2 * freshCount_.load() + 64) {
                std::erase_if(freshOrder_, [](const std::weak_ptr<Session>& w) {
                    auto p = w.lock();
                    return !p || !p->countedFresh_.load();
                });
            }
        }
    }
    // The evicted session's end runs here when it is idle: a hand-off to another worker
    // per new session costs more than the end itself.
    if (evicted) {
        endHere = true;
        Close(evicted);
        endHere = false;
    }
    if (events_.created) {
        RequestContext local = ctx ? *ctx : RequestContext{};
        CallScope scope(s.get(), &local);
        try {
            events_.created(*s);
        } catch (const std::exception& e) {
            LogLine(std::string("Evento de criação de sessão: ") + e.what());
        }
    }
    return s;
}

SessionPtr SessionManager::Find(std::string_view name) const {
    if (name.empty()) return nullptr;  // most web callers name none
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(name);
    return it == sessions_.end() ? nullptr : it->second;
}

std::vector<std::string> SessionManager::Names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, s] : sessions_) out.push_back(name);
    return out;
}

size_t SessionManager::Count() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

void SessionManager::Run(const SessionPtr& session, std::function<void()> task, bool runHere) {
    session->Touch();
    session->Post(pool_, std::move(task), runHere);
}

void SessionManager::Uncount(Session& session) {
    if (session.countedFresh_.exchange(false)) freshCount_.fetch_sub(1);
}

void SessionManager::Close(const SessionPtr& session) {
    const bool runHere = std::exchange(endHere, false);
    if (!session || session->closing_.exchange(true)) return;
    Uncount(*session);
    std::function<void()> handler;
    {
        std::lock_guard lock(session->mutex_);
        handler.swap(session->closeHandler_);
    }
    if (handler) handler();
    session->Post(pool_, [this, session] {
        RequestContext ctx;
        ctx.transport = session->Transport();
        CallScope scope(session.get(), &ctx);
        session->DestroyModules();
        {
            std::lock_guard lock(mutex_);
            sessions_.erase(session->Name());
        }
        if (events_.closed) {
            try {
                events_.closed(*session);
            } catch (const std::exception& e) {
                LogLine(std::string("Evento de encerramento de sessão: ") + e.what());
            }
        }
    }, runHere);
}

void SessionManager::CloseByName(std::string_view name) {
    if (auto s = Find(name)) Close(s);
}

void SessionManager::CloseIdle(std::chrono::steady_clock::duration idle,
                               std::chrono::steady_clock::duration freshIdle) {
    auto now = std::chrono::steady_clock::now();
    std::vector<SessionPtr> expired;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [name, s] : sessions_)
            if (s->Transport() == TransportKind::Http &&
                s->LastUse() <= now - (s->Resumed() ? idle : freshIdle))
                expired.push_back(s);
    }
    for (auto& s : expired) Close(s);
}

void SessionManager::CloseAll() {
    std::vector<SessionPtr> all;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [name, s] : sessions_) all.push_back(s);
    }
    for (auto& s : all) Close(s);
}

}  // namespace platform::rpc
