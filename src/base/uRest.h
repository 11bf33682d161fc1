// uRest: one outgoing REST call in a single routine. A caller lists the request's
// parameters (query or form values, URL segments, headers), names the method, base
// address and JSON body, and gets the whole answer back. HTTP error statuses (500
// included) come back as answers; only a request that gets no answer raises, with
// "Request Error " before the transport's message. The person module (CPF check at the
// web platform) and the payment module call it.
#pragma once

#include <string>
#include <vector>

#include "platform/net/HttpClient.h"

enum TRequestParamType { rpGETorPOST, rpURLSEGMENT, rpREQUESTBODY, rpHTTPHEADER };

struct TParamRequest {
    std::string nome;
    std::string valor;
    TRequestParamType tipo = rpGETorPOST;
    bool encode = true;
};

using TArrayParamRequest = std::vector<TParamRequest>;

// The request methods in the order callers number them (0 = POST).
using TRESTRequestMethod = platform::net::HttpMethod;

void AddParamRequest(TArrayParamRequest& array, const std::string& nome, const std::string& valor,
                     TRequestParamType tipo, bool encode = true);

// Runs the request (time-out 60000 ms, redirects followed) and returns the answer.
//  - rpGETorPOST: a query parameter; for POST, PUT and PATCH without a body text, a form
//    field of an application/x-www-form-urlencoded body instead.
//  - rpURLSEGMENT: replaces "{nome}" in the base address.
//  - rpHTTPHEADER: a header; its value is percent-encoded unless encode is false.
//  - rpREQUESTBODY: adds nothing (the body is given apart).
// A body text that is not empty goes as the request body with type application/json.
platform::net::HttpResponse ExecuteRequest(TRESTRequestMethod method, const std::string& baseUrl,
                                           const TArrayParamRequest& params,
                                           const std::string& body);
