// ServerImpl: the inside of Server, shared by Server.cpp and the two transports
// (TcpTransport.cpp, HttpTransport.cpp). Not for use outside this folder.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include "platform/core/ThreadAnnotations.h"
#include "platform/rpc/IoLoop.h"
#include "platform/rpc/Server.h"

namespace platform::rpc {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A live connection of either transport, so that Stop can drop them all.
class Connection {
public:
    virtual ~Connection() = default;
    virtual void Shutdown() = 0;  // closes the socket; called on the I/O side
};

class Listener;

struct Server::Impl {
    Impl(Registry& r, ServerOptions o, ServerHooks h);

    // Up to httpPort: set by the constructor and by Start/Stop (one caller at a time);
    // the I/O threads and workers only read them while the server runs (the pool, the
    // session manager and the dispatcher guard their own state).
    Registry& registry;
    ServerOptions options;
    ServerHooks hooks;
    WorkerPool pool;
    SessionManager sessions;
    Dispatcher dispatcher;

    // One loop per I/O thread; a connection stays on the loop that accepted it. The
    // acceptors and the sweep timer live on the first.
    std::vector<std::unique_ptr<IoLoop>> loops;
    std::atomic<size_t> nextLoop{0};
    std::unique_ptr<LoopStandIn> standIn;
    // Run times per target of requests that name their session, and of those that open one.
    TargetCosts targetCosts;
    TargetCosts openingCosts;
    std::unique_ptr<tcp::acceptor> tcpAcceptor;
    std::unique_ptr<tcp::acceptor> httpAcceptor;
    std::unique_ptr<asio::steady_timer> sweepTimer;
    std::atomic<bool> running{false};
    uint16_t tcpPort = 0;
    uint16_t httpPort = 0;

    std::mutex connMutex;
    uint64_t nextConnId GUARDED_BY(connMutex) = 0;
    std::map<uint64_t, std::weak_ptr<Connection>> connections GUARDED_BY(connMutex);

    uint64_t Track(const std::shared_ptr<Connection>& c);
    void Untrack(uint64_t id);

    // What one remote address uses of the TCP transport.
    struct AddressUse {
        size_t connections = 0;
        std::chrono::steady_clock::time_point windowStart;  // of the pre-login call count
        size_t preLoginCalls = 0;
    };
    mutable std::mutex addressMutex;
    std::map<std::string, AddressUse, std::less<>> addresses GUARDED_BY(addressMutex);
    std::atomic<int64_t> pendingFrameBytes{0};
    // Workers waiting on an HTTP connection for its caller's next request.
    std::atomic<size_t> lingering{0};

    // Counts a new TCP connection of `address`; false, counting nothing, at the limit.
    bool AdmitConnection(const std::string& address);
    void ReleaseConnection(const std::string& address);
    // Counts a connect or call of a session without login; false once the address used up
    // its minute.
    bool AdmitPreLoginCall(const std::string& address);
    // Forgets addresses with no connection whose minute is over (runs with the idle sweep).
    void PruneAddresses();

    // Runs the authentication hook; false (or an exception) refuses. Worker thread only.
    // `unavailable`, when given, is set when the hook failed instead of deciding.
    bool Authenticate(const AuthRequest& req, RequestContext& ctx, std::string& refusal,
                      bool* unavailable = nullptr);

    IoLoop& NextLoop() { return *loops[nextLoop.fetch_add(1, std::memory_order_relaxed) % loops.size()]; }
    void AcceptTcp();
    void AcceptHttp();
    void ScheduleSweep();
};

// Transports' entry points (TcpTransport.cpp, HttpTransport.cpp).
void StartTcpConnection(Server::Impl& impl, tcp::socket socket);
void StartHttpConnection(Server::Impl& impl, IoLoop& loop, tcp::socket socket);

}  // namespace platform::rpc
