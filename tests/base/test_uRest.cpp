// Tests of the REST helper against the fake server: how each kind of parameter reaches
// the wire, the fixed Accept headers, JSON and form bodies, error statuses returned as
// answers, and the "Request Error " text of a request that gets no answer.
#include "base/uRest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/FakeHttpServer.h"

using platform::net::HttpMethod;
using velumar::test::FakeHttpServer;
using velumar::test::FakeRequest;
using velumar::test::FakeResponse;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(uRest, AddParamRequestAppendsInOrder) {
    TArrayParamRequest params;
    AddParamRequest(params, "a", "1", rpGETorPOST, true);
    AddParamRequest(params, "Authorization", "BRVN x", rpHTTPHEADER, false);
    // Stops the test here if the size is wrong, since both elements are indexed below.
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0].nome, "a");
    EXPECT_EQ(params[1].nome, "Authorization");
    EXPECT_EQ(params[1].valor, "BRVN x");
    EXPECT_EQ(params[1].tipo, rpHTTPHEADER);
    EXPECT_FALSE(params[1].encode);
    // Callers pass the method by number: 0 is POST.
    EXPECT_EQ(TRESTRequestMethod(0), HttpMethod::Post);
    EXPECT_EQ(TRESTRequestMethod(2), HttpMethod::Get);
}

TEST(uRest, GetCarriesSegmentsQueryAndHeaders) {
    FakeHttpServer server;
    // The route is the filled-in path, so an address still holding {cpf} would not match it.
    server.On("GET", "/v4/pessoa/123.456", FakeResponse::Json(R"({"situation":"REGULAR"})"));

    TArrayParamRequest params;
    // The name picks the placeholder {cpf} in the address. Digits and the dot need no escaping, so
    // 123.456 is unchanged even with encoding on.
    AddParamRequest(params, "cpf", "123.456", rpURLSEGMENT, true);
    // Left unencoded, the & would end this value and start another parameter. Encoded, a b&c
    // becomes a%20b%26c.
    AddParamRequest(params, "tipo", "a b&c", rpGETorPOST, true);
    // With encoding off the value keeps its = and its space, as a credential must. The next header
    // has encoding on and shows the difference: a b=c arrives as a%20b%3Dc.
    AddParamRequest(params, "Authorization", "Bearer abc=def ghi", rpHTTPHEADER, false);
    AddParamRequest(params, "X-Codificado", "a b=c", rpHTTPHEADER, true);
    // A parameter of this kind goes nowhere in a GET: the query checked below holds tipo alone,
    // and the body is empty.
    AddParamRequest(params, "ignorado", "x", rpREQUESTBODY, true);
    platform::net::HttpResponse response =
        ExecuteRequest(HttpMethod::Get, server.Url("/v4/pessoa/{cpf}"), params, "");

    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.StatusText, "OK");
    EXPECT_EQ(response.Body, R"({"situation":"REGULAR"})");

    FakeRequest got = server.LastRequest();
    EXPECT_EQ(got.Method, "GET");
    EXPECT_EQ(got.Path, "/v4/pessoa/123.456");
    EXPECT_EQ(got.Query, "tipo=a%20b%26c");
    EXPECT_EQ(got.Header("Accept"), "*/*");
    EXPECT_EQ(got.Header("Accept-Charset"), "UTF-8, *;q=0.8");
    EXPECT_EQ(got.Header("Authorization"), "Bearer abc=def ghi");
    EXPECT_EQ(got.Header("X-Codificado"), "a%20b%3Dc");
    EXPECT_FALSE(got.HasHeader("User-Agent"));
    EXPECT_EQ(got.Body, "");
}

TEST(uRest, QueryJoinsTheBaseAddressesOwnBeforeItsFragment) {
    FakeHttpServer server;
    server.On("GET", "/v1/parameter", FakeResponse::Text("ok"));
    TArrayParamRequest params;
    AddParamRequest(params, "name", "logo/ação", rpGETorPOST, true);
    // The parameter has to go in after fixo=1 with an &, and before #parte. A fragment is not sent
    // to the server, so anything appended behind it would be lost. In the value, the slash becomes
    // %2F and each accented letter its two UTF-8 bytes, such as %C3%A7 for ç.
    ExecuteRequest(HttpMethod::Get, server.Url("/v1/parameter?fixo=1#parte"), params, "");
    EXPECT_EQ(server.LastRequest().Query, "fixo=1&name=logo%2Fa%C3%A7%C3%A3o");
}

TEST(uRest, PostWithJsonBody) {
    FakeHttpServer server;
    // Answers 201 so that the test also shows the status being passed on as it is, not reduced to
    // 200.
    server.On("POST", "/token", [](const FakeRequest& r) {
        return FakeResponse::Json(R"({"access_token":"t"})", 201);
    });
    TArrayParamRequest params;
    AddParamRequest(params, "canal", "pdv", rpGETorPOST, true);
    const std::string body = R"({"usuario":"web","senha":"x"})";
    platform::net::HttpResponse response =
        ExecuteRequest(HttpMethod::Post, server.Url("/token"), params, body);
    EXPECT_EQ(response.StatusCode, 201);
    EXPECT_EQ(response.Body, R"({"access_token":"t"})");
    FakeRequest got = server.LastRequest();
    EXPECT_EQ(got.Method, "POST");
    // The body arrives byte for byte, with no reformatting of the JSON.
    EXPECT_EQ(got.Body, body);
    EXPECT_EQ(got.Header("Content-Type"), "application/json");
    // With a body of its own, the plain parameters go in the address.
    EXPECT_EQ(got.Query, "canal=pdv");
}

