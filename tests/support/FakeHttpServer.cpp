// FakeHttpServer over Boost.Beast with blocking sockets: one thread accepts, one thread per
// connection reads requests and writes the scripted answers (keep-alive honoured).
// Stopping wakes the acceptor with a connection of its own and shuts every open socket
// down, so no thread is left blocked in a read.
#include "support/FakeHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cctype>

#include <gtest/gtest.h>

namespace velumar::test {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Sizes are compared first because this form of std::equal reads b for as many characters as a
// has.
bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char above 127 may be,
               // hence the cast to unsigned char.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Keeps the Boost types out of the header. The acceptor is built on io, so io must stay declared
// first; it is then also destroyed last.
struct FakeHttpServer::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
};

std::string FakeRequest::Header(std::string_view name) const {
    for (const auto& [n, v] : Headers)
        if (SameNoCase(n, name)) return v;
    return {};
}

bool FakeRequest::HasHeader(std::string_view name) const {
    return std::any_of(Headers.begin(), Headers.end(),
                       [&](const auto& h) { return SameNoCase(h.first, name); });
}

// Walks the pairs between "&" signs, and the first match wins. With "a=1&b", "a" gives "1", while
// "b" gives an empty string, just like a name that is absent.
std::string FakeRequest::QueryParam(std::string_view name) const {
    std::string_view q = Query;
    while (!q.empty()) {
        size_t amp = q.find('&');
        std::string_view pair = q.substr(0, amp);
        size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name)
            return eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        q.remove_prefix(amp + 1);
    }
    return {};
}

FakeHttpServer::FakeHttpServer() : impl_(std::make_unique<Impl>()) {
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    // Binding to port 0 lets the system choose, so the real number is read back here. The thread
    // starts last because AcceptLoop uses the listening acceptor at once.
    port_ = impl_->acceptor.local_endpoint().port();
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

// The order matters. The flags are set before the wake-up connection, so AcceptLoop sees stopping_
// when accept returns. The acceptor thread is joined before the workers are collected, so no
// worker can be added afterwards.
FakeHttpServer::~FakeHttpServer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        releasing_ = true;
    }
    released_.notify_all();
    // Wake the blocking accept with a connection of our own.
    try {
        asio::io_context io;
        tcp::socket wake(io);
        wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    } catch (...) {
    }
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Shutdown ends a blocked read or write but leaves the descriptor open; the Serve thread
        // that owns it does the closing.
        for (int fd : openSockets_) ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    // Joined without the mutex, since each Serve needs it to take its socket off the list before
    // it ends.
    for (auto& t : workers)
        if (t.joinable()) t.join();
    boost::system::error_code ec;
    impl_->acceptor.close(ec);
}

std::string FakeHttpServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string FakeHttpServer::Url(std::string_view path) const {
    return BaseUrl() + std::string(path);
}

void FakeHttpServer::On(std::string method, std::string path, FakeResponse response) {
    // The lambda holds its own copy of the response and returns a fresh copy for each request.
    On(std::move(method), std::move(path),
       FakeHandler([response](const FakeRequest&) { return response; }));
}

void FakeHttpServer::On(std::string method, std::string path, FakeHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_[{std::move(method), std::move(path)}] = std::move(handler);
}

void FakeHttpServer::OnAnyOther(FakeHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    fallback_ = std::move(handler);
}

std::vector<FakeRequest> FakeHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

size_t FakeHttpServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

FakeRequest FakeHttpServer::LastRequest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // back() on an empty vector is undefined, so this case fails the test and returns early.
    if (requests_.empty()) {
        ADD_FAILURE() << "FakeHttpServer: no request was received";
        return {};
    }
    return requests_.back();
}

void FakeHttpServer::ClearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

void FakeHttpServer::Release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Nothing sets this back to false, so a hanging answer that comes after Release() closes
        // its connection at once.
        releasing_ = true;
    }
    released_.notify_all();
}

