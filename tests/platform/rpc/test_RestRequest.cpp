// What a REST request asks for, read from its verb, target and body alone: the class,
// method and arguments it names, or the status and text of its refusal.
#include "platform/rpc/RestRequest.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

namespace {

using namespace platform::rpc;
namespace http = boost::beast::http;
namespace json = boost::json;

TEST(RestRequest, ReadsClassMethodAndArguments) {
    struct Case {
        http::verb verb;
        std::string target;
        std::string body;
        std::string className;
        std::string method;
        std::string args;  // JSON text of the argument array
    };
    const Case cases[] = {
        {http::verb::get, "/datasnap/rest/TSMX/Eco", "", "TSMX", "Eco", "[]"},
        {http::verb::get, "/datasnap/rest/TSMX/Soma/1/2", "", "TSMX", "Soma", R"(["1","2"])"},
        // Path arguments are always texts; the body's items keep their JSON types.
        {http::verb::post, "/datasnap/rest/TSMX/Soma/1", "[2, true, null]", "TSMX", "Soma", R"(["1",2,true,null])"},
        {http::verb::post, "/datasnap/rest/TSMX/Gravar", R"({"a":1})", "TSMX", "Gravar", R"([{"a":1}])"},
        {http::verb::post, "/datasnap/rest/TSMX/Gravar", "\"x\"", "TSMX", "Gravar", R"(["x"])"},
        {http::verb::post, "/datasnap/rest/TSMX/Nada", "[]", "TSMX", "Nada", "[]"},
        // Each segment is decoded on its own: an escaped slash stays in its argument.
        {http::verb::get, "/datasnap/rest/TSMX/Eco/a%2Fb/c", "", "TSMX", "Eco", R"(["a/b","c"])"},
        {http::verb::get, "/datasnap/rest/TSMX/Eco/S%C3%A3o%20Paulo", "", "TSMX", "Eco", R"(["São Paulo"])"},
        {http::verb::get, "/datasnap/rest/TSMX/Eco/a+b", "", "TSMX", "Eco", R"(["a+b"])"},
        {http::verb::get, "/datasnap/rest/T%53MX/Eco", "", "TSMX", "Eco", "[]"},
        // Raw UTF-8 and characters RFC 3986 wants escaped still reach the method.
        {http::verb::get, "/datasnap/rest/TSMX/Eco/São|1", "", "TSMX", "Eco", R"(["São|1"])"},
        // The query is not an argument; a trailing slash adds none; an empty middle one does.
        {http::verb::get, "/datasnap/rest/TSMX/Eco/a?b=1&c=%zz", "", "TSMX", "Eco", R"(["a"])"},
        {http::verb::get, "/datasnap/rest/TSMX/Eco/a/", "", "TSMX", "Eco", R"(["a"])"},
        {http::verb::get, "/datasnap/rest/TSMX/Eco/", "", "TSMX", "Eco", "[]"},
        {http::verb::get, "/datasnap/rest/TSMX/Eco//b", "", "TSMX", "Eco", R"(["","b"])"},
        {http::verb::get, "/datasnap/rest/TSMX/Eco/%00", "", "TSMX", "Eco", "[\"\\u0000\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + " " + c.body);
        RestParse r = ParseRestRequest(c.verb, c.target, c.body);
        const auto* call = std::get_if<RestCall>(&r);
        ASSERT_NE(call, nullptr) << std::get<RestRefusal>(r).message;
        EXPECT_EQ(call->className, c.className);
        EXPECT_EQ(call->methodName, c.method);
        EXPECT_EQ(json::value(call->args), json::parse(c.args));
    }
}

TEST(RestRequest, RefusesWithStatusAndPortugueseText) {
    struct Case {
        http::verb verb;
        std::string target;
        std::string body;
        int status;
        std::string message;  // the beginning of the text
    };
    const Case cases[] = {
        {http::verb::put, "/datasnap/rest/TSMX/Eco", "", 405, "Método HTTP não suportado: use GET ou POST."},
        {http::verb::delete_, "/datasnap/rest/TSMX/Eco", "", 405, "Método HTTP não suportado"},
        {http::verb::get, "/", "", 404, "Caminho não encontrado: use /datasnap/rest/<Classe>/<Método>."},
        {http::verb::get, "/datasnap/rest", "", 404, "Caminho não encontrado"},
        {http::verb::get, "/DATASNAP/REST/TSMX/Eco", "", 404, "Caminho não encontrado"},
        {http::verb::get, "http://host/datasnap/rest/TSMX/Eco", "", 404, "Caminho não encontrado"},
        {http::verb::get, "/datasnap/rest/", "", 404, "Caminho incompleto: use /datasnap/rest/<Classe>/<Método>."},
        {http::verb::get, "/datasnap/rest/TSMX", "", 404, "Caminho incompleto"},
        {http::verb::get, "/datasnap/rest/TSMX/", "", 404, "Caminho incompleto"},
        {http::verb::get, "/datasnap/rest//Eco", "", 404, "Caminho incompleto"},
        {http::verb::get, "/datasnap/rest/TSMX/Eco/%zz", "", 400, "Caminho com codificação % inválida."},
        {http::verb::get, "/datasnap/rest/TSMX/Eco/%4", "", 400, "Caminho com codificação % inválida."},
        {http::verb::get, "/datasnap/rest/TSMX/Eco/abc%", "", 400, "Caminho com codificação % inválida."},
        {http::verb::get, "/datasnap/rest/TSM%X/Eco", "", 400, "Caminho com codificação % inválida."},
        {http::verb::post, "/datasnap/rest/TSMX/Soma", "[1,", 400, "JSON malformado: "},
        {http::verb::post, "/datasnap/rest/TSMX/Soma", "[1] [2]", 400, "JSON malformado: "},
        {http::verb::post, "/datasnap/rest/TSMX/Soma", std::string(65, '[') + std::string(65, ']'), 400,
         "JSON malformado: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + " " + c.body.substr(0, 20));
        RestParse r = ParseRestRequest(c.verb, c.target, c.body);
        const auto* refusal = std::get_if<RestRefusal>(&r);
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(refusal->status, c.status);
        EXPECT_EQ(refusal->className, "EProtocolError");
        EXPECT_EQ(refusal->message.substr(0, c.message.size()), c.message) << refusal->message;
    }
    // The depth limit leaves room for what clients send.
    const std::string deep = std::string(kRestMaxJsonDepth - 1, '[') + std::string(kRestMaxJsonDepth - 1, ']');
    EXPECT_TRUE(std::holds_alternative<RestCall>(ParseRestRequest(http::verb::post, "/datasnap/rest/A/B", deep)));
}

}  // namespace
