// HttpTransport: the REST wire form. GET or POST /datasnap/rest/<Class>/<Method>/<arg>...,
// arguments from the path (percent-decoded) followed by the items of a JSON array body;
// what a request asks for is read by ParseRestRequest (RestRequest.h), apart from the
// connection.
// Every request is authenticated (Basic) through the authentication hook with protocol
// "datasnap"; the session travels in "Pragma: dssession=<name>" and idles out. A result
// goes out as {"result": [return value, out and var values...]}, after the formatting
// hook had its say; an error as {"error": message, "class": class name} with a 4xx/5xx
// status.
//
// Where a request is served. A caller on a kept-alive connection usually sends its next
// request as soon as it has the answer, and handing each request from the I/O thread to a
// worker puts a thread wake-up on every request's path, which costs more than a cheap
// call. So:
//  - A request whose target has lately been cheap is answered on the I/O loop that read
//    it, while the loop has few busy callers and few requests wait behind it (ChooseInline,
//    IoLoop.h); the connection then stays on the loop. A request that names no session
//    opens one (the connect hook, the cap's end of an older one-off session): what that
//    costs is counted apart, so a target cheap for callers that keep their session stays
//    off the loop for one-off callers until opening sessions for it has proved cheap too.
//    A loop stuck in a long answer is taken over by the stand-in thread (IoLoop.h), which
//    reads its other connections and hands their requests to the workers.
//  - Anything else goes to the worker pool. The worker that answered gives a cheap
//    target's connection back to its loop once the loop's busy callers are few again
//    (BackToLoop); otherwise it waits a short while on the connection for the next request
//    and serves it itself, falling back to the I/O side when none comes. Only some workers
//    may wait so at a time, the rest stay for calls. The wait sleeps in poll from the
//    start: watching the socket in a loop first saved no time per request (a caller's next
//    request rarely comes within a few tens of microseconds) and cost a third of the
//    server's CPU per request on a busy connection.
#include <poll.h>


#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/core/Base64.h"
#include "platform/core/LogSink.h"
#include "platform/core/Text.h"
#include "platform/rpc/RestRequest.h"
#include "platform/rpc/ServerImpl.h"

namespace platform::rpc {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr auto kReadTimeout = std::chrono::seconds(120);
// How long a worker that answered waits on the connection for the caller's next request.
constexpr auto kLinger = std::chrono::milliseconds(2);

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// "Basic base64(user:password)"; false when absent or not that form.
bool ParseBasic(std::string_view header, std::string& user, std::string& password) {
    constexpr std::string_view scheme = "basic ";
    if (header.size() <= scheme.size() || !SameText(header.substr(0, scheme.size()), scheme)) return false;
    std::string_view b64 = header.substr(scheme.size());
    while (!b64.empty() && b64.front() == ' ') b64.remove_prefix(1);
    std::string decoded;
    if (!Base64Decode(b64, decoded)) return false;
    auto colon = decoded.find(':');
    if (colon == std::string::npos) return false;
    user = decoded.substr(0, colon);
    password = decoded.substr(colon + 1);
    return true;
}

// The session named by "Pragma: dssession=<name>[,dssessionexpires=..]".
std::string_view PragmaSession(std::string_view pragma) {
    constexpr std::string_view key = "dssession=";
    auto pos = pragma.find(key);
    if (pos == std::string_view::npos) return {};
    auto rest = pragma.substr(pos + key.size());
    auto end = rest.find_first_of(", ;");
    return rest.substr(0, end);
}

int StatusFor(const std::string& cls) {
    if (cls == "EServerClassNotFound" || cls == "EMethodNotFound") return 404;
    if (cls == "EParameterError" || cls == "EMarshalError" || cls == "EProtocolError") return 400;
    return 500;
}

class HttpConnection;
// What the calling worker serves itself (Serve): the connection, and whether its answer
// went out from this thread leaving the connection ready for the next request. Kept per
// thread: once the answer is out, the next request may already be served elsewhere.
struct Serving {
    HttpConnection* connection = nullptr;
    bool readHere = false;
};
thread_local Serving* tServing = nullptr;

class HttpConnection : public Connection, public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(Server::Impl& impl, IoLoop& loop, tcp::socket socket)
        : impl_(impl), loop_(loop), stream_(std::move(socket)) {}
    ~HttpConnection() override { impl_.Untrack(id_); }

