// TcpTransport: the TCP wire form. Every frame, both ways, is a 4-byte big-endian length
// followed by that many bytes of UTF-8 JSON. One connection is one session: the client
// first sends {"connect": {properties}}, then calls {"call": {"class", "method",
// "params"}, "id"}; each call is answered by {"id", "result", "out"} or {"id", "error":
// {"class", "message"}}. The I/O side only reads, parses and writes; authentication, the
// connect hook and calls run on the worker pool. Closing the connection ends the session.
//
// Whoever reaches the port may send anything, so until a login gives the session its
// principal a connection is kept cheap: small frames only, a body buffer that grows only
// as its bytes arrive, a deadline for the connect, and per-address caps on connections
// and on requests without login.
#include <algorithm>
#include <array>
#include <deque>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "platform/core/LogSink.h"
#include "platform/rpc/ServerImpl.h"

namespace platform::rpc {

namespace {

constexpr const char* kMsgNotConnected = "Conexão não estabelecida: envie connect antes das chamadas.";
constexpr const char* kMsgRefused = "Conexão recusada pelo servidor.";
constexpr const char* kMsgAlreadyConnected = "Sessão já conectada nesta conexão.";
constexpr const char* kMsgUnknownFrame = "Quadro desconhecido: esperado connect, call ou ping.";
constexpr const char* kMsgManyKinds = "Quadro com mais de um tipo: envie connect, call ou ping, um por quadro.";
// Frames up to this size are parsed on the I/O thread; larger ones by a worker.
constexpr size_t kInlineParseBytes = 64 * 1024;

enum class FrameKind { Connect, Call, Ping, Unknown, Many };

// What a request frame asks for; a frame naming two kinds is not guessed at.
FrameKind KindOf(const json::object& f) {
    int n = 0;
    FrameKind kind = FrameKind::Unknown;
    if (f.contains("connect")) ++n, kind = FrameKind::Connect;
    if (f.contains("call")) ++n, kind = FrameKind::Call;
    if (f.contains("ping")) ++n, kind = FrameKind::Ping;
    return n > 1 ? FrameKind::Many : kind;
}

json::object ErrorObject(const std::string& cls, const std::string& message) {
    json::object e;
    e["class"] = cls;
    e["message"] = message;
    return e;
}

class TcpConnection : public Connection, public std::enable_shared_from_this<TcpConnection> {
public:
    TcpConnection(Server::Impl& impl, tcp::socket socket)
        : impl_(impl), socket_(std::move(socket)), connectTimer_(socket_.get_executor()) {}

    ~TcpConnection() override {
        impl_.Untrack(id_);
        ReleaseBody();
        ReleaseAddress();
    }

    void Start() {
        id_ = impl_.Track(shared_from_this());
        boost::system::error_code ec;
        auto ep = socket_.remote_endpoint(ec);
        if (!ec) remote_ = ep.address().to_string();
        if (!impl_.AdmitConnection(remote_)) {
            // Refused before anything is read: the answer goes out and the socket closes.
            ReplyError(std::nullopt, "ELimitExceeded",
                       "Conexões demais a partir do endereço " + remote_ + " (limite de " +
                           std::to_string(impl_.options.maxConnectionsPerAddress) +
                           "): tente novamente mais tarde.",
                       true);
            return;
        }
        addressCounted_ = true;
        socket_.set_option(tcp::no_delay(true), ec);
        if (impl_.options.tcpKeepAlive) {
            socket_.set_option(asio::socket_base::keep_alive(true), ec);
            int idle = int(impl_.options.tcpKeepAliveTime.count());
            int intvl = int(impl_.options.tcpKeepAliveInterval.count());
            ::setsockopt(socket_.native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
            ::setsockopt(socket_.native_handle(), IPPROTO_TCP, TCP_KEEPINTVL, &intvl, sizeof intvl);
        }
        if (impl_.options.connectTimeout.count() > 0) {
            connectTimer_.expires_after(impl_.options.connectTimeout);
            connectTimer_.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
                if (ec) return;
                if (auto self = weak.lock()) self->OnConnectTimeout();
            });
        }
        ReadHeader();
    }

