// The REST request as the HTTP transport reads it: Beast's request parser with the
// server's header and body limits, the Basic credentials, then ParseRestRequest.
// Must never: crash, read past the limits, or hand on a call for a verb other than GET or
// POST, or for a path outside /datasnap/rest/<Class>/<Method>.
// Checked: an accepted call names its class and method and came by GET or POST under the prefix.
#include <boost/beast/http.hpp>

#include "../support/FuzzTarget.h"
#include "platform/core/Base64.h"
#include "platform/core/Text.h"
#include "platform/rpc/RestRequest.h"
#include "platform/rpc/Server.h"

namespace http = boost::beast::http;
using namespace platform::rpc;

VELUMAR_FUZZ_TARGET(rest_request) {
    static const ServerOptions options;
    http::request_parser<http::string_body> parser;
    parser.body_limit(options.maxBodyBytes);
    parser.header_limit(uint32_t(options.maxHeaderBytes));
    parser.eager(true);
    boost::beast::error_code ec;
    // The bytes arrive in pieces, as a socket hands them over.
    size_t at = 0;
    while (at < size && !parser.is_done()) {
        const size_t piece = std::min<size_t>(size - at, 1 + (data[at] % 97));
        size_t used = parser.put(boost::asio::buffer(data + at, piece), ec);
        if (ec == http::error::need_more) {
            ec = {};
            if (used == 0 && piece == size - at) break;
        } else if (ec) {
            return 0;
        }
        at += used ? used : 0;
        if (used == 0) {
            // Beast wants a bigger piece: hand it the rest at once.
            used = parser.put(boost::asio::buffer(data + at, size - at), ec);
            if (ec && ec != http::error::need_more) return 0;
            ec = {};
            if (used == 0) break;
            at += used;
        }
    }
    if (!parser.is_done()) {
        // A connection closed before any byte is no request (the transport reads none).
        if (!parser.got_some()) return 0;
        parser.put_eof(ec);
        if (ec || !parser.is_done()) return 0;
    }
    const auto& req = parser.get();

    auto auth = req[http::field::authorization];
    std::string_view header(auth.data(), auth.size());
    if (header.size() > 6 && platform::SameText(header.substr(0, 6), "basic ")) {
        std::string decoded;
        platform::Base64Decode(header.substr(6), decoded);
    }

    const std::string_view target(req.target().data(), req.target().size());
    RestParse parsed = ParseRestRequest(req.method(), target, req.body());
    if (const auto* call = std::get_if<RestCall>(&parsed)) {
        FUZZ_CHECK(RestVerbAccepted(req.method()), "call accepted for a verb other than GET or POST");
        FUZZ_CHECK(target.substr(0, kRestPrefix.size()) == kRestPrefix, "call accepted outside the REST prefix");
        FUZZ_CHECK(!call->className.empty() && !call->methodName.empty(), "call without class or method");
    } else {
        const auto& refusal = std::get<RestRefusal>(parsed);
        FUZZ_CHECK(refusal.status >= 400 && refusal.status < 500 && !refusal.message.empty(),
                   "refusal without a 4xx status and a message");
    }
    return 0;
}
