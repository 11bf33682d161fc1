// Soap: SOAP 1.2 over the HTTP client. Builds the envelope the fiscal web services take
// (prefix "soap", the XML Schema instance and XML Schema namespaces declared, no header,
// the operation element in the body with its namespace as the default one), posts it with
// its action in the content type, and reads an element's content back out of a reply.
//
// The reply reader works on the text alone (no DTD, no entity expansion beyond the
// predefined and character entities and the named accented letters): it is fed whatever
// the outside service answers.
#pragma once

#include <string>
#include <string_view>

#include "platform/net/HttpClient.h"

namespace platform::net::soap {

// "<?xml ...?><soap:Envelope ...><soap:Body><elemento xmlns=\"ns\">dados</elemento>
// </soap:Body></soap:Envelope>"; `dados` goes in as given (already XML).
std::string Envelope12(std::string_view elemento, std::string_view ns, std::string_view dados);

// POSTs the envelope with Content-Type "application/soap+xml; charset=utf-8;
// action=\"<action>\"". HTTP error statuses come back as answers (as HttpClient does).
HttpResponse Post12(const HttpClient& client, const std::string& url, const std::string& action,
                    std::string envelope);

// The raw content of the first element named `nome` (letter case ignored, with no prefix
// or with any prefix, "NS2:" included); empty when absent or self-closing, or when it is
// never closed. `achado` tells an empty element from a missing one.
std::string ConteudoElemento(std::string_view xml, std::string_view nome, bool* achado = nullptr);

// The value of attribute `nome` on the first element named `elemento` (as above); empty
// when absent.
std::string AtributoElemento(std::string_view xml, std::string_view elemento, std::string_view nome);

// Replaces the predefined entities, character references (&#NN; &#xHH;, written as UTF-8)
// and the named entities of accented letters; an unknown or malformed one stays as is.
// A CDATA section gives its content unchanged.
std::string DecodificarTexto(std::string_view texto);

// & < > " ' as entities.
std::string EscaparTexto(std::string_view texto);

}  // namespace platform::net::soap
