// HttpClient over libcurl: one easy handle per exchange (nothing shared between threads
// but the library's one-time global set-up), TLS 1.2 minimum with peer and host checks,
// only http and https. Redirects are followed here rather than by libcurl, which would
// carry every custom header (a token in "hash") to whatever host a redirect names; the
// answer is the final response of the chain.
#include "platform/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/url/encode.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <boost/url/url_view.hpp>

#include "platform/core/CallEffects.h"

namespace platform::net {

namespace {

// If the initialisation throws, call_once leaves the flag unset, so the next exchange tries again;
// threads that arrive during a running attempt wait for it.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw Exception("Não foi possível iniciar a biblioteca de HTTP (libcurl).");
    });
}

// The length check comes first because std::equal is given no end for b and would read past a
// shorter one. The casts matter too: tolower on a negative char, such as a byte of an accented
// letter, is undefined.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Returns a view into the caller's buffer, valid only as long as that buffer. Line ends are cut at
// the back only, where a raw header line carries its CR and LF.
std::string_view TrimView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' ||
                          s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Filled by OnHeader during the transfer; SendOnce moves both fields into the response once the
// transfer has succeeded.
struct HeaderSink {
    HttpHeaders headers;
    std::string statusText;
};

// Ties OnBody to the response's own string. The overflow flag is how SendOnce learns that the
// transfer was stopped by the size limit, since libcurl itself only reports a write error.
struct BodySink {
    std::string* body;
    size_t limit;
    bool overflow = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    // Tested before appending, so the body never grows past the limit, while a body of exactly the
    // limit passes: with a limit of 10 and 6 bytes held, a chunk of 4 is taken and a chunk of 5
    // ends the transfer.
    if (sink->body->size() + size * count > sink->limit) {
        sink->overflow = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    sink->body->append(data, size * count);
    return size * count;
}

// Called once per header line of every response in the exchange (interim 100s and
// redirects included): a status line starts the headers afresh.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<HeaderSink*>(user);
    // libcurl does not end the data with a zero byte, so the length has to come from size * count.
    std::string_view line = TrimView(std::string_view(data, size * count));
    if (StartsWithNoCase(line, "HTTP/")) {
        sink->headers.clear();
        sink->statusText.clear();
        // "HTTP/1.1 404 Not Found": the reason is what follows the code.
        size_t sp1 = line.find(' ');
        // A status line without a reason leaves the text empty: "HTTP/2 200 " is trimmed to
        // "HTTP/2 200", which has no second blank to cut after.
        if (sp1 != std::string_view::npos) {
            size_t sp2 = line.find(' ', sp1 + 1);
            if (sp2 != std::string_view::npos) sink->statusText = std::string(TrimView(line.substr(sp2 + 1)));
        }
    } else if (!line.empty()) {
        // Only the first colon splits the line, so a value with colons of its own, such as a URL
        // or a time, stays whole. Repeated names become separate entries in arrival order; a line
        // without a colon is dropped.
        size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            sink->headers.push_back({std::string(TrimView(line.substr(0, colon))),
                                     std::string(TrimView(line.substr(colon + 1)))});
    }
    // Lines that were skipped are reported as consumed too; any other count would make libcurl
    // abort the transfer.
    return size * count;
}

// Lets a unique_ptr close the handle on every way out of SendOnce, including the exceptions thrown
// by SetOpt.
struct EasyFree {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool HasHeader(const HttpHeaders& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const HttpHeader& h) { return EqualsNoCase(h.Name, name); });
}

void CheckHeaderText(std::string_view text) {
    // A line break inside a header would let a value smuggle in headers of its own.
    if (text.find_first_of("\r\n") != std::string_view::npos)
        throw Exception("Cabeçalho HTTP inválido: contém quebra de linha.");
}

// Codes not listed become Other. That includes the write error caused by OnBody's size limit,
// which is why SendOnce tests the overflow flag before it asks for a kind.
HttpErrorKind KindOf(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return HttpErrorKind::Connect;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpErrorKind::Timeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_USE_SSL_FAILED:
            return HttpErrorKind::Tls;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_PARTIAL_FILE:
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING:
            return HttpErrorKind::Protocol;
        default:
            return HttpErrorKind::Other;
    }
}

