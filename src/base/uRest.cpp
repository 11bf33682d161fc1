// uRest over the platform's HTTP client: the parameter list is turned into the address,
// headers and body of one HttpRequest; every failure to get an answer becomes a plain
// exception "Request Error " + message, as the callers expect.
#include "base/uRest.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "platform/core/Exception.h"

using platform::net::HttpMethod;

namespace {

// Scanning resumes after the inserted text, so a value that itself contains the placeholder is not
// expanded again. The empty check matters because an empty pattern matches at every position and
// the loop would never end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

std::string Encoded(const TParamRequest& p, const std::string& text, bool formStyle = false) {
    return p.encode ? platform::net::UrlEncode(text, formStyle) : text;
}

// A parameter header replaces a default one of the same name instead of doubling it.
void SetHeader(platform::net::HttpHeaders& headers, const std::string& name, const std::string& value) {
    auto same = [&](const platform::net::HttpHeader& h) {
        return h.Name.size() == name.size() &&
               std::equal(h.Name.begin(), h.Name.end(), name.begin(), [](char a, char b) {
                   // The cast to unsigned char is needed because std::tolower has undefined
                   // behaviour for negative char values, which bytes above 127 can be.
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    // Erasing before appending keeps one entry per name in any letter case: a parameter "accept"
    // removes the default "Accept" and goes to the end of the list. Of two parameters with the
    // same name, the later one wins.
    headers.erase(std::remove_if(headers.begin(), headers.end(), same), headers.end());
    headers.push_back({name, value});
}

}  // namespace

void AddParamRequest(TArrayParamRequest& array, const std::string& nome, const std::string& valor,
                     TRequestParamType tipo, bool encode) {
    array.push_back(TParamRequest{nome, valor, tipo, encode});
}

platform::net::HttpResponse ExecuteRequest(TRESTRequestMethod method, const std::string& baseUrl,
                                           const TArrayParamRequest& params,
                                           const std::string& body) {
    try {
        platform::net::HttpRequest request;
        request.Method = method;
        request.ConnectTimeoutMs = 60000;
        request.TimeoutMs = 60000;
        request.FollowRedirects = true;
        request.Headers = {{"Accept", "*/*"}, {"Accept-Charset", "UTF-8, *;q=0.8"}};

        // Settled before the loop because it picks both the target and the encoding style of the
        // rpGETorPOST values. A POST with a JSON body therefore carries them in the query, since
        // its body is already taken.
        const bool formBody = body.empty() && (method == HttpMethod::Post ||
                                               method == HttpMethod::Put ||
                                               method == HttpMethod::Patch);
        std::string url = baseUrl;
        std::string query;
        std::string form;
        for (const TParamRequest& p : params) {
            switch (p.tipo) {
                case rpHTTPHEADER:
                    SetHeader(request.Headers, p.nome, Encoded(p, p.valor));
                    break;
                case rpURLSEGMENT:
                    ReplaceAll(url, "{" + p.nome + "}", Encoded(p, p.valor));
                    break;
                case rpGETorPOST: {
                    std::string& target = formBody ? form : query;
                    // The separator goes only between pairs: a=1 followed by b=2 gives "a=1&b=2",
                    // with no leading "&".
                    if (!target.empty()) target += '&';
                    target += Encoded(p, p.nome, formBody) + "=" + Encoded(p, p.valor, formBody);
                    break;
                }
                case rpREQUESTBODY:
                    break;
            }
        }
        // The address is parsed only when there is a query to add; otherwise it goes to the
        // request as the segment replacements left it.
        if (!query.empty()) {
            // The query joins one the base address may have, before any fragment.
            auto base = boost::urls::parse_uri_reference(url);
            if (!base) throw platform::Exception("Endereço inválido: " + platform::net::UrlOrigin(url));
            boost::urls::url withQuery(*base);
            // The address's own query stays in front: "?a=1" in the address and a parameter b=2
            // give "a=1&b=2".
            if (!withQuery.encoded_query().empty()) query = std::string(withQuery.encoded_query()) + "&" + query;
            withQuery.set_encoded_query(query);
            url = withQuery.buffer();
        }
        request.Url = url;

        // At most one branch applies, because form is filled only when body is empty. With both
        // empty, neither a body nor a content type is set.
        if (!body.empty()) {
            request.Body = body;
            request.ContentType = "application/json";
        } else if (!form.empty()) {
            request.Body = form;
            request.ContentType = "application/x-www-form-urlencoded";
        }
        return platform::net::Send(request);
    } catch (const platform::Exception& e) {
        // The invalid-address exception thrown above is caught here too, so its text also gets the
        // prefix.
        throw platform::Exception("Request Error " + e.Message());
    } catch (const std::exception& e) {
        // Errors from the standard library or Boost end here, so callers have a single exception
        // type to handle.
        throw platform::Exception(std::string("Request Error ") + e.what());
    }
}
