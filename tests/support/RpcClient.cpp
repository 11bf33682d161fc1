// RpcClient: see RpcClient.h. Frames are a 4-byte big-endian length and UTF-8 JSON.
#include "support/RpcClient.h"

#include <boost/asio.hpp>

namespace velumar::test {

namespace asio = boost::asio;
namespace json = boost::json;
using tcp = asio::ip::tcp;

// Speaks the frame protocol over one blocking socket, with the socket kept behind Impl. Open comes
// first, then Connect for a session, then Call; the last two send one frame and take the next one
// read as its reply. A frame sent by hand therefore needs its reply read before the next Call.
// Network failures surface as Boost exceptions, error replies as RpcError.
struct RpcClient::Impl {
    // Declared before the socket, which uses it and must be destroyed first.
    asio::io_context ioc;
    tcp::socket socket{ioc};
};

RpcClient::RpcClient() : impl_(std::make_unique<Impl>()) {}
RpcClient::~RpcClient() { Close(); }

void RpcClient::Open(const std::string& host, uint16_t port) {
    tcp::resolver resolver(impl_->ioc);
    asio::connect(impl_->socket, resolver.resolve(host, std::to_string(port)));
    impl_->socket.set_option(tcp::no_delay(true));
}

void RpcClient::Open(const std::string& host, uint16_t port, const std::string& origem) {
    tcp::resolver resolver(impl_->ioc);
    // Only the first address found is tried, and origem must be of the same family, IPv4 or IPv6.
    const tcp::endpoint destino = *resolver.resolve(host, std::to_string(port)).begin();
    impl_->socket.open(destino.protocol());
    // Binding must precede connect, or the system picks the local address; port 0 lets it pick a
    // free port.
    impl_->socket.bind(tcp::endpoint(asio::ip::make_address(origem), 0));
    impl_->socket.connect(destino);
    impl_->socket.set_option(tcp::no_delay(true));
}

std::map<std::string, std::string> RpcClient::TerminalProperties(const std::string& terminal) {
    return {{"DSEstacao", "ESTACAO-TESTE"}, {"DSAuthenticationUser", terminal}, {"DSVersao", "1.0.0"},
            {"DSIp", "127.0.0.1"}, {"DSVersaoSO", "Linux"}};
}

std::string RpcClient::Connect(const std::map<std::string, std::string>& properties) {
    json::object props;
    for (const auto& [k, v] : properties) props[k] = v;
    json::object frame;
    frame["connect"] = std::move(props);
    SendFrame(frame);
    json::value reply = ReadFrame();
    if (auto* err = reply.as_object().if_contains("error"))
        throw RpcError(std::string(err->at("class").as_string()), std::string(err->at("message").as_string()));
    session_ = std::string(reply.at("connected").at("session").as_string());
    return session_;
}

RpcReply RpcClient::Call(const std::string& className, const std::string& method, json::array params) {
    json::object call;
    call["class"] = className;
    call["method"] = method;
    call["params"] = std::move(params);
    json::object frame;
    frame["call"] = std::move(call);
    // The id counts from 1 and is not compared with the reply's.
    frame["id"] = ++nextId_;
    SendFrame(frame);
    json::value reply = ReadFrame();
    const json::object& o = reply.as_object();
    if (auto* err = o.if_contains("error"))
        throw RpcError(std::string(err->at("class").as_string()), std::string(err->at("message").as_string()));
    RpcReply r;
    r.Result = o.at("result");
    // Out stays empty when the reply has no such member.
    if (auto* out = o.if_contains("out")) r.Out = out->as_array();
    return r;
}

void RpcClient::SendFrame(const json::value& frame) {
    std::string body = json::serialize(frame);
    std::string bytes(4, '\0');
    uint32_t n = uint32_t(body.size());
    // Highest byte first: a body of 300 bytes gives 0, 0, 1, 44.
    bytes[0] = char(n >> 24), bytes[1] = char(n >> 16), bytes[2] = char(n >> 8), bytes[3] = char(n);
    SendRaw(bytes + body);
}

void RpcClient::SendRaw(std::string_view bytes) {
    asio::write(impl_->socket, asio::buffer(bytes.data(), bytes.size()));
}

json::value RpcClient::ReadFrame() {
    unsigned char header[4];
    // Blocks until all four bytes arrive; a connection closed earlier throws.
    asio::read(impl_->socket, asio::buffer(header));
    uint32_t n = (uint32_t(header[0]) << 24) | (uint32_t(header[1]) << 16) | (uint32_t(header[2]) << 8) | header[3];
    std::string body(n, '\0');
    asio::read(impl_->socket, asio::buffer(body));
    return json::parse(body);
}

bool RpcClient::ServerClosed() {
    char c;
    boost::system::error_code ec;
    // Waits for data or a close. A byte that arrives is consumed, so read pending replies first.
    impl_->socket.read_some(asio::buffer(&c, 1), ec);
    return ec == asio::error::eof || ec == asio::error::connection_reset;
}

void RpcClient::Close() {
    boost::system::error_code ec;
    if (impl_ && impl_->socket.is_open()) {
        // Errors are ignored, since the peer may already be gone.
        impl_->socket.shutdown(tcp::socket::shutdown_both, ec);
        impl_->socket.close(ec);
    }
}

}  // namespace velumar::test