// The initial text serves Other. The origin should come from UrlOrigin, as it does in each call
// here, so that a user, password or query in the URL does not reach the message.
std::string ErrorText(HttpErrorKind kind, const std::string& origin, const std::string& detail) {
    const char* what = "Falha na comunicação com ";
    switch (kind) {
        case HttpErrorKind::Connect: what = "Não foi possível conectar a "; break;
        case HttpErrorKind::Timeout: what = "Tempo esgotado na comunicação com "; break;
        case HttpErrorKind::Tls: what = "Falha na conexão segura (TLS) com "; break;
        case HttpErrorKind::Protocol: what = "Resposta inválida de "; break;
        case HttpErrorKind::Other: break;
    }
    return what + origin + ": " + detail;
}

// curl_easy_setopt is variadic and converts nothing, so T must be exactly the type the option
// reads: numeric options need a long (1L, not 1) and the _LARGE ones a curl_off_t. A plain int
// could be read with the wrong width.
template <typename T>
void SetOpt(CURL* h, CURLoption option, T value) {
    CURLcode rc = curl_easy_setopt(h, option, value);
    if (rc != CURLE_OK)
        throw Exception(std::string("Opção de HTTP recusada pela libcurl: ") + curl_easy_strerror(rc));
}

}  // namespace

// The return after the switch serves only a value outside the enumerators.
const char* HttpMethodName(HttpMethod method) {
    switch (method) {
        case HttpMethod::Post: return "POST";
        case HttpMethod::Put: return "PUT";
        case HttpMethod::Get: return "GET";
        case HttpMethod::Delete: return "DELETE";
        case HttpMethod::Patch: return "PATCH";
        case HttpMethod::Head: return "HEAD";
    }
    return "GET";
}

// Gives the first match when a name is repeated. An empty result means either a missing header or
// one with an empty value; callers cannot tell them apart.
std::string FindHeader(const HttpHeaders& headers, std::string_view name) {
    for (const auto& h : headers)
        if (EqualsNoCase(h.Name, name)) return h.Value;
    return {};
}