    void Shutdown() override {
        asio::post(socket_.get_executor(), [self = shared_from_this()] { self->CloseSocket(); });
    }

private:
    void ReadHeader() {
        asio::async_read(socket_, asio::buffer(header_),
                         [self = shared_from_this()](boost::system::error_code ec, size_t) {
                             if (ec) return self->OnClosed();
                             self->OnHeader();
                         });
    }

    // True once the session may send large frames: it has a principal, or this server
    // asks no login. The I/O thread reads it at each frame header, the worker at each
    // large frame; a frame sent before the login's answer counts as before login.
    bool LoggedIn(const SessionPtr& session) const {
        return session && (!impl_.registry.LoginRequired() || session->GetPrincipal());
    }

    void OnHeader() {
        uint32_t len = (uint32_t(header_[0]) << 24) | (uint32_t(header_[1]) << 16) |
                       (uint32_t(header_[2]) << 8) | uint32_t(header_[3]);
        const bool loggedIn = LoggedIn(session_);
        const size_t preLogin = impl_.options.preLoginFrameBytes;
        const size_t limit = loggedIn || !preLogin ? impl_.options.maxFrameBytes
                                                   : std::min(preLogin, impl_.options.maxFrameBytes);
        if (len > limit) {
            // The stream cannot be trusted past a frame we refuse to read: answer and close.
            ReplyError(std::nullopt, "EProtocolError",
                       "Quadro de " + std::to_string(len) + " bytes excede o limite de " + std::to_string(limit) +
                           " bytes" + (loggedIn ? "." : " antes do login."),
                       true);
            return;
        }
        expected_ = len;
        ReadBody();
    }

    // The body arrives in pieces; the buffer holds what arrived plus one piece at most.
    void ReadBody() {
        const size_t have = body_.size();
        if (have == expected_) return OnFrame();
        const size_t piece = std::min(expected_ - have, std::max<size_t>(1, impl_.options.frameReadChunkBytes));
        body_.resize(have + piece);
        AccountBody();
        socket_.async_read_some(asio::buffer(body_.data() + have, piece),
                                [self = shared_from_this(), have](boost::system::error_code ec, size_t n) {
                                    self->body_.resize(have + (ec ? 0 : n));
                                    if (ec) return self->OnClosed();
                                    self->ReadBody();
                                });
    }

    // Keeps the server's count of frame-buffer bytes in step with this buffer's capacity.
    void AccountBody() {
        const size_t held = body_.capacity();
        if (held != accounted_) {
            impl_.pendingFrameBytes += int64_t(held) - int64_t(accounted_);
            accounted_ = held;
        }
    }

    void ReleaseBody() {
        body_ = std::vector<char>();
        AccountBody();
    }

    void ReleaseAddress() {
        if (addressCounted_) impl_.ReleaseConnection(remote_);
        addressCounted_ = false;
    }

    std::string RefusedPreLogin() const {
        return "Chamadas demais antes do login a partir do endereço " + remote_ + " (limite de " +
               std::to_string(impl_.options.maxPreLoginCallsPerMinute) +
               " por minuto): tente novamente em instantes.";
    }

