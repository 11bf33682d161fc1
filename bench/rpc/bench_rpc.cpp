// Application-server load run, by hand (not by ctest):
//   (a) REST requests per second of a trivial method over keep-alive connections, measured
//       with wrk against the server and, in the same run, against a bare Beast server that
//       answers a fixed body on another port; prints the ratios (targets: kept sessions at
//       least 0.9, a new session per request at least 0.6), medians of rounds that each run
//       the four loads in turn, so that a shift in the machine's other load falls on all.
//       Callers that keep their session are a Lua script inside wrk, which costs the load
//       generator about what the bare server spends on a request: their ratio is taken
//       against the bare server under the same script (it ignores the Pragma), and the
//       ratio against plain wrk is printed beside it;
//   (b) TCP calls per second with 32 concurrent clients;
//   (c) REST calls per second, p50 and p99 of 50 in-process callers on kept-alive
//       connections, each keeping its session and sending its next request as soon as it
//       has the answer (blocking threads of this process: they compete with the server for
//       the cores, which a loop answering many of them in turn must not lose to);
//   (d) the process's CPU time while the server idles 10 s after that load (target: at
//       most 1 % of one core; the server is the only thing left running).
// Per wrk load it also prints the server's CPU time and context switches per request.
// Usage: bench_rpc [seconds=5] [wrk connections=64] [wrk threads=4] [I/O threads=4] [rounds=3]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/rpc/Server.h"
#include "support/RpcClient.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace platform::rpc;

namespace {

// CPU time of the whole process so far, every thread, in seconds.
double ProcessCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// What the process (every thread; wrk is a child and not counted) spent while one load ran:
// only the server under load works then, so it is that server's cost.
struct ProcessUse {
    double cpu = 0;
    long switches = 0;
    static ProcessUse Now() {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        return {double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
                u.ru_nvcsw + u.ru_nivcsw};
    }
};

class TSMBench : public ServerModule {
public:
    std::string Eco(const std::string& s) { return s; }
    int32_t Soma(int32_t a, int32_t b) { return a + b; }
    static void Publish(MethodTable<TSMBench>& t) {
        t.Publish("Eco", &TSMBench::Eco, {"s"}).Publish("Soma", &TSMBench::Soma, {"a", "b"});
    }
};

// The bare reference: an asynchronous Beast server answering one fixed body.
class BareServer {
public:
    BareServer(size_t threads) : ioc_(int(threads)), acceptor_(ioc_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        Accept();
        for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { ioc_.run(); });
    }
    ~BareServer() {
        ioc_.stop();
        for (auto& t : threads_) t.join();
    }
    uint16_t Port() const { return acceptor_.local_endpoint().port(); }

private:
    struct Conn : std::enable_shared_from_this<Conn> {
        explicit Conn(tcp::socket s) : stream(std::move(s)) {}
        beast::tcp_stream stream;
        beast::flat_buffer buffer;
        http::request<http::string_body> req;
        http::response<http::string_body> res;
        void Read() {
            req = {};
            http::async_read(stream, buffer, req, [self = shared_from_this()](beast::error_code ec, size_t) {
                if (ec) return;
                self->res = http::response<http::string_body>(http::status::ok, self->req.version());
                self->res.set(http::field::content_type, "application/json");
                self->res.body() = "\"ok\"";
                self->res.keep_alive(self->req.keep_alive());
                self->res.prepare_payload();
                http::async_write(self->stream, self->res, [self](beast::error_code ec, size_t) {
                    if (!ec && self->res.keep_alive()) self->Read();
                });
            });
        }
    };
    void Accept() {
        acceptor_.async_accept(asio::make_strand(ioc_), [this](beast::error_code ec, tcp::socket s) {
            if (!ec) std::make_shared<Conn>(std::move(s))->Read();
            if (acceptor_.is_open()) Accept();
        });
    }
    asio::io_context ioc_;
    tcp::acceptor acceptor_;
    std::vector<std::thread> threads_;
};

// Opens a REST session with one request and returns its name (from the Pragma header).
std::string OpenRestSession(uint16_t port, const std::string& path) {
    asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    http::request<http::empty_body> req{http::verb::get, path, 11};
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::authorization, "Basic YmVuY2g6YmVuY2g=");
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    std::string pragma(res[http::field::pragma]);
    auto start = pragma.find("dssession=") + 10;
    return pragma.substr(start, pragma.find(',', start) - start);
}

