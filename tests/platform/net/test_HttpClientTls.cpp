// TLS checks of the HTTP client against a small HTTPS server on 127.0.0.1 whose
// certificate is made for the test: a certificate no trusted authority signed is refused,
// one trusted through CaFile is accepted, and a trusted certificate for another host name
// is refused, and a redirect from it down to plain http is never followed. The server
// answers one fixed reply per connection.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/net/HttpClient.h"
#include "support/FakeHttpServer.h"

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using namespace platform::net;

namespace {

// Both parts as PEM text. As the certificate signs itself, the same text serves the server as its
// chain and the client as the content of CaFile.
struct Pem {
    std::string certificate;
    std::string key;
};

// A self-signed certificate for `host` (an IP address or a DNS name in its SAN).
Pem MakeCertificate(const std::string& host) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // The field counts from zero, so 2 means version 3, the version that allows the extensions
    // added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Starting an hour in the past avoids a certificate that is not yet valid when clocks differ
    // slightly.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600 * 24);
    X509_set_pubkey(cert, key);
    // This pointer belongs to the certificate: entries added through it change the certificate
    // directly, and it must not be freed.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0);
    // Making the issuer equal to the subject is what makes the certificate self-signed.
    X509_set_issuer_name(cert, name);
    bool ip = host.find_first_not_of("0123456789.") == std::string::npos;
    std::string san = (ip ? "IP:" : "DNS:") + host;
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, san.c_str());
    // The certificate stores its own copy, so the extension has to be freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    // Marks the certificate as an authority, the role it plays when CaFile names it.
    X509_EXTENSION* bc = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    X509_add_ext(cert, bc, -1);
    X509_EXTENSION_free(bc);
    // Signing comes last because the signature covers every field set above; a later change would
    // make it invalid.
    X509_sign(cert, key, EVP_sha256());

    Pem pem;
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, cert);
    char* data = nullptr;
    // data points into the buffer of the BIO and has no terminating zero, so the text is copied by
    // length before BIO_free releases it.
    long len = BIO_get_mem_data(b, &data);
    pem.certificate.assign(data, size_t(len));
    BIO_free(b);
    b = BIO_new(BIO_s_mem());
    // The null arguments mean no cipher and no password, so the server can load the key without
    // asking for one.
    PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
    len = BIO_get_mem_data(b, &data);
    pem.key.assign(data, size_t(len));
    BIO_free(b);
    X509_free(cert);
    EVP_PKEY_free(key);
    return pem;
}

class TlsServer {
public:
    // With a location, every answer is a redirect there.
    explicit TlsServer(const Pem& pem, std::string location = {})
        : context_(ssl::context::tls_server), location_(std::move(location)) {
        context_.use_certificate_chain(asio::buffer(pem.certificate));
        context_.use_private_key(asio::buffer(pem.key), ssl::context::pem);
        // Port 0 lets the system choose a free port, which is read back after bind.
        tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        acceptor_.open(endpoint.protocol());
        acceptor_.bind(endpoint);
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
        // Started last: the socket is already listening, so a client can connect as soon as the
        // constructor returns, and Run finds everything it uses ready.
        thread_ = std::thread([this] { Run(); });
    }
    ~TlsServer() {
        // Run may be blocked in accept, so the flag is set first and a throwaway connection then
        // wakes it; in the opposite order it could go back to waiting.
        stopping_ = true;
        // An exception must not leave the destructor, so a failed wake-up connection is swallowed.
        try {
            tcp::socket wake(io_);
            wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
        } catch (...) {
        }
        // The thread uses the members, so it must end before they are destroyed.
        thread_.join();
    }
    std::string Url(const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(port_) + "/seguro";
    }

private:
    // One connection at a time: handshake, read a request, answer, close. A refused
    // handshake just ends that connection.
    void Run() {
        while (!stopping_) {
            boost::system::error_code ec;
            tcp::socket socket = acceptor_.accept(ec);
            // continue goes back to the loop condition, which ends the loop once stopping_ is set.
            if (ec || stopping_) continue;
            ssl::stream<tcp::socket> stream(std::move(socket), context_);
            stream.handshake(ssl::stream_base::server, ec);
            // This is the normal course when the client rejects the certificate; the server must
            // stay up for the next connection.
            if (ec) continue;
            boost::beast::flat_buffer buffer;
            http::request<http::string_body> req;
            http::read(stream, buffer, req, ec);
            if (ec) continue;
            http::response<http::string_body> res{http::status::ok, req.version()};
            res.set(http::field::content_type, "text/plain");
            res.body() = "conexao segura";
            if (!location_.empty()) {
                res.result(http::status::found);
                res.set(http::field::location, location_);
            }
            res.keep_alive(false);
            // Sets Content-Length from the body, so it has to come after the body is filled in.
            res.prepare_payload();
            http::write(stream, res, ec);
            stream.shutdown(ec);
        }
    }