namespace {

// Runs once per Send, on the caller's request. Later hops are not checked again: their URLs pass
// through JudgeRedirect instead, and their headers can only be removed, not added.
void CheckRequest(const HttpRequest& request) {
    if (request.Url.empty()) throw Exception("URL da requisição HTTP não informada.");
    if (!StartsWithNoCase(request.Url, "http://") && !StartsWithNoCase(request.Url, "https://"))
        throw Exception("URL da requisição HTTP inválida: apenas http e https são aceitos (" +
                        UrlOrigin(request.Url) + ").");
    for (const auto& h : request.Headers) {
        CheckHeaderText(h.Name);
        CheckHeaderText(h.Value);
        // SendOnce joins name and value with ": ", so a colon inside the name would shift the
        // point where the receiver splits the line.
        if (h.Name.empty() || h.Name.find(':') != std::string::npos)
            throw Exception("Cabeçalho HTTP inválido: nome vazio ou com ':'.");
    }
    // These two also end up as header lines, so the rule on line breaks applies to them as well.
    CheckHeaderText(request.ContentType);
    CheckHeaderText(request.UserAgent);
}

// One exchange, no redirect followed; the target of a redirect answer, resolved against
// the request's URL, goes to *redirectUrl (empty when the answer names none).
HttpResponse SendOnce(const HttpRequest& request, std::string* redirectUrl) {
    GlobalInit();
    std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    if (!easy) throw Exception("Não foi possível criar a requisição HTTP (libcurl).");
    CURL* h = easy.get();

    HttpResponse response;
    HeaderSink headerSink;
    // Zeroed so that an empty first byte after a failure means libcurl left no text, and the
    // generic curl_easy_strerror text is used instead.
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    SetOpt(h, CURLOPT_URL, request.Url.c_str());
    SetOpt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    SetOpt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its time-outs, which would not work properly in a
    // process with several threads.
    SetOpt(h, CURLOPT_NOSIGNAL, 1L);
    SetOpt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    // To libcurl a time-out of 0 does not mean "at once": it selects the default connect time-out
    // here and no limit at all on the next line. Raising 0 or less to 1 ms avoids both.
    SetOpt(h, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, request.ConnectTimeoutMs));
    SetOpt(h, CURLOPT_TIMEOUT_MS, std::max(1L, request.TimeoutMs));
    // Even with following switched off, libcurl works out the absolute target of a redirect, which
    // is read below through CURLINFO_REDIRECT_URL.
    SetOpt(h, CURLOPT_FOLLOWLOCATION, 0L);
    SetOpt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    SetOpt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host being called.
    SetOpt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.CaFile.empty()) SetOpt(h, CURLOPT_CAINFO, request.CaFile.c_str());
    if (!request.UserAgent.empty()) SetOpt(h, CURLOPT_USERAGENT, request.UserAgent.c_str());
    SetOpt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    BodySink bodySink{&response.Body, request.MaxResponseBytes};
    SetOpt(h, CURLOPT_WRITEDATA, &bodySink);
    SetOpt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    SetOpt(h, CURLOPT_HEADERDATA, &headerSink);

    const bool bodyMethod = request.Method == HttpMethod::Post ||
                            request.Method == HttpMethod::Put ||
                            request.Method == HttpMethod::Patch;
    // POST, PUT and PATCH send a body even when it is empty, so the server sees an explicit zero
    // length; GET and DELETE send one only when there is something in it.
    const bool sendBody = bodyMethod || !request.Body.empty();
    // PUT, DELETE and PATCH have no case here because the CUSTOMREQUEST option below names them.
    switch (request.Method) {
        case HttpMethod::Get: SetOpt(h, CURLOPT_HTTPGET, 1L); break;
        case HttpMethod::Head: SetOpt(h, CURLOPT_NOBODY, 1L); break;
        case HttpMethod::Post: SetOpt(h, CURLOPT_POST, 1L); break;
        default: break;
    }
    if (sendBody) {
        // With an explicit size the body may contain zero bytes; otherwise libcurl would measure
        // it with strlen. It does not copy the data, so request.Body must stay unchanged until
        // curl_easy_perform returns.
        SetOpt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
        SetOpt(h, CURLOPT_POSTFIELDS, request.Body.data());
    }
    // Setting a body makes libcurl speak POST; any other verb is named explicitly.
    if (request.Method != HttpMethod::Post && request.Method != HttpMethod::Head &&
        (request.Method != HttpMethod::Get || sendBody))
        SetOpt(h, CURLOPT_CUSTOMREQUEST, HttpMethodName(request.Method));

    curl_slist* raw = nullptr;
    auto append = [&raw](const std::string& line) {
        // On failure curl_slist_append returns null and leaves the old list intact. Holding the
        // result in next keeps raw pointing at that list, so the catch block can free it.
        curl_slist* next = curl_slist_append(raw, line.c_str());
        if (!next) throw Exception("Memória insuficiente para os cabeçalhos HTTP.");
        raw = next;
    };
    std::unique_ptr<curl_slist, ListFree> list;
    try {
        for (const auto& hd : request.Headers)
            // "Name;" is libcurl's way to send a header with an empty value.
            append(hd.Value.empty() ? hd.Name + ";" : hd.Name + ": " + hd.Value);
        // A Content-Type among the request's headers wins over the ContentType field. A bare
        // "Content-Type:" tells libcurl to leave the header out altogether.
        if (sendBody && !HasHeader(request.Headers, "Content-Type"))
            // Without a type of our own libcurl would label the body as a form.
            append(request.ContentType.empty() ? std::string("Content-Type:")
                                               : "Content-Type: " + request.ContentType);
        // Stops libcurl from adding "Expect: 100-continue" to larger bodies and then waiting for
        // the server's go-ahead before sending them. A caller's own Expect header is kept.
        if (!HasHeader(request.Headers, "Expect")) append("Expect:");
    } catch (...) {
        curl_slist_free_all(raw);
        throw;
    }
    list.reset(raw);
    // libcurl keeps the pointer rather than a copy, so the list must outlive the transfer.
    SetOpt(h, CURLOPT_HTTPHEADER, list.get());

    // Placed before the transfer, so it also runs for an exchange that then fails.
    effects::NoteOutsideCall();
    CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK && bodySink.overflow)
        throw HttpError(HttpErrorKind::Protocol,
                        ErrorText(HttpErrorKind::Protocol, UrlOrigin(request.Url),
                                  "resposta maior que o limite de " +
                                      std::to_string(request.MaxResponseBytes) + " bytes"));
    if (rc != CURLE_OK) {
        HttpErrorKind kind = KindOf(rc);
        std::string detail = errorBuffer[0] ? std::string(errorBuffer) : curl_easy_strerror(rc);
        throw HttpError(kind, ErrorText(kind, UrlOrigin(request.Url), detail));
    }

    long status = 0;
    // An HTTP error status is not a failure at this level: a 404 or 500 comes back as a normal
    // response, and the caller has to look at StatusCode.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
    response.StatusCode = static_cast<int>(status);
    response.StatusText = std::move(headerSink.statusText);
    response.Headers = std::move(headerSink.headers);
    // The strings from curl_easy_getinfo belong to the handle, so they are copied before it is
    // closed on return.
    if (effective) response.EffectiveUrl = effective;
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    redirectUrl->assign(location ? location : "");
    return response;
}