    void OnFrame() {
        if (session_ && body_.size() > kInlineParseBytes) {
            // A large frame is parsed by the session's worker, not here: the I/O thread
            // goes on at once, and the session's queue keeps the frames in order.
            impl_.sessions.Run(session_, [self = shared_from_this(), session = session_, body = std::move(body_)] {
                self->OnLargeFrame(session, body);
            });
            ReleaseBody();
            return ReadHeader();
        }
        json::value frame;
        std::string error;
        bool parsed = Parse(body_, frame, error);
        ReleaseBody();
        if (!parsed) {
            ReplyError(std::nullopt, "EProtocolError", error);
            return ReadHeader();
        }
        json::object& f = frame.get_object();
        std::optional<json::value> id;
        if (auto* v = f.if_contains("id")) id = *v;

        FrameKind kind = KindOf(f);
        if ((kind == FrameKind::Connect || kind == FrameKind::Call) && !LoggedIn(session_) &&
            !impl_.AdmitPreLoginCall(remote_)) {
            // A refused connect leaves the connection nothing to do: it closes.
            ReplyError(id, "ELimitExceeded", RefusedPreLogin(), kind == FrameKind::Connect && !session_);
            return ReadHeader();
        }
        switch (kind) {
        case FrameKind::Connect: return OnConnect(f.at("connect"), id);  // reads on after it
        case FrameKind::Call: OnCall(f.at("call"), id); break;
        case FrameKind::Ping: Pong(id); break;
        case FrameKind::Many: ReplyError(id, "EProtocolError", kMsgManyKinds); break;
        case FrameKind::Unknown: ReplyError(id, "EProtocolError", kMsgUnknownFrame); break;
        }
        ReadHeader();
    }

    static bool Parse(const std::vector<char>& body, json::value& frame, std::string& error) {
        boost::system::error_code ec;
        json::parse_options po;
        po.max_depth = 64;
        frame = json::parse(json::string_view(body.data(), body.size()), ec, {}, po);
        if (ec) error = "JSON malformado: " + ec.message();
        else if (!frame.is_object()) error = "O quadro deve ser um objeto JSON.";
        return error.empty();
    }

    // Worker thread, inside the session's queue.
    void OnLargeFrame(const SessionPtr& session, const std::vector<char>& body) {
        json::value frame;
        std::string error;
        if (!Parse(body, frame, error)) return ReplyError(std::nullopt, "EProtocolError", error);
        json::object& f = frame.get_object();
        std::optional<json::value> id;
        if (auto* v = f.if_contains("id")) id = *v;
        switch (KindOf(f)) {
        case FrameKind::Call: {
            if (!LoggedIn(session) && !impl_.AdmitPreLoginCall(remote_))
                return ReplyError(id, "ELimitExceeded", RefusedPreLogin());
            std::string c, m;
            json::array args;
            if (!ReadCall(f.at("call"), c, m, args, error)) return ReplyError(id, "EProtocolError", error);
            return Execute(session, id, c, m, args);
        }
        case FrameKind::Ping: return Pong(id);
        case FrameKind::Connect: return ReplyError(id, "EProtocolError", kMsgAlreadyConnected);
        case FrameKind::Many: return ReplyError(id, "EProtocolError", kMsgManyKinds);
        case FrameKind::Unknown: return ReplyError(id, "EProtocolError", kMsgUnknownFrame);
        }
    }