    void Start() {
        id_ = impl_.Track(shared_from_this());
        boost::system::error_code ec;
        auto ep = stream_.socket().remote_endpoint(ec);
        if (!ec) remote_ = ep.address().to_string();
        stream_.socket().set_option(tcp::no_delay(true), ec);
        Read();
    }

    void Shutdown() override {
        asio::post(stream_.get_executor(), [self = shared_from_this()] {
            std::lock_guard lock(self->socketMutex_);
            boost::system::error_code ec;
            self->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
            self->stream_.socket().close(ec);
        });
    }

private:
    void NewParser() {
        parser_.emplace();
        parser_->body_limit(impl_.options.maxBodyBytes);
        parser_->header_limit(uint32_t(impl_.options.maxHeaderBytes));
    }

    void Read() {
        NewParser();
        ReadOn();
    }

    // Goes on with the request begun in parser_ and buffer_, on the I/O side.
    void ReadOn() {
        stream_.expires_after(kReadTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec) return OnReadError(ec);
        stream_.expires_never();
        Request req = parser_->release();
        const auto now = std::chrono::steady_clock::now();
        loop_.busy.Note(busySeen_, now);
        // What is known before the request's turn on the loop: a request the rule sends to
        // the workers already goes there now, without queueing on the loop first.
        InlineFacts facts;
        const bool opens = req[http::field::pragma].empty();
        facts.ownLoop = OwnLoop() == &loop_;
        facts.busyCallers = loop_.busy.Count(now);
        facts.cheapTarget = facts.ownLoop && CostsOf(opens).Cheap(RestTargetKey(
                                                 std::string_view(req.target().data(), req.target().size())));
        if (ChooseInline(facts)) {
            // Decided again on its turn, once the requests read with it in the same wake-up
            // have been counted as waiting.
            loop_.waiting.fetch_add(1, std::memory_order_relaxed);
            return asio::post(loop_.io, [self = shared_from_this(), req = std::move(req), opens]() mutable {
                self->ServeOnLoopOrPool(std::move(req), opens);
            });
        }
        ToPool(std::move(req));
    }

    // The run times that decide whether a request is cheap: of its target when it names its
    // session, of opening a session with it when it names none.
    TargetCosts& CostsOf(bool opensSession) { return opensSession ? impl_.openingCosts : impl_.targetCosts; }

    void ToPool(Request req) {
        impl_.pool.Post([self = shared_from_this(), req = std::move(req)]() mutable { self->Serve(std::move(req)); });
    }

    // A cheap request's turn on the loop (or on the stand-in, which never serves one).
    void ServeOnLoopOrPool(Request req, bool opens) {
        const uint32_t behind = loop_.waiting.fetch_sub(1, std::memory_order_relaxed) - 1;
        const auto t0 = std::chrono::steady_clock::now();
        InlineFacts facts;
        facts.cheapTarget = true;  // checked as it was read
        facts.ownLoop = OwnLoop() == &loop_;
        facts.waitingBehind = behind;
        facts.busyCallers = loop_.busy.Count(t0);
        if (!ChooseInline(facts)) return ToPool(std::move(req));
        std::string key(RestTargetKey(std::string_view(req.target().data(), req.target().size())));
        {
            // Ended however Handle leaves: a loop marked as still answering would be taken
            // over by the stand-in for good.
            struct Answering {
                LoopStandIn& standIn;
                IoLoop& loop;
                Answering(LoopStandIn& s, IoLoop& l) : standIn(s), loop(l) { standIn.Begin(loop); }
                ~Answering() { standIn.End(loop); }
            } answering(*impl_.standIn, loop_);
            Handle(std::move(req));
        }
        CostsOf(opens).Note(key, std::chrono::steady_clock::now() - t0);
    }

