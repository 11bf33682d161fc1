// Tests of the outgoing HTTP client against the fake server on 127.0.0.1: what goes out
// on the wire (method, headers, body), what comes back (status, reason, headers, body),
// and each way a request can fail without an answer.
#include "platform/net/HttpClient.h"

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/FakeHttpServer.h"

using namespace platform::net;
using velumar::test::FakeHttpServer;
using velumar::test::FakeRequest;
using velumar::test::FakeResponse;
using velumar::test::RefusingPort;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Sends the request and returns the kind of the HttpError it raises. An exception of another type
// passes through and fails the test. If nothing is raised, the failure is recorded here and Other
// is returned, a kind none of the callers expects.
HttpErrorKind KindOfFailure(const HttpRequest& request) {
    try {
        Send(request);
    } catch (const HttpError& e) {
        return e.Kind();
    }
    ADD_FAILURE() << "no HttpError for " << request.Url;
    return HttpErrorKind::Other;
}

}  // namespace

TEST(HttpClient, GetReturnsStatusReasonHeadersAndBody) {
    FakeHttpServer server;
    FakeResponse answer = FakeResponse::Json(R"({"ok":true})");
    answer.Headers.push_back({"X-Trace", "abc"});
    // The route is registered without the query, and the request below still reaches it with
    // "?name=logo"; the query is checked separately.
    server.On("GET", "/v1/parameter", answer);

    HttpRequest request;
    request.Url = server.Url("/v1/parameter?name=logo");
    request.Headers = {{"hash", "segredo"}, {"Accept", "*/*"}};
    HttpResponse response = Send(request);

    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.StatusText, "OK");
    EXPECT_EQ(response.Body, R"({"ok":true})");
    // Header names are looked up without regard to case: the server sent "X-Trace".
    EXPECT_EQ(response.Header("x-trace"), "abc");
    EXPECT_EQ(response.ContentType(), "application/json");

    // From here on the checks are on what the server received. A GET without a body must not carry
    // a Content-Type, and the client adds no User-Agent of its own.
    FakeRequest got = server.LastRequest();
    EXPECT_EQ(got.Method, "GET");
    EXPECT_EQ(got.Path, "/v1/parameter");
    EXPECT_EQ(got.QueryParam("name"), "logo");
    EXPECT_EQ(got.Header("hash"), "segredo");
    EXPECT_TRUE(got.Body.empty());
    EXPECT_FALSE(got.HasHeader("Content-Type"));
    EXPECT_FALSE(got.HasHeader("User-Agent"));
}

TEST(HttpClient, EachMethodSendsItsVerbAndBody) {
    // DELETE is listed twice because its body is optional. bodyExpected tells whether the
    // Content-Type should go out with the request.
    struct Case {
        HttpMethod method;
        std::string verb;
        std::string body;
        bool bodyExpected;
    };
    const Case cases[] = {
        {HttpMethod::Post, "POST", R"({"a":1})", true},
        {HttpMethod::Put, "PUT", R"({"b":2})", true},
        {HttpMethod::Patch, "PATCH", R"({"c":3})", true},
        {HttpMethod::Delete, "DELETE", "", false},
        {HttpMethod::Delete, "DELETE", R"({"d":4})", true},
        {HttpMethod::Get, "GET", "", false},
    };
    FakeHttpServer server;
    // The answer repeats the verb and body the server saw, so the response alone shows that both
    // arrived.
    server.OnAnyOther([](const FakeRequest& r) { return FakeResponse::Text(r.Method + ":" + r.Body); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb + " " + c.body);
        HttpRequest request;
        request.Method = c.method;
        request.Url = server.Url("/recurso");
        request.Body = c.body;
        // Set for the cases without a body as well, so the check below shows that the client
        // leaves the header out when there is nothing to describe.
        request.ContentType = "application/json";
        HttpResponse response = Send(request);
        EXPECT_EQ(response.Body, c.verb + ":" + c.body);
        FakeRequest got = server.LastRequest();
        EXPECT_EQ(got.Method, c.verb);
        EXPECT_EQ(got.Body, c.body);
        // Header gives an empty string for a header that did not arrive, which is what the cases
        // without a body expect.
        EXPECT_EQ(got.Header("Content-Type"), c.bodyExpected ? "application/json" : "");
        // libcurl's 100-continue handshake would stall servers that do not expect it.
        EXPECT_FALSE(got.HasHeader("Expect"));
    }
}

