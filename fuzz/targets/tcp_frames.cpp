// The TCP frame reader of a running server (default frame limits, before and after
// login): the input is the byte stream a client sends, written in pieces of sizes the
// input chooses, then the client half-closes and reads whatever comes back.
//   byte 0: bit 0 set = log in first (connect and TSMFuzz.Login before the stream)
//   byte 1: seed of the piece sizes;  bytes 2..: the stream
// Must never: crash, hang, buffer more than the bytes that arrived, or leave a
// connection or frame buffer behind.
// Checked: the login is answered, the server closes the connection after the client's
// end, and then holds no frame bytes and no connection for the address.
//
// The fuzzer's timer signal (SIGALRM, every half time-out) lands on this thread in the
// middle of its socket calls: poll is never restarted after a signal and an interrupted
// connect goes on in the background, so each call below waits on after EINTR (taking the
// interruption for a silent server once made every few thousandth login look unanswered).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "../support/FuzzModule.h"
#include "../support/FuzzTarget.h"
#include "platform/rpc/Server.h"

using namespace platform::rpc;

namespace {

struct Ambiente {
    Registry registry;
    std::unique_ptr<Server> server;
    Ambiente() {
        velumar::fuzz::RegisterFuzzModule(registry);
        ServerOptions o;  // the frame limits as the server has them
        o.bindAddress = "127.0.0.1";
        o.httpPort = std::nullopt;
        o.poolSize = 4;
        o.maxThreads = 8;
        // Rate limits per address are no parser's: a fuzzer's thousands of connections a
        // minute would only meet the refusal.
        o.maxPreLoginCallsPerMinute = 0;
        server = std::make_unique<Server>(registry, o);
        server->Start();
    }
};

std::string Quadro(std::string_view json) {
    std::string f(4, '\0');
    const uint32_t n = uint32_t(json.size());
    f[0] = char(n >> 24), f[1] = char(n >> 16), f[2] = char(n >> 8), f[3] = char(n);
    return f.append(json);
}

using Relogio = std::chrono::steady_clock;

// Connects to the server; false when it refused.
bool Conectar(int fd, uint16_t porta) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(porta);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
    if (errno != EINTR) return false;
    // Interrupted: the handshake goes on; wait until it is made or refused.
    pollfd p{fd, POLLOUT, 0};
    int r;
    while ((r = ::poll(&p, 1, 20000)) < 0 && errno == EINTR) {
    }
    int erro = 0;
    socklen_t len = sizeof erro;
    return r > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &len) == 0 && erro == 0;
}

// Waits until the socket has bytes (or its end) to read; false at the deadline.
bool Esperar(int fd, Relogio::time_point fim) {
    for (;;) {
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - Relogio::now()).count();
        if (resta <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(resta));
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
}

ssize_t Receber(int fd, char* buf, size_t n) {
    ssize_t k;
    while ((k = ::recv(fd, buf, n, 0)) < 0 && errno == EINTR) {
    }
    return k;
}

bool EnviarTudo(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

// Reads until the server closes; false when it does not within the time.
bool LerAteFechar(int fd, std::chrono::milliseconds prazo) {
    const auto fim = Relogio::now() + prazo;
    char buf[65536];
    for (;;) {
        if (!Esperar(fd, fim)) return false;
        if (Receber(fd, buf, sizeof buf) <= 0) return true;
    }
}

// Reads `count` whole frames (the login's answers) within the time.
bool LerQuadros(int fd, int count, std::chrono::milliseconds prazo) {
    const auto fim = Relogio::now() + prazo;
    std::string got;
    char buf[4096];
    while (count > 0) {
        if (!Esperar(fd, fim)) return false;
        ssize_t n = Receber(fd, buf, sizeof buf);
        if (n <= 0) return false;
        got.append(buf, size_t(n));
        while (count > 0 && got.size() >= 4) {
            const uint32_t len = (uint32_t(uint8_t(got[0])) << 24) | (uint32_t(uint8_t(got[1])) << 16) |
                                 (uint32_t(uint8_t(got[2])) << 8) | uint32_t(uint8_t(got[3]));
            if (got.size() < 4 + size_t(len)) break;
            got.erase(0, 4 + size_t(len));
            --count;
        }
    }
    return true;
}

}  // namespace

VELUMAR_FUZZ_TARGET(tcp_frames) {
    static Ambiente* a = new Ambiente();
    if (size < 2) return 0;
    const bool login = data[0] & 1;
    uint32_t semente = data[1] | 0x100u;
    data += 2, size -= 2;

    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int um = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
    FUZZ_CHECK(Conectar(fd, a->server->TcpPort()), "the server refused a connection");
    if (login) {
        const std::string entrada =
            Quadro(R"({"connect":{"DSEstacao":"FUZZ"},"id":"c"})") +
            Quadro(R"({"call":{"class":"TSMFuzz","method":"Login","params":[7]},"id":"l"})");
        const bool respondido =
            EnviarTudo(fd, entrada.data(), entrada.size()) && LerQuadros(fd, 2, std::chrono::seconds(20));
        if (!respondido) ::close(fd);
        FUZZ_CHECK(respondido, "the login was not answered within 20 s");
    }
    // The stream, in pieces of 1 to 64 bytes or, now and then, a large one.
    size_t feito = 0;
    while (feito < size) {
        semente = semente * 1103515245u + 12345u;
        size_t pedaco = (semente >> 16) % 8 == 0 ? size : 1 + (semente >> 16) % 64;
        pedaco = std::min(pedaco, size - feito);
        if (!EnviarTudo(fd, reinterpret_cast<const char*>(data) + feito, pedaco)) break;  // the server closed
        feito += pedaco;
    }
    ::shutdown(fd, SHUT_WR);
    const bool fechou = LerAteFechar(fd, std::chrono::seconds(20));
    ::close(fd);
    FUZZ_CHECK(fechou, "the server kept the connection open after the client's end");
    // The connection's buffers and its place in the address count go with it.
    bool limpo = false;
    for (int i = 0; i < 5000 && !limpo; ++i) {
        limpo = a->server->PendingFrameBytes() == 0 && a->server->TcpConnectionsFrom("127.0.0.1") == 0;
        if (!limpo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FUZZ_CHECK(limpo, "a closed connection left frame bytes or its address count behind");
    return 0;
}
