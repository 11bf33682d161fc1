// KaBlocoX.Assinatura: the enveloped XML signature of a Bloco X file through libxmlsec1
// (OpenSSL back end): reference URI "" with the enveloped-signature transform, inclusive
// C14N 1.0, SHA-1 and RSA-SHA1, the certificate in KeyInfo/X509Data, the Signature element
// last in the root element. The key and certificate come from a PKCS #12 file and its
// password; neither is kept or logged.
#pragma once

#include <string>

// The signed text: `xml` (one line, its own declaration first) with the Signature element
// placed before the root's closing tag, itself on one line. Raises EKaBlocoXException with
// the reason (unreadable file or wrong password, malformed XML, signing failure).
std::string AssinarXMLBlocoX(const std::string& xml, const std::string& arquivoPFX, const std::string& senha);