// A wrk script for web callers that keep their session: each wrk thread has its own share
// of `sessions`, and a request takes one that no other request in flight holds; the answer
// (whose Pragma names the session) gives it back. A session is never used by two requests
// at once, as with a caller that keeps its own.
std::string WriteSessionScript(const std::vector<std::string>& sessions, int threads) {
    std::string path = "/tmp/velumar_bench_rpc_" + std::to_string(::getpid()) + ".lua";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "local sessions = {");
    for (const auto& s : sessions) std::fprintf(f, "\"dssession=%s\",", s.c_str());
    std::fprintf(f, "}\nlocal per = math.floor(#sessions / %d)\n", threads);
    std::fputs(R"(local counter = 0
function setup(thread) thread:set("base", counter * per); counter = counter + 1 end
local free = nil
function request()
  if free == nil then
    free = {}
    for k = 1, per do free[k] = sessions[(base or 0) + k] end
  end
  local h = {}
  for k, v in pairs(wrk.headers) do h[k] = v end
  h["Pragma"] = table.remove(free) or sessions[(base or 0) + 1]
  return wrk.format(nil, nil, h)
end
function response(status, headers, body)
  local p = headers["Pragma"]
  if p and free then free[#free + 1] = p:match("^[^,]*") end
end
)",
               f);
    std::fclose(f);
    return path;
}