// Normalised for comparison: the scheme is in lower case and the port is filled in for http and
// https.
struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
};

// Gives nothing for text that does not parse as an absolute URL or has no host; JudgeRedirect
// treats that as a refusal.
std::optional<UrlParts> ReadUrl(std::string_view url) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed || !parsed->has_authority() || parsed->host().empty()) return std::nullopt;
    UrlParts parts;
    parts.scheme = parsed->scheme();
    for (char& c : parts.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    parts.host = parsed->host();
    parts.port = parsed->port();
    // Makes an omitted port equal to the written default: an https URL without a port and the same
    // one with :443 both give "443". Other schemes keep an empty port.
    if (parts.port.empty()) parts.port = parts.scheme == "https" ? "443" : parts.scheme == "http" ? "80" : "";
    return parts;
}

// Other 3xx answers, such as 300 or 304, go back to the caller as final responses.
bool IsRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool IsLoopback(std::string_view url) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed || !parsed->has_authority()) return false;
    switch (parsed->host_type()) {
        case boost::urls::host_type::ipv4: return parsed->host_ipv4_address().is_loopback();
        case boost::urls::host_type::ipv6: return parsed->host_ipv6_address().is_loopback();
        case boost::urls::host_type::name: return EqualsNoCase(parsed->host(), "localhost");
        default: return false;
    }
}

// A credential goes over TLS only, whatever address a setting names: plain http is left
// to services on the server's own machine (the demo and test services). A request
// carries one when a header is a credential or when it is kept to its first host, which
// the callers that put a credential in the query or the body ask for.
void CheckCredentialTransport(const HttpRequest& request) {
    if (!StartsWithNoCase(request.Url, "http://") || IsLoopback(request.Url)) return;
    const bool credential =
        request.RedirectsSameHostOnly ||
        std::any_of(request.Headers.begin(), request.Headers.end(),
                    [](const HttpHeader& h) { return IsSecretHeader(h.Name); });
    if (credential)
        throw Exception("Credencial não enviada a " + UrlOrigin(request.Url) +
                        ": um serviço que recebe credencial deve ser chamado por https (http só no próprio "
                        "servidor, 127.0.0.1 ou localhost).");
}

}  // namespace

// The host comparison includes the port. A step from http to https on the same host therefore
// compares 80 with 443 and counts as another host: it is followed without credentials, or refused
// when sameHostOnly is set.
RedirectVerdict JudgeRedirect(std::string_view from, std::string_view to, bool sameHostOnly) {
    const std::optional<UrlParts> a = ReadUrl(from);
    const std::optional<UrlParts> b = ReadUrl(to);
    if (!a || !b) return RedirectVerdict::Refuse;
    if (b->scheme != "http" && b->scheme != "https") return RedirectVerdict::Refuse;
    if (a->scheme == "https" && b->scheme != "https") return RedirectVerdict::Refuse;
    if (EqualsNoCase(a->host, b->host) && a->port == b->port) return RedirectVerdict::Follow;
    return sameHostOnly ? RedirectVerdict::Refuse : RedirectVerdict::FollowWithoutCredentials;
}