    // Worker thread: the request, then each next one that arrives while this worker waits
    // on the connection.
    void Serve(Request req) {
        const auto onWorkerSince = std::chrono::steady_clock::now();
        for (;;) {
            Serving serving{this};
            bool cheap = false;
            const bool opens = req[http::field::pragma].empty();
            std::string key(RestTargetKey(std::string_view(req.target().data(), req.target().size())));
            {
                struct Scope {
                    Serving* outer = tServing;
                    explicit Scope(Serving* s) { tServing = s; }
                    ~Scope() { tServing = outer; }
                } scope(&serving);
                const auto t0 = std::chrono::steady_clock::now();
                Handle(std::move(req));
                cheap = CostsOf(opens).Note(key, std::chrono::steady_clock::now() - t0);
            }
            // Not set: the reading went on elsewhere (the session's call ran on another
            // worker), or the connection closed.
            if (!serving.readHere) return;
            const auto now = std::chrono::steady_clock::now();
            if (BackToLoop(cheap, loop_.busy.Count(now), now - onWorkerSince)) {
                std::lock_guard lock(socketMutex_);
                NewParser();
                if (stream_.socket().is_open()) ReadOn();
                return;
            }
            std::optional<Request> next = ReadHere();
            if (!next) return;
            loop_.busy.Note(busySeen_, std::chrono::steady_clock::now());
            req = std::move(*next);
        }
    }

    // What the worker's wait reads through: the connection's socket (non-blocking since
    // the answer was written), waiting for bytes until the deadline. Each read is made
    // under the socket's lock on a socket still open, so a Stop that closes it meanwhile
    // is never read past.
    struct LingerStream {
        HttpConnection& c;
        std::chrono::steady_clock::time_point deadline;

        template <class Buffers>
        size_t read_some(const Buffers& buffers, beast::error_code& ec) {
            for (;;) {
                int fd;
                {
                    std::lock_guard lock(c.socketMutex_);
                    if (!c.stream_.socket().is_open()) {
                        ec = asio::error::operation_aborted;
                        return 0;
                    }
                    fd = c.stream_.socket().native_handle();
                }
                auto left = deadline - std::chrono::steady_clock::now();
                if (left <= std::chrono::steady_clock::duration::zero()) {
                    ec = beast::error::timeout;
                    return 0;
                }
                auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
                pollfd p{fd, POLLIN, 0};
                if (::ppoll(&p, 1, &ts, nullptr) <= 0) continue;
                std::lock_guard lock(c.socketMutex_);
                if (!c.stream_.socket().is_open()) {
                    ec = asio::error::operation_aborted;
                    return 0;
                }
                size_t n = c.stream_.socket().read_some(buffers, ec);
                if (ec != asio::error::would_block && ec != asio::error::try_again) return n;
                ec = {};
            }
        }
        template <class Buffers>
        size_t read_some(const Buffers& buffers) {
            beast::error_code ec;
            size_t n = read_some(buffers, ec);
            if (ec) throw beast::system_error(ec);
            return n;
        }
    };

    // Worker thread, the answer just written: the next request when it arrives within
    // kLinger; otherwise the reading goes on on the I/O side (or the connection closes).
    std::optional<Request> ReadHere() {
        NewParser();
        size_t waiting = impl_.lingering.fetch_add(1);
        if (waiting >= std::max<size_t>(1, impl_.options.poolSize / 2)) {
            impl_.lingering.fetch_sub(1);
            std::lock_guard lock(socketMutex_);
            ReadOn();
            return std::nullopt;
        }
        LingerStream s{*this, std::chrono::steady_clock::now() + kLinger};
        beast::error_code ec;
        http::read(s, buffer_, *parser_, ec);
        impl_.lingering.fetch_sub(1);
        if (!ec) return parser_->release();
        if (ec == beast::error::timeout) {
            // What arrived so far stays in buffer_ and parser_: the I/O side goes on from it.
            std::lock_guard lock(socketMutex_);
            if (stream_.socket().is_open()) ReadOn();
            return std::nullopt;
        }
        OnReadError(ec);
        return std::nullopt;
    }

