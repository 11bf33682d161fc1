// KaBlocoX.Assinatura: the enveloped XML signature of a Bloco X file through libxmlsec1
// (OpenSSL back end): reference URI "" with the enveloped-signature transform, inclusive
// C14N 1.0, SHA-1 and RSA-SHA1, the certificate in KeyInfo/X509Data, the Signature element
// last in the root element. The key and certificate come from a PKCS #12 file and its
// password; neither is kept or logged.
#pragma once

#include <cstddef>
#include <string>

// Starts the signature library and its crypto back end (once per process; later calls do
// nothing). Raises EKaBlocoXException when it cannot start. A verifier of signed files
// calls it before using the library.
void IniciarBibliotecaAssinaturaXML();

// The signed text: `xml` (one line, its own declaration first) with the Signature element
// placed before the root's closing tag, itself on one line. Raises EKaBlocoXException with
// the reason (unreadable file or wrong password, malformed XML, signing failure).
std::string AssinarXMLBlocoX(const std::string& xml, const std::string& arquivoPFX, const std::string& senha);

// The same signed text for a file whose canonical form (inclusive C14N 1.0 of the whole
// document, which the enveloped signature digests) the caller already holds: the writer
// builds it beside its own output, so the file is neither parsed nor canonicalised again.
// Byte for byte the text AssinarXMLBlocoX gives; a certificate file with a chain, one the
// crypto library cannot read by itself or a canonical text with characters a parser would
// refuse go through AssinarXMLBlocoX instead (its errors included).
std::string AssinarXMLBlocoXCanonico(const std::string& xml, const std::string& canonico,
                                     const std::string& arquivoPFX, const std::string& senha);
// The same with the SHA-1 (raw bytes) of that canonical form instead of the form itself:
// the writer digests as it writes. An empty digest goes through AssinarXMLBlocoX.
std::string AssinarXMLBlocoXComResumo(const std::string& xml, const std::string& resumoSHA1,
                                      const std::string& arquivoPFX, const std::string& senha);
// The Signature element of that text alone and the offset it goes in at (the root's
// closing tag), so a large file is not copied around it; false where AssinarXMLBlocoX must
// sign instead (the cases above), with nothing set.
bool ElementoAssinaturaBlocoX(const std::string& xml, const std::string& resumoSHA1, const std::string& arquivoPFX,
                              const std::string& senha, std::string& elemento, size_t& posicao);