TEST(uRest, PostWithoutBodySendsFormFieldsOrNothing) {
    FakeHttpServer server;
    server.On("POST", "/x", FakeResponse::Text("ok"));

    // Neither parameters nor body: the POST still states a length of 0, but no Content-Type, as
    // there is no content to describe.
    ExecuteRequest(HttpMethod::Post, server.Url("/x"), {}, "");
    FakeRequest empty = server.LastRequest();
    EXPECT_EQ(empty.Body, "");
    EXPECT_EQ(empty.Header("Content-Length"), "0");
    EXPECT_FALSE(empty.HasHeader("Content-Type"));

    TArrayParamRequest params;
    AddParamRequest(params, "nome", "José Silva", rpGETorPOST, true);
    AddParamRequest(params, "id", "7", rpGETorPOST, true);
    ExecuteRequest(HttpMethod::Post, server.Url("/x"), params, "");
    FakeRequest form = server.LastRequest();
    EXPECT_EQ(form.Header("Content-Type"), "application/x-www-form-urlencoded");
    // Form encoding writes the space as +, unlike the %20 of the query in a GET. The é is sent as
    // its UTF-8 bytes, %C3%A9.
    EXPECT_EQ(form.Body, "nome=Jos%C3%A9+Silva&id=7");
    // The fields travel in the body alone and are not repeated in the address.
    EXPECT_EQ(form.Query, "");
}

TEST(uRest, EachMethodReachesTheServer) {
    FakeHttpServer server;
    // The server sends back the method it received as the answer's body, so comparing that body
    // with the verb checks what went over the wire.
    server.OnAnyOther([](const FakeRequest& r) { return FakeResponse::Text(r.Method); });
    const std::pair<HttpMethod, const char*> cases[] = {
        {HttpMethod::Post, "POST"}, {HttpMethod::Put, "PUT"}, {HttpMethod::Get, "GET"},
        {HttpMethod::Delete, "DELETE"}, {HttpMethod::Patch, "PATCH"}};
    // A body is passed with every method, GET and DELETE included, and must not change the verb.
    for (const auto& [method, verb] : cases)
        EXPECT_EQ(ExecuteRequest(method, server.Url("/r"), {}, "{}").Body, verb);
}

// A status of 404 or 500 raises nothing, so callers have to look at StatusCode themselves. The
// server's own error text stays available in Body.
TEST(uRest, ErrorStatusesComeBackAsAnswers) {
    FakeHttpServer server;
    server.On("GET", "/500", FakeResponse::Json(R"({"message":"falhou"})", 500));
    server.On("GET", "/404", FakeResponse::Json(R"({"message":"CPF não encontrado"})", 404));
    platform::net::HttpResponse r500 = ExecuteRequest(HttpMethod::Get, server.Url("/500"), {}, "");
    EXPECT_EQ(r500.StatusCode, 500);
    EXPECT_EQ(r500.Body, R"({"message":"falhou"})");
    platform::net::HttpResponse r404 = ExecuteRequest(HttpMethod::Get, server.Url("/404"), {}, "");
    EXPECT_EQ(r404.StatusCode, 404);
    EXPECT_EQ(r404.StatusText, "Not Found");
}

TEST(uRest, RedirectsAreFollowed) {
    FakeHttpServer server;
    server.On("GET", "/velho", FakeResponse::Redirect("/novo", 301));
    server.On("GET", "/novo", FakeResponse::Text("aqui"));
    // The caller sees just the final answer; the 301 in between does not come back.
    EXPECT_EQ(ExecuteRequest(HttpMethod::Get, server.Url("/velho"), {}, "").Body, "aqui");
}

TEST(uRest, NoAnswerRaisesRequestError) {
    velumar::test::RefusingPort refusing;
    const std::string url = refusing.Url("/x");
    FakeHttpServer server;
    server.On("GET", "/caiu", FakeResponse::Dropped());
    // Three different ways to get no answer: a refused connection, a connection dropped after the
    // request, and a scheme that is not HTTP.
    const std::string urls[] = {url, server.Url("/caiu"), "ftp://127.0.0.1/x"};
    for (const auto& u : urls) {
        try {
            ExecuteRequest(HttpMethod::Get, u, {}, "");
            // Without this line a request that raised nothing would pass unnoticed. It does not
            // end the test, so the remaining addresses are still tried.
            ADD_FAILURE() << "no error for " << u;
        } catch (const platform::Exception& e) {
            EXPECT_THAT(e.Message(), StartsWith("Request Error ")) << u;
            // The class name has to be exactly this one; an error of a more specific class would
            // fail even with the right text.
            EXPECT_EQ(e.ClassName(), "Exception");
        }
    }
}