// libcurl labels a POST as form data unless told otherwise, which would be wrong for a request
// that names no type. The explicit length of zero tells the server not to wait for a body.
TEST(HttpClient, PostWithEmptyBodySendsZeroLengthAndNoFormType) {
    FakeHttpServer server;
    server.On("POST", "/vazio", FakeResponse::Text("ok"));
    HttpRequest request;
    request.Method = HttpMethod::Post;
    request.Url = server.Url("/vazio");
    Send(request);
    FakeRequest got = server.LastRequest();
    EXPECT_EQ(got.Method, "POST");
    EXPECT_EQ(got.Body, "");
    EXPECT_EQ(got.Header("Content-Length"), "0");
    EXPECT_FALSE(got.HasHeader("Content-Type"));
}

TEST(HttpClient, ErrorStatusesAreAnswersNotErrors) {
    FakeHttpServer server;
    // A server error comes back as a normal response, with its JSON body still readable; only Ok
    // tells it apart from a success.
    server.On("GET", "/falha", FakeResponse::Json(R"({"erro":"interno"})", 500));
    HttpResponse r500 = HttpClient{}.Get(server.Url("/falha"));
    EXPECT_EQ(r500.StatusCode, 500);
    EXPECT_EQ(r500.StatusText, "Internal Server Error");
    EXPECT_EQ(r500.Body, R"({"erro":"interno"})");
    EXPECT_FALSE(r500.Ok());

    // This path has no route, and the fake server answers it with 404.
    HttpResponse r404 = HttpClient{}.Get(server.Url("/nao-existe"));
    EXPECT_EQ(r404.StatusCode, 404);
}

// The kind depends on how far the request got: no connection at all is Connect, a connection that
// stays silent is Timeout, and one closed before an answer is Protocol.
TEST(HttpClient, FailuresWithoutAnAnswerRaiseByKind) {
    FakeHttpServer server;
    server.On("GET", "/pendurado", FakeResponse::Hanging());
    server.On("GET", "/derrubado", FakeResponse::Dropped());
    RefusingPort refusing;

    HttpRequest refused;
    refused.Url = refusing.Url("/x");
    EXPECT_EQ(KindOfFailure(refused), HttpErrorKind::Connect);

    HttpRequest slow;
    slow.Url = server.Url("/pendurado");
    // A short limit keeps the test quick, because the hanging route never answers and the full
    // time is always spent.
    slow.TimeoutMs = 300;
    EXPECT_EQ(KindOfFailure(slow), HttpErrorKind::Timeout);

    HttpRequest dropped;
    dropped.Url = server.Url("/derrubado");
    EXPECT_EQ(KindOfFailure(dropped), HttpErrorKind::Protocol);
}

TEST(HttpClient, AnswerLongerThanTheLimitIsRefused) {
    FakeHttpServer server;
    server.On("GET", "/grande", FakeResponse::Text(std::string(5000, 'x')));
    HttpRequest request;
    request.Url = server.Url("/grande");
    // The limit is inclusive: 5000 bytes pass with a limit of 5000, and the same answer is refused
    // with 4999.
    request.MaxResponseBytes = 5000;
    EXPECT_EQ(Send(request).Body.size(), 5000u);
    request.MaxResponseBytes = 4999;
    try {
        Send(request);
        FAIL() << "no error";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.Kind(), HttpErrorKind::Protocol);
        // The message states the limit in force, so that the reader can tell a limit from a broken
        // connection.
        EXPECT_THAT(e.Message(), HasSubstr("limite de 4999 bytes"));
    }
}

TEST(HttpClient, ErrorMessageNamesTheHostButNotPathQueryOrCredentials) {
    RefusingPort refusing;
    HttpRequest request;
    request.Url = refusing.Url("/x") + "?token=abc123";
    request.Url.insert(7, "usuario:senha123@");
    try {
        Send(request);
        FAIL() << "no error";
    } catch (const HttpError& e) {
        // The origin, meaning scheme, host and port, is the part of the address that may appear in
        // the message; the token and the password must not.
        EXPECT_THAT(e.Message(), HasSubstr("Não foi possível conectar a http://127.0.0.1:"));
        EXPECT_THAT(e.Message(), Not(HasSubstr("abc123")));
        EXPECT_THAT(e.Message(), Not(HasSubstr("senha123")));
        EXPECT_EQ(e.ClassName(), "EHttpError");
    }
}

