// RestRequest: what a REST request asks for, read from its verb, target and body alone
// (no socket, no session, no server state), so that every answer to a malformed request
// is decided in one place and tried with a table of requests.
//   GET or POST /datasnap/rest/<Class>/<Method>/<arg>/<arg>...[?query]
// The path's segments are percent-decoded one by one (an escaped "/" stays inside its
// argument); the query is ignored; a trailing slash adds no argument. A body, when
// present, is JSON: the items of an array follow the path's arguments, any other value is
// one more argument.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include <boost/beast/http/verb.hpp>
#include <boost/json/array.hpp>

namespace platform::rpc {

inline constexpr std::string_view kRestPrefix = "/datasnap/rest/";
inline constexpr int kRestMaxJsonDepth = 64;

struct RestCall {
    std::string className;
    std::string methodName;
    boost::json::array args;  // path arguments as texts, then the body's items
};

// Why a request cannot be served: HTTP status, error class and the text the caller reads.
struct RestRefusal {
    int status = 400;
    std::string className;
    std::string message;
};

using RestParse = std::variant<RestCall, RestRefusal>;

// GET and POST are served; anything else is refused with 405 before credentials are read.
bool RestVerbAccepted(boost::beast::http::verb verb);

RestParse ParseRestRequest(boost::beast::http::verb verb, std::string_view target, std::string_view body);

}  // namespace platform::rpc
