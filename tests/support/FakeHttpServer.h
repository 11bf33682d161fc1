// FakeHttpServer: a small HTTP/1.1 server on 127.0.0.1 standing in for an outside service
// in tests. A test scripts the answer per method and path (a fixed answer or a function
// of the request), sends its requests to BaseUrl(), and then reads back every request
// the server received, in arrival order. Unscripted paths answer 404. An answer can also
// hang until the server is destroyed (to exercise the caller's time-out) or drop the
// connection without a reply. Each connection is served on its own thread; the
// destructor releases hanging answers, closes every connection and joins all threads.
//
//   velumar::test::FakeHttpServer server;
//   server.On("POST", "/bpe.v2/emitir", FakeResponse::Json(R"({"status":"ok"})"));
//   server.On("GET", "/lento", FakeResponse::Hanging());
//   server.OnAnyOther([](const FakeRequest& r) { return FakeResponse::Text(r.Path, 404); });
//   ... call the code under test with server.BaseUrl() as the service's address ...
//   EXPECT_EQ(server.LastRequest().Header("Authorization"), "BRVN chave");
//
// Link the target velumar_fake_http (defined in tests/platform/net/CMakeLists.txt).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velumar::test {

struct FakeRequest {
    std::string Method;   // "GET", "POST", ...
    std::string Target;   // as sent: path and query
    std::string Path;     // target without the query
    std::string Query;    // after "?", empty when none
    std::vector<std::pair<std::string, std::string>> Headers;  // in arrival order
    std::string Body;

    // First value of a header, ignoring case; empty when absent.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
    // Value of a query parameter as sent (not decoded); empty when absent.
    std::string QueryParam(std::string_view name) const;
};

struct FakeResponse {
    int Status = 200;
    std::string Body;
    std::string ContentType = "application/json";
    std::vector<std::pair<std::string, std::string>> Headers;
    // Keep the caller waiting until the server is destroyed (or Release() is called).
    bool Hang = false;
    // Close the connection without writing anything.
    bool Drop = false;

    static FakeResponse Json(std::string body, int status = 200) {
        FakeResponse r;
        r.Status = status;
        r.Body = std::move(body);
        return r;
    }
    static FakeResponse Text(std::string body, int status = 200) {
        FakeResponse r;
        r.Status = status;
        r.Body = std::move(body);
        r.ContentType = "text/plain; charset=utf-8";
        return r;
    }
    static FakeResponse Redirect(std::string location, int status = 302) {
        FakeResponse r;
        r.Status = status;
        r.ContentType.clear();
        r.Headers.push_back({"Location", std::move(location)});
        return r;
    }
    static FakeResponse Hanging() {
        FakeResponse r;
        r.Hang = true;
        return r;
    }
    static FakeResponse Dropped() {
        FakeResponse r;
        r.Drop = true;
        return r;
    }
};

using FakeHandler = std::function<FakeResponse(const FakeRequest&)>;

class FakeHttpServer {
public:
    // Listens on 127.0.0.1 at a free port chosen by the system.
    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const;
    // BaseUrl() + path
    std::string Url(std::string_view path) const;

    // Scripts the answer for a method ("" for any) and an exact path (query ignored).
    // A later script for the same method and path replaces the earlier one.
    void On(std::string method, std::string path, FakeResponse response);
    void On(std::string method, std::string path, FakeHandler handler);
    // Answer for requests no script matches (404 with an empty body unless set).
    void OnAnyOther(FakeHandler handler);

    // Requests received so far, in arrival order (also those answered 404 or dropped).
    std::vector<FakeRequest> Requests() const;
    size_t RequestCount() const;
    // The last request; fails the calling test (and returns an empty one) when none.
    FakeRequest LastRequest() const;
    void ClearRequests();

    // Lets hanging answers go (they close their connection without replying).
    void Release();

private:
    void AcceptLoop();
    void Serve(int fd);
    FakeResponse Answer(const FakeRequest& request);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    uint16_t port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool releasing_ = false;
    bool stopping_ = false;
    std::map<std::pair<std::string, std::string>, FakeHandler> scripts_;
    FakeHandler fallback_;
    std::vector<FakeRequest> requests_;
    std::vector<int> openSockets_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// A port on 127.0.0.1 where every connection is refused: a socket bound to it that never
// listens keeps it reserved for as long as this object lives (so no other test's server
// can take it meanwhile).
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port>" + path
    std::string Url(std::string_view path = "/") const;

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace velumar::test