void FakeHttpServer::AcceptLoop() {
    for (;;) {
        boost::system::error_code ec;
        tcp::socket socket = impl_->acceptor.accept(ec);
        // Locked only after accept returns, so waiting for a connection never blocks the other
        // methods.
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        if (ec) continue;
        // Takes the bare descriptor out of the socket so that Serve can attach it to an io_context
        // of its own.
        int fd = socket.release(ec);
        if (ec) continue;
        // Listing the socket and starting its thread under one lock means the destructor finds
        // both or neither.
        openSockets_.push_back(fd);
        workers_.emplace_back([this, fd] { Serve(fd); });
    }
}

// Records the request before looking for a script, so unmatched ones count too. An exact method
// beats "": with "POST" and "" scripted for one path, a GET gets the "" script. The fallback comes
// last.
FakeResponse FakeHttpServer::Answer(const FakeRequest& request) {
    FakeHandler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        auto it = scripts_.find({request.Method, request.Path});
        if (it == scripts_.end()) it = scripts_.find({"", request.Path});
        if (it != scripts_.end()) handler = it->second;
        else handler = fallback_;
    }
    if (!handler) {
        FakeResponse notFound;
        notFound.Status = 404;
        notFound.ContentType.clear();
        return notFound;
    }
    // Runs on a copy of the handler with the mutex released, so a handler may itself call
    // Requests() or On() without deadlock.
    return handler(request);
}

void FakeHttpServer::Serve(int fd) {
    asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code ec;
    socket.assign(tcp::v4(), fd, ec);
    // Lives outside the loop because a read can take in bytes of the next request, which the next
    // pass needs.
    boost::beast::flat_buffer buffer;
    while (!ec) {
        http::request<http::string_body> in;
        http::read(socket, buffer, in, ec);
        if (ec) break;

        FakeRequest request;
        request.Method = std::string(in.method_string());
        request.Target = std::string(in.target());
        // For "/a?x=1", q is 2, giving Path "/a" and Query "x=1". Without "?", q is npos and Path
        // is the whole target.
        size_t q = request.Target.find('?');
        request.Path = request.Target.substr(0, q);
        if (q != std::string::npos) request.Query = request.Target.substr(q + 1);
        for (const auto& field : in)
            request.Headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        request.Body = in.body();

        FakeResponse answer = Answer(request);
        if (answer.Drop) break;
        if (answer.Hang) {
            std::unique_lock<std::mutex> lock(mutex_);
            // The wait gives up the mutex while blocked, and its predicate also covers a release
            // that happened before the wait began.
            released_.wait(lock, [this] { return releasing_; });
            break;
        }
        http::response<http::string_body> out{static_cast<http::status>(answer.Status),
                                               in.version()};
        if (!answer.ContentType.empty()) out.set(http::field::content_type, answer.ContentType);
        // set() replaces a field of the same name, so a Content-Type listed in Headers overrides
        // ContentType.
        for (const auto& [name, value] : answer.Headers) out.set(name, value);
        out.body() = answer.Body;
        out.keep_alive(in.keep_alive());
        // Must follow the body assignment: it derives Content-Length from the body, which tells a
        // keep-alive client where the answer ends.
        out.prepare_payload();
        http::write(socket, out, ec);
        if (!in.keep_alive()) break;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Removed before the close below, because the system may give a closed number to a new
        // connection and the destructor would then shut down the wrong socket.
        openSockets_.erase(std::remove(openSockets_.begin(), openSockets_.end(), fd),
                           openSockets_.end());
    }
    socket.close(ec);
}

RefusingPort::RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // sin_port is still zero here, so bind picks a free port and getsockname writes it into addr.
    // If a step fails, the later ones are skipped.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        ADD_FAILURE() << "RefusingPort: no port could be reserved";
    port_ = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() {
    if (fd_ >= 0) ::close(fd_);
}

std::string RefusingPort::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace velumar::test