TEST(HttpClient, RedirectsAreFollowedUnlessSwitchedOff) {
    FakeHttpServer server;
    server.On("GET", "/antigo", FakeResponse::Redirect("/novo"));
    server.On("GET", "/novo", FakeResponse::Text("destino"));

    // Following is the default: a plain client ends at the second address, and EffectiveUrl tells
    // which one finally answered.
    HttpResponse followed = HttpClient{}.Get(server.Url("/antigo"));
    EXPECT_EQ(followed.StatusCode, 200);
    EXPECT_EQ(followed.Body, "destino");
    EXPECT_EQ(followed.EffectiveUrl, server.Url("/novo"));
    // Headers are those of the final answer, not of the redirect.
    EXPECT_EQ(followed.Header("Location"), "");

    HttpClient client;
    client.FollowRedirects = false;
    // With following switched off the redirect is an ordinary answer, and the caller finds the
    // target in its Location header.
    HttpResponse kept = client.Get(server.Url("/antigo"));
    EXPECT_EQ(kept.StatusCode, 302);
    EXPECT_EQ(kept.Header("Location"), "/novo");
}

TEST(HttpClient, CredentialsNeverFollowARedirectToAnotherHost) {
    // Two hosts: the first answers every request with a redirect, to a path of its own or
    // to the second.
    struct Caso {
        const char* nome;
        bool outroHost;
        bool soMesmoHost;
        bool segue;          // the redirect is followed
        bool credenciais;    // and the credential headers go with it
    };
    const Caso casos[] = {
        {"mesmo host", false, false, true, true},
        {"mesmo host, só no mesmo host", false, true, true, true},
        {"outro host", true, false, true, false},
        {"outro host, só no mesmo host", true, true, false, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Both servers run on this machine and differ only in their port, so the port alone makes
        // them different hosts here. New servers for each case start the request counts at zero.
        FakeHttpServer primeiro, segundo;
        primeiro.On("GET", "/destino", FakeResponse::Text("do primeiro"));
        segundo.On("GET", "/destino", FakeResponse::Text("do segundo"));
        // The redirect within the first server uses a relative path, the one to the second a full
        // address. Both serve /destino with different texts, so the body shows who answered.
        primeiro.On("GET", "/origem",
                    FakeResponse::Redirect(c.outroHost ? segundo.Url("/destino") : "/destino", 307));
        HttpClient client;
        client.RedirectsSameHostOnly = c.soMesmoHost;
        // hash and Authorization are treated as credentials. X-Canal is not, so it must arrive
        // wherever the redirect is followed.
        const HttpHeaders headers{{"hash", "token-do-gateway"}, {"Authorization", "Bearer abc"}, {"X-Canal", "pdv"}};
        FakeHttpServer& destino = c.outroHost ? segundo : primeiro;
        // A refused redirect raises an error; the 307 is not handed back as an answer, unlike when
        // FollowRedirects is off.
        if (!c.segue) {
            try {
                client.Get(primeiro.Url("/origem"), headers);
                ADD_FAILURE() << "o redirecionamento foi seguido";
            } catch (const HttpError& e) {
                EXPECT_EQ(e.Kind(), HttpErrorKind::Protocol);
                EXPECT_THAT(e.Message(), HasSubstr("redirecionamento para " + segundo.BaseUrl() + " recusado"));
                EXPECT_THAT(e.Message(), Not(HasSubstr("token-do-gateway")));
            }
            // A count of zero proves the refusal comes before the other host is contacted, not
            // after.
            EXPECT_EQ(segundo.RequestCount(), 0u) << "nada chega ao outro host";
            continue;
        }
        HttpResponse r = client.Get(primeiro.Url("/origem"), headers);
        EXPECT_EQ(r.StatusCode, 200);
        EXPECT_EQ(r.Body, c.outroHost ? "do segundo" : "do primeiro");
        // In the cases on one host this server received two requests; the last is the one made
        // after the redirect.
        const FakeRequest chegou = destino.LastRequest();
        EXPECT_EQ(chegou.Path, "/destino");
        EXPECT_EQ(chegou.Header("X-Canal"), "pdv");
        EXPECT_EQ(chegou.HasHeader("hash"), c.credenciais);
        EXPECT_EQ(chegou.HasHeader("Authorization"), c.credenciais);
    }
}

TEST(HttpClient, RedirectsAreJudgedOnSchemeHostAndPort) {
    struct Caso {
        const char* de;
        const char* para;
        bool soMesmoHost;
        RedirectVerdict esperado;
    };
    using V = RedirectVerdict;
    const Caso casos[] = {
        {"https://gw.exemplo/v1", "https://gw.exemplo/v2?x=1", false, V::Follow},
        {"https://gw.exemplo/v1", "https://GW.Exemplo:443/v2", true, V::Follow},
        {"https://gw.exemplo/v1", "http://gw.exemplo/v2", false, V::Refuse},
        {"https://gw.exemplo/v1", "http://gw.exemplo:443/v2", true, V::Refuse},
        {"https://gw.exemplo/v1", "https://outro.exemplo/v1", false, V::FollowWithoutCredentials},
        {"https://gw.exemplo/v1", "https://outro.exemplo/v1", true, V::Refuse},
        {"https://gw.exemplo/v1", "https://gw.exemplo:8443/v1", true, V::Refuse},
        {"https://gw.exemplo/v1", "https://gw.exemplo.atacante.net/v1", true, V::Refuse},
        {"https://gw.exemplo/v1", "https://gw.exemplo@atacante.net/v1", true, V::Refuse},
        {"http://gw.exemplo/v1", "https://gw.exemplo/v1", false, V::FollowWithoutCredentials},
        {"http://127.0.0.1:8080/a", "http://localhost:8080/a", true, V::Refuse},
        {"https://gw.exemplo/v1", "file:///etc/passwd", false, V::Refuse},
        {"https://gw.exemplo/v1", "ftp://gw.exemplo/x", false, V::Refuse},
        {"https://gw.exemplo/v1", "não é endereço", false, V::Refuse},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(JudgeRedirect(c.de, c.para, c.soMesmoHost), c.esperado) << c.de << " -> " << c.para;
}

TEST(HttpClient, RequestsThatCannotBeMadeAreRefusedBeforeSending) {
    FakeHttpServer server;
    // An empty address and three schemes other than http and https. libcurl itself can handle
    // several such schemes, so the client has to limit them.
    const std::string bad[] = {"", "file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://x"};
    for (const auto& url : bad) {
        HttpRequest request;
        request.Url = url;
        EXPECT_THROW(Send(request), platform::Exception) << url;
    }
    HttpRequest injected;
    injected.Url = server.Url("/x");
    // Sent as it stands, the line break would end this header and make the rest a second header of
    // its own.
    injected.Headers = {{"X-Valor", "a\r\nX-Injetado: 1"}};
    EXPECT_THROW(Send(injected), platform::Exception);
    // Nothing may have arrived, from the request with the broken header or from the ones before
    // it.
    EXPECT_EQ(server.RequestCount(), 0u);
}

// A credential goes over https, or over http to the server's own machine only: whatever
// address a setting names, a request with a credential header, or kept to its first host
// (a credential in its query or body), is refused before anything is sent to another
// host over plain http. "enviado" means the request went out (an answer, or a failure of
// the connection itself).
TEST(HttpClient, CredentialsGoOverPlainHttpOnlyToTheLoopback) {
    FakeHttpServer server;
    server.On("GET", "/x", FakeResponse::Text("ok"));
    // The cases that spell the loopback differently need the fake server's port, since only
    // server.Url supplies it by itself.
    const std::string porta = std::to_string(server.Port());
    const HttpHeaders semCredencial{{"X-Canal", "pdv"}};
    const HttpHeaders autorizacao{{"Authorization", "BRVN vrk:segredo"}};
    const HttpHeaders chave{{"x-api-key", "segredo"}};
    struct Caso {
        std::string url;
        HttpHeaders cabecalhos;
        bool soMesmoHost;
        const char* esperado;  // "enviado", or the origin named by the refusal
    } casos[] = {
        {"http://192.0.2.1/x", semCredencial, false, "enviado"},
        {"http://192.0.2.1/x", autorizacao, false, "http://192.0.2.1"},
        {"http://192.0.2.1/x", chave, false, "http://192.0.2.1"},
        {"http://192.0.2.1/x", semCredencial, true, "http://192.0.2.1"},
        {"HTTP://Servico.Exemplo:8080/v1?token=segredo", semCredencial, true, "HTTP://Servico.Exemplo:8080"},
        {"https://192.0.2.1/x", autorizacao, true, "enviado"},
        {"http://localhost:" + porta + "/x", chave, true, "enviado"},
        {server.Url("/x"), autorizacao, true, "enviado"},
        {"http://127.0.0.2:" + porta + "/x", autorizacao, false, "enviado"},
        {"http://[::1]:" + porta + "/x", autorizacao, true, "enviado"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.url);
        HttpRequest request;
        request.Url = c.url;
        request.Headers = c.cabecalhos;
        // This flag alone makes the request count as carrying a credential. The same address and
        // headers pass with false and are refused with true.
        request.RedirectsSameHostOnly = c.soMesmoHost;
        // Keeps the attempts at unreachable addresses to about 300 ms each.
        request.ConnectTimeoutMs = request.TimeoutMs = 300;
        // An answer and an HttpError both leave this value as it is. Only a refusal by the client
        // replaces it, with the text of the message.
        std::string resultado = "enviado";
        try {
            Send(request);
        } catch (const HttpError&) {
        } catch (const platform::Exception& e) {
            resultado = e.Message();
        }
        if (std::string(c.esperado) == "enviado") {
            EXPECT_EQ(resultado, "enviado");
            continue;
        }
        // The full text is compared. The origin appears as the caller wrote it, capitals included,
        // and without the query, so "?token=segredo" is not repeated.
        EXPECT_EQ(resultado, "Credencial não enviada a " + std::string(c.esperado) +
                                 ": um serviço que recebe credencial deve ser chamado por https (http só no próprio "
                                 "servidor, 127.0.0.1 ou localhost).");
    }
    // What went to the loopback went whole, credential included.
    EXPECT_GE(server.RequestCount(), 1u);
    // The case with x-api-key runs before those with Authorization, so whichever request arrived
    // last must carry this header.
    EXPECT_EQ(server.LastRequest().Header("Authorization"), "BRVN vrk:segredo");

    // A client's own credential headers count as the request's.
    HttpClient client;
    // The header is set on the client and not on the call, so the check has to run after the two
    // sets are merged.
    client.DefaultHeaders = autorizacao;
    client.TimeoutMs = client.ConnectTimeoutMs = 300;
    // The inner handler turns an HttpError into a failure, since it would mean the client had
    // tried to connect. Only the refusal itself reaches EXPECT_THROW.
    EXPECT_THROW(
        {
            try {
                client.Get("http://192.0.2.1/x");
            } catch (const HttpError&) {
                ADD_FAILURE() << "sent";
            }
        },
        platform::Exception);
}

TEST(HttpClient, DefaultHeadersYieldToTheRequestsOwn) {
    FakeHttpServer server;
    server.On("POST", "/x", FakeResponse::Text("ok"));
    HttpClient client;
    // Accept is not repeated in the call and goes out as set here. Authorization is given in both
    // places, and the value from the call wins.
    client.DefaultHeaders = {{"Accept", "*/*"}, {"Authorization", "BRVN padrao"}};
    client.Post(server.Url("/x"), "{}", {{"Authorization", "BRVN proprio"}});
    FakeRequest got = server.LastRequest();
    EXPECT_EQ(got.Header("Accept"), "*/*");
    EXPECT_EQ(got.Header("Authorization"), "BRVN proprio");
    // Neither the client nor the call names a type, so application/json is what Post uses by
    // itself.
    EXPECT_EQ(got.Header("Content-Type"), "application/json");
    EXPECT_EQ(got.Body, "{}");
}

TEST(HttpClient, ManyThreadsAtOnce) {
    FakeHttpServer server;
    server.OnAnyOther([](const FakeRequest& r) { return FakeResponse::Text(r.Path); });
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes to its own element without a lock and the
    // vector never moves. The results are read only after every thread is joined.
    std::vector<std::string> bodies(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            bodies[i] = HttpClient{}.Get(server.Url("/t" + std::to_string(i))).Body;
        });
    for (auto& t : threads) t.join();
    // Each thread asked for a different path, so an answer delivered to the wrong thread would
    // show up here.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(bodies[i], "/t" + std::to_string(i));
    EXPECT_EQ(server.RequestCount(), 8u);
}

// Letters, digits and "-._~" stay as they are; other bytes become a percent sign and two capital
// hex digits. Encoding goes byte by byte over UTF-8, so "ç" gives %C3%A7. Form mode differs in the
// space, which becomes a plus sign instead of %20.
TEST(HttpClientText, UrlEncode) {
    struct Case {
        std::string in;
        bool form;
        std::string out;
    };
    const Case cases[] = {
        {"abc-._~XYZ019", false, "abc-._~XYZ019"},
        {"a b=c&d", false, "a%20b%3Dc%26d"},
        {"a b", true, "a+b"},
        {"ção", false, "%C3%A7%C3%A3o"},
        {"/?#", false, "%2F%3F%23"},
        {"", false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlEncode(c.in, c.form), c.out) << c.in;
}

TEST(HttpClientText, UrlOriginDropsPathQueryAndCredentials) {
    EXPECT_EQ(UrlOrigin("https://api.exemplo.com.br:8443/v4/cpf?x=1"), "https://api.exemplo.com.br:8443");
    EXPECT_EQ(UrlOrigin("http://u:p@host/x"), "http://host");
    // The query can follow the host without a slash, and it must still be cut off.
    EXPECT_EQ(UrlOrigin("https://host?token=1"), "https://host");
    EXPECT_EQ(UrlOrigin("https://host"), "https://host");
    // A path the parser refuses does not hide the origin, nor show the credentials.
    EXPECT_EQ(UrlOrigin("https://u:p@host:81/a b|c"), "https://host:81");
    // Text without a recognisable origin gives a fixed phrase and is not echoed, so nothing it
    // contains reaches a log or message.
    EXPECT_EQ(UrlOrigin("não é endereço"), "endereço inválido");
}

// The path is kept, while the whole query becomes ***, parameter names included, and the user and
// password vanish from the address. Credential headers keep their name and lose their value;
// Content-Type is shown in full. Headers appear in the order they were given.
TEST(HttpClientText, DescribeForLogHidesSecrets) {
    HttpRequest request;
    request.Method = HttpMethod::Post;
    request.Url = "https://u:p@api.exemplo.com/bpe.v2/emitir?token=xyz";
    request.Headers = {{"Authorization", "BRVN chave"},
                       {"Content-Type", "application/json"},
                       {"X-Access-Token", "t0k3n"},
                       {"hash", "h4sh"}};
    std::string line = DescribeForLog(request);
    EXPECT_EQ(line,
              "POST https://api.exemplo.com/bpe.v2/emitir?*** | Authorization: *** | "
              "Content-Type: application/json | X-Access-Token: *** | hash: ***");
}

TEST(HttpClient, JsonBodiesBothWays) {
    FakeHttpServer server;
    // The route sends back the body it received, so the comparison below covers both writing and
    // parsing.
    server.On("POST", "/eco", [](const FakeRequest& r) { return FakeResponse::Json(r.Body, 201); });
    server.On("GET", "/quebrado", FakeResponse::Json("{nao e json"));
    boost::json::object doc;
    doc["nome"] = "José";
    // 12.5 has an exact binary form, so comparing it for equality after the round trip is sound.
    doc["valor"] = 12.5;
    doc["itens"] = boost::json::array{1, 2};
    HttpResponse response = HttpClient{}.PostJson(server.Url("/eco"), doc);
    EXPECT_EQ(server.LastRequest().Header("Content-Type"), "application/json");
    EXPECT_EQ(response.StatusCode, 201);
    EXPECT_EQ(ParseJsonBody(response), boost::json::value(doc));
    // This answer arrives as a normal response; the exception is expected from parsing its body.
    EXPECT_THROW(ParseJsonBody(HttpClient{}.Get(server.Url("/quebrado"))), platform::Exception);
}
