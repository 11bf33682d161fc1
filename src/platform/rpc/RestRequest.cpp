// RestRequest: see RestRequest.h.
#include "platform/rpc/RestRequest.h"

#include <vector>

#include <boost/json/parse.hpp>
#include <boost/url/pct_string_view.hpp>

namespace platform::rpc {

namespace http = boost::beast::http;
namespace json = boost::json;

namespace {

// Fixes the error class for all refusals made here, so the call sites choose only the status and
// the text.
RestRefusal Refuse(int status, std::string message) {
    return RestRefusal{status, "EProtocolError", std::move(message)};
}

}  // namespace

bool RestVerbAccepted(http::verb verb) { return verb == http::verb::get || verb == http::verb::post; }

RestParse ParseRestRequest(http::verb verb, std::string_view target, std::string_view body) {
    if (!RestVerbAccepted(verb)) return Refuse(405, "Método HTTP não suportado: use GET ou POST.");

    // Without a '?', find gives npos and substr keeps the whole target.
    std::string_view path = target.substr(0, target.find('?'));
    if (path.substr(0, kRestPrefix.size()) != kRestPrefix)
        return Refuse(404, "Caminho não encontrado: use /datasnap/rest/<Classe>/<Método>.");
    path.remove_prefix(kRestPrefix.size());

    // Each segment is checked and decoded on its own, so an escaped "/" stays inside its
    // argument. Only the escapes are checked, not RFC 3986's character set: web callers
    // send raw UTF-8 and characters such as '|' in arguments, and always could.
    std::vector<std::string> segments;
    // "A/B/x/" gives A, B and x: removing the last slash leaves the path empty, which ends the
    // loop before an empty segment is added.
    while (!path.empty()) {
        const size_t slash = path.find('/');
        auto segment = boost::urls::make_pct_string_view(path.substr(0, slash));
        if (!segment) return Refuse(400, "Caminho com codificação % inválida.");
        segments.push_back(segment->decode());
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    // Drops one empty last segment, so "A/B//" has no argument, while "A/B///" keeps one empty
    // text. The size check leaves the class and method slots for the test below.
    if (!segments.empty() && segments.back().empty() && segments.size() > 2) segments.pop_back();
    if (segments.size() < 2 || segments[0].empty() || segments[1].empty())
        return Refuse(404, "Caminho incompleto: use /datasnap/rest/<Classe>/<Método>.");

    RestCall call;
    call.className = std::move(segments[0]);
    call.methodName = std::move(segments[1]);
    // Path arguments stay texts whatever they look like: "5" arrives as the string "5", not as a
    // number.
    for (size_t i = 2; i < segments.size(); ++i) call.args.emplace_back(json::string(segments[i]));
    if (!body.empty()) {
        boost::system::error_code ec;
        json::parse_options po;
        po.max_depth = kRestMaxJsonDepth;
        json::value parsed = json::parse(body, ec, {}, po);
        if (ec) return Refuse(400, "JSON malformado: " + ec.message());
        // Path argument x with body [1,2] gives "x", 1, 2. To pass an array as a single argument
        // the caller wraps it, as in [[1,2]]; [] adds nothing, and null adds one null argument.
        if (parsed.is_array())
            for (auto& v : parsed.get_array()) call.args.push_back(std::move(v));
        else
            call.args.push_back(std::move(parsed));
    }
    return call;
}

}  // namespace platform::rpc