// Checks first, then loops one SendOnce per hop until an answer is not a redirect to follow. The
// caller's request stays untouched as the reference for the first host and the limits, while hop
// carries what changes along the chain.
HttpResponse Send(const HttpRequest& request) {
    CheckRequest(request);
    CheckCredentialTransport(request);
    const auto start = std::chrono::steady_clock::now();
    HttpRequest hop = request;
    std::string redirect;
    for (int followed = 0;; ++followed) {
        // One time-out for the whole chain, as for a single exchange.
        const long elapsed = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - start)
                                                   .count());
        // With 30000 ms allowed and 12000 ms gone, the next hop gets 18000. A request time-out of
        // 0 or less fails just below before anything is sent; it does not mean "no limit".
        hop.TimeoutMs = request.TimeoutMs - elapsed;
        if (hop.TimeoutMs <= 0)
            throw HttpError(HttpErrorKind::Timeout,
                            ErrorText(HttpErrorKind::Timeout, UrlOrigin(hop.Url), "tempo esgotado"));
        HttpResponse response = SendOnce(hop, &redirect);
        // With following switched off the redirect answer itself is returned, as is a redirect
        // status that names no target.
        if (!request.FollowRedirects || redirect.empty() || !IsRedirectStatus(response.StatusCode))
            return response;
        // With MaxRedirects of 2 the third redirect raises the error, after three exchanges. With
        // 0 the first redirect already raises it, unlike FollowRedirects off, which returns the
        // answer.
        if (followed >= request.MaxRedirects)
            throw HttpError(HttpErrorKind::Protocol,
                            ErrorText(HttpErrorKind::Protocol, UrlOrigin(request.Url),
                                      "mais de " + std::to_string(request.MaxRedirects) + " redirecionamentos"));
        // Each hop against the one before (no step down to http) and against the first
        // host, for which alone the request's credentials were given.
        const RedirectVerdict step = JudgeRedirect(hop.Url, redirect, request.RedirectsSameHostOnly);
        // Either verdict can refuse, but only this one decides on credentials. Starting on http,
        // moving to https and then back to http passes this check and is caught by the step check.
        const RedirectVerdict fromFirst = JudgeRedirect(request.Url, redirect, request.RedirectsSameHostOnly);
        if (step == RedirectVerdict::Refuse || fromFirst == RedirectVerdict::Refuse)
            throw HttpError(HttpErrorKind::Protocol,
                            ErrorText(HttpErrorKind::Protocol, UrlOrigin(hop.Url),
                                      "redirecionamento para " + UrlOrigin(redirect) + " recusado"));
        // The headers are removed from hop for good: if a later redirect leads back to the first
        // host, they are not restored.
        if (fromFirst == RedirectVerdict::FollowWithoutCredentials)
            hop.Headers.erase(std::remove_if(hop.Headers.begin(), hop.Headers.end(),
                                             [](const HttpHeader& hd) { return IsSecretHeader(hd.Name); }),
                              hop.Headers.end());
        // As browsers do: 303 asks for a GET; 301 and 302 turn a POST into a GET.
        if ((response.StatusCode == 303 && hop.Method != HttpMethod::Head) ||
            ((response.StatusCode == 301 || response.StatusCode == 302) && hop.Method == HttpMethod::Post)) {
            hop.Method = HttpMethod::Get;
            hop.Body.clear();
            hop.ContentType.clear();
            // The body is gone, so a type given as a header must go as well as the ContentType
            // field.
            hop.Headers.erase(std::remove_if(hop.Headers.begin(), hop.Headers.end(),
                                             [](const HttpHeader& hd) { return EqualsNoCase(hd.Name, "Content-Type"); }),
                              hop.Headers.end());
        }
        // Assigned last, because the verdicts and the error text above need the URL that was just
        // called.
        hop.Url = redirect;
    }
}

// Headers, user agent and CA file are defaults that the request can override, but the time-outs
// and redirect settings are always replaced by the client's; values set for them in the request
// are lost. MaxRedirects and MaxResponseBytes stay as the request has them.
HttpResponse HttpClient::Send(HttpRequest request) const {
    // Because the added headers are searched too, a name repeated within DefaultHeaders is sent
    // only once, with its first value.
    for (const auto& d : DefaultHeaders)
        if (!HasHeader(request.Headers, d.Name)) request.Headers.push_back(d);
    request.ConnectTimeoutMs = ConnectTimeoutMs;
    request.TimeoutMs = TimeoutMs;
    request.FollowRedirects = FollowRedirects;
    request.RedirectsSameHostOnly = RedirectsSameHostOnly;
    if (request.UserAgent.empty()) request.UserAgent = UserAgent;
    if (request.CaFile.empty()) request.CaFile = CaFile;
    // The net:: is required: a plain Send would find this member function again and recurse
    // without end.
    return net::Send(request);
}

HttpResponse HttpClient::Get(const std::string& url, const HttpHeaders& headers) const {
    HttpRequest r;
    r.Method = HttpMethod::Get;
    r.Url = url;
    r.Headers = headers;
    // This is the member Send, so the client's defaults and settings apply; the other verb methods
    // work the same way.
    return Send(std::move(r));
}

HttpResponse HttpClient::Delete(const std::string& url, const HttpHeaders& headers) const {
    HttpRequest r;
    r.Method = HttpMethod::Delete;
    r.Url = url;
    r.Headers = headers;
    return Send(std::move(r));
}