    // Members are built in this order and destroyed in reverse, so io_ must stay above acceptor_,
    // which is constructed from it.
    asio::io_context io_;
    ssl::context context_;
    std::string location_;
    tcp::acceptor acceptor_{io_};
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// The process id in the name keeps test programs running at the same time from sharing a file. The
// caller removes the file.
std::string WriteTemp(const std::string& name, const std::string& content) {
    auto path = std::filesystem::temp_directory_path() /
                (name + "-" + std::to_string(::getpid()) + ".pem");
    std::ofstream(path) << content;
    return path.string();
}

// Returns the kind of the HttpError. A request that succeeds is recorded as a failure and gives
// Other, which no test here expects.
HttpErrorKind FailureKind(const HttpRequest& request) {
    try {
        Send(request);
    } catch (const HttpError& e) {
        return e.Kind();
    }
    ADD_FAILURE() << "the request was accepted";
    return HttpErrorKind::Other;
}

}  // namespace

TEST(HttpClientTls, CertificateOfNoTrustedAuthorityIsRefused) {
    Pem pem = MakeCertificate("127.0.0.1");
    TlsServer server(pem);
    // CaFile is left unset, so nothing vouches for the certificate made for this test.
    HttpRequest request;
    request.Url = server.Url();
    EXPECT_EQ(FailureKind(request), HttpErrorKind::Tls);
}

TEST(HttpClientTls, TrustedCertificateIsAcceptedAndItsHostNameChecked) {
    Pem good = MakeCertificate("127.0.0.1");
    std::string caFile = WriteTemp("velumar-net-ca", good.certificate);
    {
        TlsServer server(good);
        HttpRequest request;
        request.Url = server.Url();
        request.CaFile = caFile;
        HttpResponse response = Send(request);
        EXPECT_EQ(response.StatusCode, 200);
        EXPECT_EQ(response.Body, "conexao segura");
    }
    {
        // Trusted, but made out to another name than the one the client asked for.
        Pem other = MakeCertificate("outro.exemplo.com.br");
        std::string otherCa = WriteTemp("velumar-net-other", other.certificate);
        TlsServer server(other);
        HttpRequest request;
        request.Url = server.Url();
        // The chain is trusted through this file, so the Tls failure can only come from the name:
        // the client asked for 127.0.0.1.
        request.CaFile = otherCa;
        EXPECT_EQ(FailureKind(request), HttpErrorKind::Tls);
        std::filesystem::remove(otherCa);
    }
    std::filesystem::remove(caFile);
}

TEST(HttpClientTls, RedirectDownToPlainHttpIsNeverFollowed) {
    Pem pem = MakeCertificate("127.0.0.1");
    std::string caFile = WriteTemp("velumar-net-down", pem.certificate);
    // Created first because its address is the target of the redirect. It would answer the request
    // if one came, so a client that followed would succeed and be noticed.
    velumar::test::FakeHttpServer claro;
    claro.On("GET", "/seguro", velumar::test::FakeResponse::Text("sem TLS"));
    TlsServer redirecionando(pem, claro.Url("/seguro"));
    // Even false, which permits redirects to other hosts, must not allow the step from https to
    // http.
    for (bool soMesmoHost : {false, true}) {
        SCOPED_TRACE(soMesmoHost);
        HttpRequest request;
        request.Url = redirecionando.Url();
        request.CaFile = caFile;
        request.RedirectsSameHostOnly = soMesmoHost;
        request.Headers = {{"hash", "token"}};
        // Protocol and not Tls: the handshake succeeds through CaFile, and the error comes from
        // the redirect.
        EXPECT_EQ(FailureKind(request), HttpErrorKind::Protocol);
    }
    EXPECT_EQ(claro.RequestCount(), 0u) << "nada vai em claro";
    std::filesystem::remove(caFile);
}
