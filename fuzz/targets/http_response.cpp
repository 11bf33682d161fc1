// The HTTP client's handling of an answer (status line, headers, chunked or sized body,
// redirects) as an outside service could send it: a server on 127.0.0.1 writes the bytes
// as its whole answer to every connection, and the client asks as the services' callers
// do, following redirects within that one host only (so nothing leaves this machine).
// Must never: crash, hang past its time-out, or keep a body over the answer limit.
// Checked: an answer's body is within the limit (an answer whose status line does not read
// comes back with status 0, which no caller takes for success).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "../support/FuzzTarget.h"
#include "platform/core/Exception.h"
#include "platform/net/HttpClient.h"

namespace {

// Answers every connection with the current input, then closes it.
class Servidor {
public:
    Servidor() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int um = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 64);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        porta_ = ntohs(a.sin_port);
        std::thread([this] { Servir(); }).detach();
    }
    uint16_t Porta() const { return porta_; }
    void Resposta(std::string r) {
        std::lock_guard lock(mutex_);
        resposta_ = std::move(r);
    }

private:
    void Servir() {
        // The fuzzer's timer signal is for the thread that runs the target: here it would
        // only cut this server's waits short (poll never restarts).
        sigset_t todos;
        sigfillset(&todos);
        ::pthread_sigmask(SIG_BLOCK, &todos, nullptr);
        for (;;) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            // The request is read only as far as it arrives: the answer does not wait for it.
            char buf[4096];
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 200) > 0) (void)::recv(c, buf, sizeof buf, 0);
            std::string r;
            {
                std::lock_guard lock(mutex_);
                r = resposta_;
            }
            size_t feito = 0;
            while (feito < r.size()) {
                ssize_t n = ::send(c, r.data() + feito, r.size() - feito, MSG_NOSIGNAL);
                if (n <= 0) break;
                feito += size_t(n);
            }
            ::shutdown(c, SHUT_WR);
            // Let the client read to the end before the socket goes away.
            while (::poll(&p, 1, 200) > 0 && ::recv(c, buf, sizeof buf, 0) > 0) {
            }
            ::close(c);
        }
    }

    int fd_ = -1;
    uint16_t porta_ = 0;
    std::mutex mutex_;
    std::string resposta_;
};

}  // namespace

VELUMAR_FUZZ_TARGET(http_response) {
    static Servidor* servidor = new Servidor();
    servidor->Resposta(std::string(velumar::fuzz::AsText(data, size)));
    platform::net::HttpRequest req;
    req.Method = platform::net::HttpMethod::Get;
    req.Url = "http://127.0.0.1:" + std::to_string(servidor->Porta()) + "/status";
    req.Headers = {{"Authorization", "Bearer fuzz"}};
    req.ConnectTimeoutMs = 2000;
    req.TimeoutMs = 3000;
    req.FollowRedirects = true;
    req.MaxRedirects = 3;
    req.RedirectsSameHostOnly = true;
    req.MaxResponseBytes = 16u << 10;
    try {
        const auto resp = platform::net::Send(req);
        FUZZ_CHECK(resp.Body.size() <= req.MaxResponseBytes, "a body over the answer limit was kept");
        FUZZ_CHECK(!resp.Ok() || (resp.StatusCode >= 200 && resp.StatusCode <= 299), "a success without its status");
        (void)resp.ContentType();
    } catch (const platform::Exception&) {
    }
    return 0;
}