    // I/O side: a client that opened the connection and sent no connect in time.
    void OnConnectTimeout() {
        if (session_ || connecting_ || closed_) return;
        const auto ms = impl_.options.connectTimeout.count();
        ReplyError(std::nullopt, "ETimeout",
                   "Tempo esgotado: nenhum connect recebido em " +
                       (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s." : std::to_string(ms) + " ms."),
                   true);
    }

    void Pong(const std::optional<json::value>& id) {
        json::object reply;
        reply["pong"] = json::object();
        if (id) reply["id"] = *id;
        Send(std::move(reply));
    }

    void OnConnect(const json::value& propsValue, std::optional<json::value> id) {
        if (session_ || connecting_) {
            ReplyError(id, "EProtocolError", kMsgAlreadyConnected);
            return ReadHeader();
        }
        if (!propsValue.is_object()) {
            ReplyError(id, "EProtocolError", "connect deve trazer um objeto de propriedades.");
            return ReadHeader();
        }
        std::map<std::string, std::string> props;
        for (const auto& [k, v] : propsValue.get_object())
            props[std::string(k)] = v.is_string() ? std::string(v.get_string()) : ToJsonText(v);
        connecting_ = true;
        // Calls are read only after the connect is answered: they need its session.
        impl_.pool.Post([self = shared_from_this(), props = std::move(props), id] { self->Connect(props, id); });
    }

    // Worker thread.
    void Connect(std::map<std::string, std::string> props, std::optional<json::value> id) {
        RequestContext ctx;
        ctx.transport = TransportKind::Tcp;
        ctx.remoteAddress = remote_;
        auto prop = [&](std::string_view name) {
            auto it = props.find(std::string(name));
            return it == props.end() ? std::string() : it->second;
        };
        ctx.user = prop(kPropAuthenticationUser);
        std::string refusal;
        AuthRequest auth{"tcp/ip", ctx.user, prop(kPropAuthenticationPassword)};
        if (!impl_.Authenticate(auth, ctx, refusal))
            return ReplyError(id, "EAuthenticationError", refusal, true);
        props.erase(std::string(kPropAuthenticationPassword));  // never kept with the session
        SessionPtr session = impl_.sessions.Create(TransportKind::Tcp, &ctx);
        session->SetProperties(std::move(props));
        ctx_ = ctx;
        // The connect hook runs as the session's first task, so that nothing else of the
        // session (its close, say) overlaps it; being a worker, this thread runs it at once.
        impl_.sessions.Run(session, [self = shared_from_this(), session, id] { self->Connected(session, id); },
                           true);
    }

    // Worker thread, inside the session's queue.
    void Connected(const SessionPtr& session, const std::optional<json::value>& id) {
        RequestContext ctx = ctx_;
        if (impl_.hooks.connect && !session->IsClosing()) {
            CallScope scope(session.get(), &ctx);
            try {
                impl_.hooks.connect(*session, ctx);
            } catch (const Exception& e) {
                impl_.sessions.Close(session);
                return ReplyError(id, e.ClassName(), e.Message(), true);
            } catch (const std::exception& e) {
                impl_.sessions.Close(session);
                return ReplyError(id, "Exception", e.what(), true);
            }
        }
        if (session->IsClosing()) return ReplyError(id, "Exception", kMsgRefused, true);
        json::object reply;
        json::object connected;
        connected["session"] = session->Name();
        reply["connected"] = std::move(connected);
        if (id) reply["id"] = *id;
        asio::post(socket_.get_executor(), [self = shared_from_this(), session, reply = std::move(reply)]() mutable {
            self->session_ = session;
            self->connecting_ = false;
            self->connectTimer_.cancel();
            if (self->closed_) {
                self->impl_.sessions.Close(session);  // the client left while connecting
                return;
            }
            std::weak_ptr<TcpConnection> weak = self;
            session->SetCloseHandler([weak] {
                if (auto c = weak.lock()) c->Shutdown();
            });
            self->Send(std::move(reply));
            self->ReadHeader();
        });
    }

    static bool ReadCall(const json::value& callValue, std::string& c, std::string& m, json::array& args,
                         std::string& error) {
        const json::object* call = callValue.if_object();
        const json::value* cls = call ? call->if_contains("class") : nullptr;
        const json::value* method = call ? call->if_contains("method") : nullptr;
        const json::value* params = call ? call->if_contains("params") : nullptr;
        if (!cls || !cls->is_string() || !method || !method->is_string()) {
            error = "call deve trazer class e method como textos.";
            return false;
        }
        if (params && !params->is_array() && !params->is_null()) {
            error = "params deve ser uma lista JSON.";
            return false;
        }
        c = std::string(cls->get_string());
        m = std::string(method->get_string());
        args = params && params->is_array() ? params->get_array() : json::array();
        return true;
    }

    void OnCall(const json::value& callValue, std::optional<json::value> id) {
        if (!session_) return ReplyError(id, "EProtocolError", kMsgNotConnected);
        std::string c, m, error;
        json::array args;
        if (!ReadCall(callValue, c, m, args, error)) return ReplyError(id, "EProtocolError", error);
        impl_.sessions.Run(session_, [self = shared_from_this(), session = session_, id, c = std::move(c),
                                      m = std::move(m), args = std::move(args)] {
            self->Execute(session, id, c, m, args);
        });
    }

    // Worker thread, inside the session's queue.
    void Execute(const SessionPtr& session, const std::optional<json::value>& id, const std::string& c,
                 const std::string& m, const json::array& args) {
        RequestContext ctx = ctx_;
        DispatchResult r = impl_.dispatcher.Invoke(*session, ctx, c, m, args);
        json::object reply;
        if (id) reply["id"] = *id;
        if (r.ok) {
            reply["result"] = r.outcome.result ? std::move(*r.outcome.result) : json::value(nullptr);
            reply["out"] = std::move(r.outcome.outs);
        } else {
            reply["error"] = ErrorObject(r.error.className, r.error.message);
        }
        // A session the server closed (e.g. by the monitor) takes its connection along.
        Send(std::move(reply), session->IsClosing());
    }

    void ReplyError(const std::optional<json::value>& id, const std::string& cls, const std::string& message,
                    bool closeAfter = false) {
        json::object reply;
        if (id) reply["id"] = *id;
        reply["error"] = ErrorObject(cls, message);
        Send(std::move(reply), closeAfter);
    }

    // Any thread: the frame is queued on the connection's strand.
    void Send(json::object reply, bool closeAfter = false) {
        std::string body = ToJsonText(reply);
        std::string frame(4, '\0');
        uint32_t n = uint32_t(body.size());
        frame[0] = char(n >> 24), frame[1] = char(n >> 16), frame[2] = char(n >> 8), frame[3] = char(n);
        frame += body;
        asio::post(socket_.get_executor(), [self = shared_from_this(), frame = std::move(frame), closeAfter]() mutable {
            if (closeAfter) self->closeAfterWrite_ = true;
            self->queue_.push_back(std::move(frame));
            if (!self->writing_) self->WriteNext();
        });
    }

    void WriteNext() {
        if (queue_.empty()) {
            writing_ = false;
            if (closeAfterWrite_) OnClosed();
            return;
        }
        writing_ = true;
        asio::async_write(socket_, asio::buffer(queue_.front()),
                          [self = shared_from_this()](boost::system::error_code ec, size_t) {
                              self->queue_.pop_front();
                              if (ec) {
                                  self->queue_.clear();
                                  self->writing_ = false;
                                  return self->OnClosed();
                              }
                              self->WriteNext();
                          });
    }

    void CloseSocket() {
        boost::system::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
    }

    void OnClosed() {
        if (closed_) return;
        closed_ = true;
        connectTimer_.cancel();
        CloseSocket();
        ReleaseBody();
        ReleaseAddress();
        if (session_) impl_.sessions.Close(session_);
    }

    Server::Impl& impl_;
    tcp::socket socket_;
    uint64_t id_ = 0;
    std::string remote_;
    asio::steady_timer connectTimer_;
    bool addressCounted_ = false;
    std::array<unsigned char, 4> header_{};
    size_t expected_ = 0;      // length of the frame being read
    std::vector<char> body_;   // its bytes so far
    size_t accounted_ = 0;     // body_'s capacity as counted in the server's total
    std::deque<std::string> queue_;
    bool writing_ = false;
    bool closeAfterWrite_ = false;
    bool connecting_ = false;
    bool closed_ = false;
    SessionPtr session_;
    RequestContext ctx_;  // written once by Connect before session_ is set on the strand
};

}  // namespace

void StartTcpConnection(Server::Impl& impl, tcp::socket socket) {
    std::make_shared<TcpConnection>(impl, std::move(socket))->Start();
}

}  // namespace platform::rpc