std::optional<double> RunWrk(uint16_t port, const std::string& path, int seconds, int connections, int threads,
                             const std::string& script = "", const Server* server = nullptr) {
    const uint64_t onLoops = server ? server->AnsweredOnLoops() : 0;
    const ProcessUse before = ProcessUse::Now();
    std::string cmd = "wrk -t" + std::to_string(threads) + " -c" + std::to_string(connections) + " -d" +
                      std::to_string(seconds) + "s -H 'Authorization: Basic YmVuY2g6YmVuY2g=' " +
                      (script.empty() ? "" : "-s " + script + " ") + "http://127.0.0.1:" +
                      std::to_string(port) + path + " 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return std::nullopt;
    char line[512];
    std::optional<double> rps;
    while (fgets(line, sizeof line, f)) {
        std::fputs(line, stdout);
        double v = 0;
        if (std::sscanf(line, "Requests/sec: %lf", &v) == 1) rps = v;
    }
    pclose(f);
    const ProcessUse after = ProcessUse::Now();
    if (rps && *rps > 0) {
        const double requests = *rps * seconds;
        std::printf("Server side per request: %.1f us of CPU, %.2f context switches",
                    1e6 * (after.cpu - before.cpu) / requests, double(after.switches - before.switches) / requests);
        if (server) std::printf("; %.0f %% answered on the I/O loops", 100.0 * double(server->AnsweredOnLoops() - onLoops) / requests);
        std::printf("\n");
    }
    return rps;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    int connections = argc > 2 ? std::atoi(argv[2]) : 64;
    int wrkThreads = argc > 3 ? std::atoi(argv[3]) : 4;
    const size_t ioThreads = argc > 4 ? size_t(std::atoi(argv[4])) : 4;
    const int rounds = argc > 5 ? std::max(1, std::atoi(argv[5])) : 3;

    Registry registry;
    registry.Register<TSMBench>("DSCBench", "TSMBench");
    registry.SetLoginRequired(false);
    ServerHooks hooks;
    // As the host: Basic credentials compared on every request; web results unwrapped.
    hooks.authenticate = [](const AuthRequest& a, RequestContext& ctx) {
        if (a.protocol != "datasnap") return true;
        ctx.webCaller = a.user == "bench" && a.password == "bench";
        return ctx.webCaller;
    };
    hooks.formatResult = [](const RequestContext&, HttpResult& r) {
        if (!r.result.empty()) r.body = r.result[0];
    };
    ServerOptions options;
    options.bindAddress = "127.0.0.1";
    options.ioThreads = ioThreads;
    Server server(registry, options, hooks);
    server.Start();
    BareServer bare(ioThreads);

    const std::string path = "/datasnap/rest/TSMBench/Eco/ok";
    std::vector<std::string> sessions;
    for (int i = 0; i < connections; ++i) sessions.push_back(OpenRestSession(server.HttpPort(), path));
    std::string script = WriteSessionScript(sessions, wrkThreads);

    std::printf("== (a) REST, %d s per load, %d connections, %d rounds ==\n", seconds, connections, rounds);
    std::vector<double> keptRatio, keptPlainRatio, freshRatio;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("-- round %d: server, callers keep their sessions --\n", round);
        auto kept = RunWrk(server.HttpPort(), path, seconds, connections, wrkThreads, script, &server);
        std::printf("-- round %d: bare Beast, the same callers --\n", round);
        auto refScript = RunWrk(bare.Port(), path, seconds, connections, wrkThreads, script);
        std::printf("-- round %d: bare Beast, plain wrk --\n", round);
        auto ref = RunWrk(bare.Port(), path, seconds, connections, wrkThreads);
        std::printf("-- round %d: server, a new session per request --\n", round);
        auto fresh = RunWrk(server.HttpPort(), path, seconds, connections, wrkThreads, "", &server);
        if (!kept || !fresh || !ref || !refScript || *ref <= 0 || *refScript <= 0) {
            std::printf("REST: wrk did not report Requests/sec (is wrk installed?)\n");
            break;
        }
        keptRatio.push_back(*kept / *refScript);
        keptPlainRatio.push_back(*kept / *ref);
        freshRatio.push_back(*fresh / *ref);
        std::printf("round %d: kept %.0f req/s, bare (same callers) %.0f, ratio %.2f; a new session per request "
                    "%.0f req/s, bare (plain wrk) %.0f, ratio %.2f; kept against plain wrk %.2f\n",
                    round, *kept, *refScript, keptRatio.back(), *fresh, *ref, freshRatio.back(), keptPlainRatio.back());
    }
    std::remove(script.c_str());
    std::printf("HTTP sessions open after the run: %zu (each request without a session opens one)\n",
                server.Sessions().Count());
    if (!keptRatio.empty())
        std::printf("REST (medians of %zu rounds): kept sessions %.2f of the bare server under the same callers "
                    "(target >= 0.90; %.2f against plain wrk); a new session per request %.2f (target >= 0.60)\n",
                    keptRatio.size(), Median(keptRatio), Median(keptPlainRatio), Median(freshRatio));

    std::printf("== (b) TCP, 32 clients, %d s ==\n", seconds);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> calls{0}, errors{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 32; ++i) {
        clients.emplace_back([&] {
            try {
                velumar::test::RpcClient c;
                c.Open("127.0.0.1", server.TcpPort());
                c.Connect(velumar::test::RpcClient::TerminalProperties());
                int64_t n = 0;
                while (!stop) {
                    c.Call("TSMBench", "Soma", {1, 2});
                    ++n;
                }
                calls += n;
            } catch (const std::exception& e) {
                ++errors;
                std::fprintf(stderr, "client: %s\n", e.what());
            }
        });
    }
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& t : clients) t.join();
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("TCP: %.0f calls/s (%lld calls, %lld client errors)\n", double(calls) / elapsed,
                (long long)calls.load(), (long long)errors.load());

    constexpr int kRestCallers = 50;
    std::printf("== (c) REST, %d in-process callers keeping their sessions, %d s ==\n", kRestCallers, seconds);
    stop = false;
    std::vector<std::vector<double>> latencies(kRestCallers);
    std::atomic<int64_t> restErrors{0};
    std::vector<std::thread> restClients;
    for (int i = 0; i < kRestCallers; ++i) {
        restClients.emplace_back([&, i] {
            try {
                asio::io_context ioc;
                beast::tcp_stream stream(ioc);
                stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.HttpPort()));
                const std::string pragma = "dssession=" + OpenRestSession(server.HttpPort(), path);
                beast::flat_buffer buffer;
                while (!stop) {
                    const auto t0 = std::chrono::steady_clock::now();
                    http::request<http::empty_body> req{http::verb::get, path, 11};
                    req.set(http::field::host, "127.0.0.1");
                    req.set(http::field::authorization, "Basic YmVuY2g6YmVuY2g=");
                    req.set(http::field::pragma, pragma);
                    http::write(stream, req);
                    http::response<http::string_body> res;
                    http::read(stream, buffer, res);
                    if (res.result_int() != 200) throw std::runtime_error("REST: " + res.body());
                    latencies[size_t(i)].push_back(
                        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
                }
            } catch (const std::exception& e) {
                ++restErrors;
                std::fprintf(stderr, "REST caller: %s\n", e.what());
            }
        });
    }
    start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& t : restClients) t.join();
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    if (!all.empty())
        std::printf("REST in-process: %.0f calls/s, p50 %.0f us, p99 %.0f us (%lld caller errors)\n",
                    double(all.size()) / elapsed, all[all.size() / 2], all[size_t(double(all.size() - 1) * 0.99)],
                    (long long)restErrors.load());

    std::printf("== (d) idle after the load, 10 s ==\n");
    const double cpu0 = ProcessCpuSeconds();
    const auto idle0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double idleCpu = ProcessCpuSeconds() - cpu0;
    const double idleWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - idle0).count();
    std::printf("Idle: %.1f ms of CPU in %.1f s, %.2f %% of one core (target <= 1 %%); %zu worker threads alive\n",
                idleCpu * 1e3, idleWall, 100.0 * idleCpu / idleWall, server.Pool().ThreadCount());
    server.Stop();
    return 0;
}
