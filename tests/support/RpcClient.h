// RpcClient: a small blocking client of the application server's TCP transport, for
// end-to-end tests of the platform and of every server module. It opens a connection,
// connects a session with connect properties, calls published methods and returns their
// result and out/var values; an error reply raises RpcError with the server's class name
// and message. Raw frames can be sent and read to exercise malformed input.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <boost/json.hpp>

namespace velumar::test {

// An error reply of the server.
class RpcError : public std::runtime_error {
public:
    RpcError(std::string className, std::string message)
        : std::runtime_error(className + ": " + message), ClassName(std::move(className)), Message(std::move(message)) {}
    std::string ClassName;
    std::string Message;
};

struct RpcReply {
    boost::json::value Result;   // null for a procedure
    boost::json::array Out;      // out and var values in declaration order
};

class RpcClient {
public:
    RpcClient();
    ~RpcClient();
    RpcClient(const RpcClient&) = delete;
    RpcClient& operator=(const RpcClient&) = delete;

    // Opens the TCP connection (no session yet).
    void Open(const std::string& host, uint16_t port);
    // The same from the local address `origem` (another loopback address stands for
    // another client machine).
    void Open(const std::string& host, uint16_t port, const std::string& origem);
    // Opens when needed and connects a session; returns the session name.
    std::string Connect(const std::map<std::string, std::string>& properties);
    // Standard properties of a point-of-sale terminal (station, terminal, versions, IP).
    static std::map<std::string, std::string> TerminalProperties(const std::string& terminal = "1");

    RpcReply Call(const std::string& className, const std::string& method,
                  boost::json::array params = {});

    // Frame level: a JSON frame, raw bytes, or a whole frame read back.
    void SendFrame(const boost::json::value& frame);
    void SendRaw(std::string_view bytes);
    boost::json::value ReadFrame();
    // True once the server closed the connection (a read returns end of stream).
    bool ServerClosed();

    void Close();
    const std::string& SessionName() const { return session_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string session_;
    int64_t nextId_ = 0;
};

}  // namespace velumar::test
