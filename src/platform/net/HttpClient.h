// HttpClient: the one outgoing HTTP(S) client of the server. Every call to an outside
// service (fiscal web services, pricing, payment links, anti-fraud, the web platform's
// APIs) goes through it. It runs over libcurl with TLS 1.2 or later and with the peer's
// certificate and host name always verified; a request carries its own headers, body and
// time-outs, and the answer comes back whole (status, reason, headers, body). Redirects
// are followed by the client itself, hop by hop, under one rule (JudgeRedirect): never
// from https to http, and the credential headers never go to another host. A request
// that carries a credential (a credential header, or RedirectsSameHostOnly) goes over
// https only, plain http being refused before anything is sent unless the host is the
// loopback (127.0.0.0/8, ::1, localhost), where the demo services run. HTTP error
// statuses are answers, not errors: only a request that got no answer (refused, timed
// out, TLS refused, broken reply) raises HttpError. It never writes to a log; callers
// that log a request use DescribeForLog, which hides credentials.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "platform/core/Exception.h"

namespace platform::net {

// In the order the system's REST callers number them (0 = POST).
enum class HttpMethod { Post, Put, Get, Delete, Patch, Head };

const char* HttpMethodName(HttpMethod method);

struct HttpHeader {
    std::string Name;
    std::string Value;
};

using HttpHeaders = std::vector<HttpHeader>;

// First value of a header by name, ignoring case; empty when absent.
std::string FindHeader(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
    HttpMethod Method = HttpMethod::Get;
    std::string Url;
    HttpHeaders Headers;
    // Sent as the request body. POST, PUT and PATCH send it even when empty (with a zero
    // length); GET, DELETE and HEAD send it only when not empty.
    std::string Body;
    // Content-Type of the body; ignored when Headers already has one.
    std::string ContentType;
    long ConnectTimeoutMs = 30000;
    long TimeoutMs = 60000;  // the whole exchange, connecting included
    bool FollowRedirects = true;
    int MaxRedirects = 10;
    // Follow redirects only within the first host (same host name and port): one to any
    // other host is an error (HttpError of kind Protocol) and nothing is sent there. For
    // requests whose headers, query or body carry a credential meant for that host alone;
    // such a request is also refused over plain http to any host but the loopback.
    bool RedirectsSameHostOnly = false;
    // Sent only when not empty (the system's calls go without a user agent).
    std::string UserAgent;
    // Trusted certificates (PEM file) in place of the system's store; for a private
    // authority. Verification is never switched off.
    std::string CaFile;
    // A longer answer body is refused (HttpError of kind Protocol) instead of filling
    // the server's memory.
    size_t MaxResponseBytes = 64u << 20;
};

struct HttpResponse {
    int StatusCode = 0;
    std::string StatusText;  // reason phrase of the final status line ("OK", "Not Found")
    HttpHeaders Headers;     // of the final answer after redirects
    std::string Body;
    std::string EffectiveUrl;

    std::string Header(std::string_view name) const { return FindHeader(Headers, name); }
    std::string ContentType() const { return Header("Content-Type"); }
    bool Ok() const { return StatusCode >= 200 && StatusCode < 300; }
};

enum class HttpErrorKind { Connect, Timeout, Tls, Protocol, Other };

// A request that got no HTTP answer. The message names the host, never the path or query
// (which may carry tokens), and the transport's reason.
class HttpError : public Exception {
public:
    HttpError(HttpErrorKind kind, const std::string& message)
        : Exception(message, "EHttpError"), kind_(kind) {}
    HttpErrorKind Kind() const noexcept { return kind_; }

private:
    HttpErrorKind kind_;
};

// Runs one request and returns its answer; raises HttpError when there is none and
// platform::Exception for a request that cannot be made (empty URL, scheme other than
// http or https, a credential over plain http to a host other than the loopback). Safe
// to call from any number of threads at once.
HttpResponse Send(const HttpRequest& request);

// A client with the settings of one outside service, applied to each request it sends:
// its headers are added unless the request has its own of the same name; its time-outs
// and redirect rule replace the request's; its user agent and trust file fill in when
// the request has none. Cheap to copy; holds no connection, so one instance may serve
// many threads.
class HttpClient {
public:
    HttpHeaders DefaultHeaders;
    long ConnectTimeoutMs = 30000;
    long TimeoutMs = 60000;
    bool FollowRedirects = true;
    bool RedirectsSameHostOnly = false;
    std::string UserAgent;
    std::string CaFile;

    HttpResponse Send(HttpRequest request) const;

    HttpResponse Get(const std::string& url, const HttpHeaders& headers = {}) const;
    HttpResponse Delete(const std::string& url, const HttpHeaders& headers = {}) const;
    // Body with its content type ("application/json" unless given).
    HttpResponse Post(const std::string& url, std::string body, const HttpHeaders& headers = {},
                      const std::string& contentType = "application/json") const;
    HttpResponse Put(const std::string& url, std::string body, const HttpHeaders& headers = {},
                     const std::string& contentType = "application/json") const;
    // POST of a JSON document as compact text.
    HttpResponse PostJson(const std::string& url, const boost::json::value& body,
                          const HttpHeaders& headers = {}) const;
};

// The body of an answer as JSON; raises platform::Exception "Resposta JSON inválida de
// <origin>: ..." when it is not JSON.
boost::json::value ParseJsonBody(const HttpResponse& response);

// Percent-encoding of a URL component: unreserved characters (A-Z a-z 0-9 - . _ ~) stay,
// every other byte becomes %XX (upper-case hex). With formStyle a blank becomes "+", as
// application/x-www-form-urlencoded writes it.
std::string UrlEncode(std::string_view text, bool formStyle = false);

// "scheme://host[:port]" of a URL, for messages that must not show the path or query.
std::string UrlOrigin(std::string_view url);

// One line describing a request for a log: method, origin and path without the query,
// and the headers, with the values of credential headers (Authorization, Cookie, tokens,
// keys, "hash") replaced by "***".
std::string DescribeForLog(const HttpRequest& request);

// True for a header whose value is a credential and must never be logged.
bool IsSecretHeader(std::string_view name);

// What the client does with a redirect from one absolute URL to another:
// - Refuse: the target is not http or https, cannot be read, goes from https to http,
//   or (sameHostOnly) leaves the first host (host name, ignoring case, and port);
// - FollowWithoutCredentials: another host; the credential headers (IsSecretHeader)
//   are left out of the request sent there;
// - Follow: the same host and port.
enum class RedirectVerdict { Follow, FollowWithoutCredentials, Refuse };
RedirectVerdict JudgeRedirect(std::string_view from, std::string_view to, bool sameHostOnly);

}  // namespace platform::net
