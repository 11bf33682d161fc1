// Server: start and stop of the I/O threads, acceptors and idle-session sweep; the
// transports themselves are in TcpTransport.cpp and HttpTransport.cpp.
#include "platform/rpc/Server.h"

#include <future>
#include <typeinfo>

#include <boost/core/demangle.hpp>

#include "platform/core/LogSink.h"
#include "platform/rpc/ServerImpl.h"

namespace platform::rpc {

// The pool's sizes are read from the member options, because the parameter o has already been
// moved from. This relies on the declaration order in ServerImpl.h: options before pool, and pool
// before the sessions that use it.
Server::Impl::Impl(Registry& r, ServerOptions o, ServerHooks h)
    : registry(r),
      options(std::move(o)),
      hooks(std::move(h)),
      pool(options.poolSize, options.maxThreads),
      sessions(pool),
      dispatcher(registry) {
    sessions.SetEvents(hooks.sessionEvents);
    sessions.SetFreshHttpCap(options.maxFreshHttpSessions);
    dispatcher.SetErrorHook(hooks.error);
}

// Ids start at 1, and the returned one is what Untrack needs. The map holds only weak pointers, so
// tracking does not keep a connection alive.
uint64_t Server::Impl::Track(const std::shared_ptr<Connection>& c) {
    std::lock_guard lock(connMutex);
    uint64_t id = ++nextConnId;
    connections.emplace(id, c);
    return id;
}

void Server::Impl::Untrack(uint64_t id) {
    std::lock_guard lock(connMutex);
    connections.erase(id);
}

// With a limit of 500 the 500th connection is admitted and the 501st refused. A limit of 0 skips
// the test but still counts, so TcpConnectionsFrom stays correct. Each true must be matched by one
// ReleaseConnection.
bool Server::Impl::AdmitConnection(const std::string& address) {
    std::lock_guard lock(addressMutex);
    AddressUse& use = addresses[address];
    if (options.maxConnectionsPerAddress && use.connections >= options.maxConnectionsPerAddress) return false;
    ++use.connections;
    return true;
}

// The entry stays even at zero connections, so reconnecting does not reset the address's pre-login
// count; PruneAddresses removes it later.
void Server::Impl::ReleaseConnection(const std::string& address) {
    std::lock_guard lock(addressMutex);
    auto it = addresses.find(address);
    if (it != addresses.end() && it->second.connections > 0) --it->second.connections;
}

// Counts in fixed windows of a minute. With a limit of 3000, calls 1 to 3000 pass and the rest are
// refused until a minute after windowStart. Refused calls are not counted and do not prolong the
// window.
bool Server::Impl::AdmitPreLoginCall(const std::string& address) {
    if (!options.maxPreLoginCallsPerMinute) return true;
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(addressMutex);
    AddressUse& use = addresses[address];
    if (now - use.windowStart >= std::chrono::minutes(1)) {
        use.windowStart = now;
        use.preLoginCalls = 0;
    }
    if (use.preLoginCalls >= options.maxPreLoginCallsPerMinute) return false;
    ++use.preLoginCalls;
    return true;
}

// An entry with open connections must stay, or their count would be lost. One whose window is over
// holds nothing else worth keeping, as the next call would reset it anyway.
void Server::Impl::PruneAddresses() {
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(addressMutex);
    for (auto it = addresses.begin(); it != addresses.end();) {
        if (it->second.connections == 0 && now - it->second.windowStart >= std::chrono::minutes(1))
            it = addresses.erase(it);
        else
            ++it;
    }
}

// There are three outcomes: accepted, refused by the hook, or undecided because the hook failed.
// The refusal text is filled in before the hook runs, so it means something only when the result
// is false.
bool Server::Impl::Authenticate(const AuthRequest& req, RequestContext& ctx, std::string& refusal,
                                bool* unavailable) {
    if (!hooks.authenticate) return true;
    refusal = kMsgInvalidCredentials;
    std::string cls, message;
    try {
        if (hooks.authenticate(req, ctx)) return true;
        return false;
    } catch (const Exception& e) {
        // A refusal the hook wrote for the caller (a plain Exception) goes out as it is;
        // anything else, a database error above all, is the server's business: the caller
        // gets the fixed text and the log gets the cause.
        if (e.ClassName() == "Exception") {
            refusal = e.Message();
            return false;
        }
        cls = e.ClassName();
        message = e.Message();
    } catch (const std::exception& e) {
        cls = boost::core::demangle(typeid(e).name());
        message = e.what();
    }
    // Nothing was decided about the caller: the check itself failed.
    refusal = kMsgAuthUnavailable;
    if (unavailable) *unavailable = true;
    // The report is a side matter: an exception from the error hook is swallowed so that the
    // caller still gets the refusal prepared above.
    if (hooks.error) {
        try {
            hooks.error(cls, "Autenticação: " + message);
        } catch (...) {
        }
    }
    return false;
}

// Keeps one accept pending and renews it from its own handler. The new socket is bound to a strand
// of the next loop in turn, so its connection runs there although the acceptor lives on the first
// loop.
void Server::Impl::AcceptTcp() {
    tcpAcceptor->async_accept(asio::make_strand(NextLoop().io), [this](boost::system::error_code ec, tcp::socket s) {
        // Returning without another AcceptTcp ends the chain, which is how Stop ends accepting.
        // Any other error costs only that one connection.
        if (ec == asio::error::operation_aborted || !running) return;
        if (!ec) StartTcpConnection(*this, std::move(s));
        AcceptTcp();
    });
}

// Works as AcceptTcp does, but keeps the chosen loop, because StartHttpConnection must get the
// same one the socket was bound to.
void Server::Impl::AcceptHttp() {
    IoLoop& loop = NextLoop();
    httpAcceptor->async_accept(asio::make_strand(loop.io), [this, &loop](boost::system::error_code ec, tcp::socket s) {
        if (ec == asio::error::operation_aborted || !running) return;
        if (!ec) StartHttpConnection(*this, loop, std::move(s));
        AcceptHttp();
    });
}

// The timer is set again only after a sweep ends, so sweeps never overlap each other. The check of
// running covers an expiry that was already queued when Stop cancelled the timer.
void Server::Impl::ScheduleSweep() {
    sweepTimer->expires_after(options.idleSweepEvery);
    sweepTimer->async_wait([this](boost::system::error_code ec) {
        if (ec || !running) return;
        sessions.CloseIdle(options.httpSessionIdle, options.httpFreshSessionIdle);
        PruneAddresses();
        ScheduleSweep();
    });
}

namespace {
std::unique_ptr<tcp::acceptor> Bind(asio::io_context& ioc, const std::string& address, uint16_t port) {
    auto acceptor = std::make_unique<tcp::acceptor>(ioc);
    boost::system::error_code ec;
    tcp::endpoint ep(asio::ip::make_address(address, ec), port);
    if (ec) throw Exception("Endereço inválido para o servidor: " + address);
    acceptor->open(ep.protocol());
    // Must precede bind to have an effect on it.
    acceptor->set_option(asio::socket_base::reuse_address(true));
    acceptor->bind(ep, ec);
    if (ec) throw Exception("Não foi possível abrir a porta " + std::to_string(port) + ": " + ec.message());
    acceptor->listen(asio::socket_base::max_listen_connections);
    return acceptor;
}
}  // namespace

Server::Server(Registry& registry, ServerOptions options, ServerHooks hooks)
    : impl_(std::make_unique<Impl>(registry, std::move(options), std::move(hooks))) {}

Server::~Server() {
    Stop();
    impl_->pool.Stop();
}

// Everything is prepared before the loop threads exist: ports are bound first, running is set
// before the accepts whose handlers test it, and the threads come last, so no queued handler runs
// on them half-way through.
void Server::Start() {
    Impl& m = *impl_;
    if (m.running) return;
    // Zero ioThreads still gives one loop, since the acceptors and the timer need a first one.
    for (size_t i = 0; i < std::max<size_t>(1, m.options.ioThreads); ++i) m.loops.push_back(std::make_unique<IoLoop>());
    asio::io_context& first = m.loops.front()->io;
    if (m.options.tcpPort) {
        m.tcpAcceptor = Bind(first, m.options.bindAddress, *m.options.tcpPort);
        // With port 0 the system picks the port, so the real number is read back from the socket.
        m.tcpPort = m.tcpAcceptor->local_endpoint().port();
    }
    if (m.options.httpPort) {
        m.httpAcceptor = Bind(first, m.options.bindAddress, *m.options.httpPort);
        m.httpPort = m.httpAcceptor->local_endpoint().port();
    }
    m.sweepTimer = std::make_unique<asio::steady_timer>(first);
    m.running = true;
    if (m.tcpAcceptor) m.AcceptTcp();
    if (m.httpAcceptor) m.AcceptHttp();
    m.ScheduleSweep();
    m.standIn = std::make_unique<LoopStandIn>(m.loops);
    for (auto& l : m.loops) {
        // The work guard keeps the loop from running out of work and returning while it has
        // nothing pending.
        l->work.emplace(l->io.get_executor());
        l->thread = std::thread([&loop = *l] { RunLoop(loop); });
    }
}

// Only the call that turns running off does the work; another returns at once, without waiting for
// it. Must not be called from a loop thread, because it waits for a handler on the first loop and
// then joins them all.
void Server::Stop() {
    Impl& m = *impl_;
    if (!m.running.exchange(false)) return;
    // Acceptors, timer and connections are closed on the I/O side, where they live.
    std::promise<void> closed;
    asio::post(m.loops.front()->io, [&m, &closed] {
        boost::system::error_code ec;
        if (m.tcpAcceptor) m.tcpAcceptor->close(ec);
        if (m.httpAcceptor) m.httpAcceptor->close(ec);
        m.sweepTimer->cancel();
        // Strong references are collected under the lock and Shutdown is called after it is
        // released, since a connection that untracks itself takes the same mutex.
        std::vector<std::shared_ptr<Connection>> live;
        {
            std::lock_guard lock(m.connMutex);
            for (auto& [id, weak] : m.connections)
                if (auto c = weak.lock()) live.push_back(c);
        }
        for (auto& c : live) c->Shutdown();
        closed.set_value();
    });
    closed.get_future().wait();
    // The loops still run while sessions close and the pool drains, so what a finishing worker
    // posts to them can be handled. They are stopped only afterwards.
    m.sessions.CloseAll();
    m.pool.Drain();
    m.standIn.reset();
    for (auto& l : m.loops) {
        l->work.reset();
        l->io.stop();
    }
    for (auto& l : m.loops) l->thread.join();
    // Acceptors and timer belong to the first loop's io_context, so they are destroyed after the
    // threads have ended and before the loops are cleared.
    m.tcpAcceptor.reset();
    m.httpAcceptor.reset();
    m.sweepTimer.reset();
    {
        std::lock_guard lock(m.connMutex);
        m.connections.clear();
    }
    m.loops.clear();
}

bool Server::Running() const { return impl_->running; }
uint16_t Server::TcpPort() const { return impl_->tcpPort; }
uint16_t Server::HttpPort() const { return impl_->httpPort; }
uint64_t Server::AnsweredOnLoops() const {
    uint64_t n = 0;
    for (auto& l : impl_->loops) n += l->served.load();
    return n;
}
// Notes kScoreMax runs with a value-initialised cost, to outweigh whatever slower runs were noted
// before. Only the chosen table changes; the target's standing in the other stays as it was.
void Server::CountAsCheap(std::string_view target, bool opening) {
    TargetCosts& costs = opening ? impl_->openingCosts : impl_->targetCosts;
    for (uint32_t i = 0; i < TargetCosts::kScoreMax; ++i) costs.Note(target, {});
}
SessionManager& Server::Sessions() { return impl_->sessions; }
const Dispatcher& Server::GetDispatcher() const { return impl_->dispatcher; }
WorkerPool& Server::Pool() { return impl_->pool; }
// The counter is signed, so a momentary negative value is clamped to 0 instead of turning into a
// huge size_t.
size_t Server::PendingFrameBytes() const {
    return size_t(std::max<int64_t>(0, impl_->pendingFrameBytes.load()));
}
// Uses find rather than operator[], so asking about an unknown address adds no entry.
size_t Server::TcpConnectionsFrom(const std::string& address) const {
    std::lock_guard lock(impl_->addressMutex);
    auto it = impl_->addresses.find(address);
    return it == impl_->addresses.end() ? 0 : it->second.connections;
}
// Runs on the calling thread and, unlike the timer's sweep, leaves the address table alone.
void Server::SweepIdleSessions() {
    impl_->sessions.CloseIdle(impl_->options.httpSessionIdle, impl_->options.httpFreshSessionIdle);
}

}  // namespace platform::rpc