    void OnReadError(beast::error_code ec) {
        if (ec == http::error::body_limit || ec == http::error::header_limit) {
            Response res{http::status::payload_too_large, 11};
            json::object body;
            body["error"] = ec == http::error::body_limit
                                ? "Corpo da requisição excede o limite de " + std::to_string(impl_.options.maxBodyBytes) + " bytes."
                                : std::string("Cabeçalho da requisição excede o limite.");
            body["class"] = "EProtocolError";
            res.set(http::field::content_type, "application/json");
            res.body() = ToJsonText(body);
            res.keep_alive(false);
            return Write(std::move(res));
        }
        std::lock_guard lock(socketMutex_);
        Close();
    }

    static Response ErrorResponse(const Request& req, int status, const std::string& cls, const std::string& message) {
        Response res{http::int_to_status(unsigned(status)), req.version()};
        json::object body;
        body["error"] = message;
        body["class"] = cls;
        res.set(http::field::content_type, "application/json");
        if (status == 401) res.set(http::field::www_authenticate, "Basic realm=\"Velumar\"");
        res.body() = ToJsonText(body);
        res.keep_alive(req.keep_alive());
        return res;
    }

    // Worker thread.
    void Handle(Request req) {
        RequestContext ctx;
        ctx.transport = TransportKind::Http;
        ctx.remoteAddress = remote_;

        // A verb the transport does not serve is refused before the credentials are read;
        // the rest of the request is read only for a caller the hook accepted.
        if (RestVerbAccepted(req.method())) {
            std::string user, password;
            auto authHeader = req[http::field::authorization];
            ParseBasic(std::string_view(authHeader.data(), authHeader.size()), user, password);
            ctx.user = user;
            std::string refusal;
            bool unavailable = false;
            if (!impl_.Authenticate(AuthRequest{"datasnap", user, password}, ctx, refusal, &unavailable))
                return Reply(ErrorResponse(req, unavailable ? 503 : 401, "EAuthenticationError", refusal));
        }
        RestParse parsed = ParseRestRequest(req.method(), std::string_view(req.target().data(), req.target().size()),
                                            req.body());
        if (auto* refused = std::get_if<RestRefusal>(&parsed))
            return Reply(ErrorResponse(req, refused->status, refused->className, refused->message));
        RestCall& call = std::get<RestCall>(parsed);

        // A request that cannot reach a method is refused before any session exists: a
        // caller probing paths or sending junk opens nothing on the server.
        if (auto missing = impl_.dispatcher.CheckTarget(call.className, call.methodName))
            return Reply(ErrorResponse(req, StatusFor(missing->className), missing->className, missing->message));

        auto pragma = req[http::field::pragma];
        SessionPtr session = impl_.sessions.Find(PragmaSession(std::string_view(pragma.data(), pragma.size())));
        if (session && (session->IsClosing() || session->Transport() != TransportKind::Http)) session.reset();
        bool fresh = !session;
        if (fresh)
            session = impl_.sessions.Create(TransportKind::Http, &ctx);
        else
            session->MarkResumed();

        // The whole request runs as one task of the session (the connect hook of a new
        // session first); being a worker, this thread runs it at once when the session is free.
        impl_.sessions.Run(session, [self = shared_from_this(), session, ctx = std::move(ctx), req = std::move(req),
                                     fresh, cls = std::move(call.className), method = std::move(call.methodName),
                                     args = std::move(call.args)]() mutable {
            if (fresh && self->impl_.hooks.connect) {
                CallScope scope(session.get(), &ctx);
                std::optional<CallError> refused;
                try {
                    self->impl_.hooks.connect(*session, ctx);
                } catch (const Exception& e) {
                    refused = CallError{e.ClassName(), e.Message()};
                } catch (const std::exception& e) {
                    refused = CallError{"Exception", e.what()};
                }
                if (!refused && session->IsClosing()) refused = CallError{"Exception", "Conexão recusada pelo servidor."};
                if (refused) {
                    self->impl_.sessions.Close(session);
                    return self->Reply(ErrorResponse(req, 403, refused->className, refused->message));
                }
            }
            if (fresh) session->Opened();
            DispatchResult r = self->impl_.dispatcher.Invoke(*session, ctx, cls, method, args);
            Response res;
            if (r.ok) {
                HttpResult hr;
                if (r.outcome.result) hr.result.push_back(std::move(*r.outcome.result));
                for (auto& v : r.outcome.outs) hr.result.push_back(std::move(v));
                if (self->impl_.hooks.formatResult) {
                    try {
                        self->impl_.hooks.formatResult(ctx, hr);
                    } catch (const std::exception& e) {
                        LogLine(std::string("Formatação do resultado HTTP: ") + e.what());
                    }
                }
                json::value body;
                if (hr.body) {
                    body = std::move(*hr.body);
                } else {
                    json::object o;
                    o["result"] = std::move(hr.result);
                    body = std::move(o);
                }
                res = Response{http::status::ok, req.version()};
                res.set(http::field::content_type, hr.contentType);
                res.body() = ToJsonText(body);
                res.keep_alive(req.keep_alive());
            } else {
                const int status = StatusFor(r.error.className);
                res = ErrorResponse(req, status, r.error.className, r.error.message);
                if (fresh && status < 500) {
                    // Refused for what the caller sent (its parameters): the session this
                    // request opened goes at once and is not offered to the caller.
                    self->impl_.sessions.Close(session);
                    return self->Reply(std::move(res));
                }
            }
            auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(self->impl_.options.httpSessionIdle);
            res.set(http::field::pragma, "dssession=" + session->Name() + ",dssessionexpires=" + std::to_string(idle.count()));
            self->Reply(std::move(res));
            if (fresh && self->impl_.hooks.freshRequestDone) {
                CallScope scope(session.get(), &ctx);
                try {
                    self->impl_.hooks.freshRequestDone(*session);
                } catch (const std::exception& e) {
                    LogLine(std::string("Fim da requisição avulsa: ") + e.what());
                }
            }
        }, true);
    }