// An empty contentType sends the body without any Content-Type header, unless headers contains
// one, which then takes precedence.
HttpResponse HttpClient::Post(const std::string& url, std::string body, const HttpHeaders& headers,
                              const std::string& contentType) const {
    HttpRequest r;
    r.Method = HttpMethod::Post;
    r.Url = url;
    r.Headers = headers;
    r.Body = std::move(body);
    r.ContentType = contentType;
    return Send(std::move(r));
}

HttpResponse HttpClient::Put(const std::string& url, std::string body, const HttpHeaders& headers,
                             const std::string& contentType) const {
    HttpRequest r;
    r.Method = HttpMethod::Put;
    r.Url = url;
    r.Headers = headers;
    r.Body = std::move(body);
    r.ContentType = contentType;
    return Send(std::move(r));
}

HttpResponse HttpClient::PostJson(const std::string& url, const boost::json::value& body,
                                  const HttpHeaders& headers) const {
    return Post(url, boost::json::serialize(body), headers, "application/json");
}

// Does not look at the status, so a JSON error answer parses like any other. An empty body is a
// parse error and throws. The message gives only the origin and the parser's reason, not the body.
boost::json::value ParseJsonBody(const HttpResponse& response) {
    boost::json::error_code ec;
    boost::json::value v = boost::json::parse(response.Body, ec);
    if (ec)
        throw Exception("Resposta JSON inválida de " + UrlOrigin(response.EffectiveUrl) + ": " +
                        ec.message());
    return v;
}

// Meant for a single component, not a whole URL, since "/", ":" and "&" are escaped too. "a b&c"
// becomes "a%20b%26c", or "a+b%26c" in form style; a literal plus sign becomes "%2B" in both.
std::string UrlEncode(std::string_view text, bool formStyle) {
    boost::urls::encoding_opts opts;
    opts.space_as_plus = formStyle;
    return boost::urls::encode(text, boost::urls::unreserved_chars, opts);
}

namespace {

// Keeps a port only when the URL spells it out; unlike ReadUrl, it adds no default.
std::string OriginOf(const boost::urls::url_view& u) {
    std::string out;
    if (u.has_scheme()) {
        out.append(u.scheme());
        out.append("://");
    }
    // user:password@ never leaves this function.
    out.append(u.encoded_host_and_port());
    return out;
}

}  // namespace

std::string UrlOrigin(std::string_view url) {
    if (auto u = boost::urls::parse_uri(url)) return OriginOf(*u);
    // A path or query the parser refuses (raw blanks, say) does not hide the origin: the
    // scheme and authority are read on their own.
    const size_t scheme = url.find("://");
    if (scheme != std::string_view::npos) {
        // The search starts after "://" so the scheme's own slashes do not end it. For a URL with
        // a blank in its path, the cut leaves just scheme and host, which can parse. Without any
        // delimiter the whole text is tried again.
        const std::string_view head = url.substr(0, url.find_first_of("/?#", scheme + 3));
        if (auto u = boost::urls::parse_uri(head)) return OriginOf(*u);
    }
    return "endereço inválido";
}

// The exact names must match entirely, while the fragments match anywhere: "X-Auth-Token" is
// caught by "token", but "X-Hash" is not caught by "hash". The answer drives three things at once:
// masking in DescribeForLog, removal when a redirect changes host, and refusal over plain http. A
// change to either list affects all of them.
bool IsSecretHeader(std::string_view name) {
    static const char* exact[] = {"authorization", "proxy-authorization", "cookie",
                                  "set-cookie", "hash"};
    for (const char* e : exact)
        if (EqualsNoCase(name, e)) return true;
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* part : {"token", "secret", "password", "senha", "apikey", "api-key",
                             "x-api-key", "signature"})
        if (lower.find(part) != std::string::npos) return true;
    return false;
}

// The body is left out entirely, and header values are masked by name only, so a new credential
// header must be recognised by IsSecretHeader to be hidden here.
std::string DescribeForLog(const HttpRequest& request) {
    std::string out = HttpMethodName(request.Method);
    out += ' ';
    out += UrlOrigin(request.Url);
    // A URL that does not parse is logged by its origin alone. Otherwise the path is written as it
    // stands, and a query shows only as a marker that there was one.
    if (auto u = boost::urls::parse_uri(request.Url)) {
        out.append(u->encoded_path());
        if (u->has_query()) out += "?***";
    }
    for (const auto& hd : request.Headers) {
        out += " | ";
        out += hd.Name;
        out += ": ";
        out += IsSecretHeader(hd.Name) ? std::string("***") : hd.Value;
    }
    return out;
}

}  // namespace platform::net