    // A response being written, with its serializer (which keeps the write's progress).
    struct Outgoing {
        explicit Outgoing(Response r) : res(std::move(r)), sr(res) {}
        Response res;
        http::serializer<false, http::string_body> sr;
    };

    // While a request is served nothing else touches the stream (the next read starts
    // after the response is out), so the serving worker writes it itself: at once when the
    // socket takes it all (the usual case), else the rest goes on asynchronously. The
    // worker then starts the next read too, sparing a hand-off to the I/O side. Only Stop's
    // shutdown may meet it, hence the lock.
    void Reply(Response res) { Write(std::move(res)); }

    void Write(Response res) {
        res.prepare_payload();
        auto out = std::make_shared<Outgoing>(std::move(res));
        std::lock_guard lock(socketMutex_);
        beast::error_code ec;
        if (!stream_.socket().non_blocking()) stream_.socket().non_blocking(true, ec);
        if (!ec) http::write(stream_.socket(), out->sr, ec);
        if (!ec) {
            if (!out->res.keep_alive()) return Close();
            if (tServing && tServing->connection == this) {
                tServing->readHere = true;  // Serve reads the next request itself
                return;
            }
            return Read();
        }
        if (ec != asio::error::would_block && ec != asio::error::try_again) return Close();
        http::async_write(stream_, out->sr, [self = shared_from_this(), out](beast::error_code ec, size_t) {
            if (ec || !out->res.keep_alive()) return self->Close();
            self->Read();
        });
    }

    void Close() {
        boost::system::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.socket().close(ec);
    }

    Server::Impl& impl_;
    IoLoop& loop_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::mutex socketMutex_;
    uint64_t id_ = 0;
    // The last window this connection was counted in among its loop's busy callers.
    int64_t busySeen_ = -1;
    std::string remote_;
};

}  // namespace

void StartHttpConnection(Server::Impl& impl, IoLoop& loop, tcp::socket socket) {
    std::make_shared<HttpConnection>(impl, loop, std::move(socket))->Start();
}

}  // namespace platform::rpc
