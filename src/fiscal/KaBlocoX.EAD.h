// KaBlocoX.EAD: TKaEAD, the signer of fiscal texts: RSA PKCS #1 v1.5 signatures of a
// text's bytes under a chosen digest, through OpenSSL. The private key is asked of the
// owner, per signature, through OnGetChavePrivada; the signer keeps no key between calls.
//
// There is deliberately no key built into the signer: a handler that leaves the key
// empty (an empty key file) is an error, "Erro ao ler a Chave", rather than a signature
// that is not the company's.
//
//   TKaEAD ead;
//   ead.OnGetChavePrivada = [&](std::string& chave) { chave = LerArquivoDaChave(); };
//   std::string sign = ead.CalcularAssinatura(chaveAcesso, dgstSHA1, outBase64);
//
// An instance is used by one thread at a time; instances share nothing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/core/Exception.h"

// Every failure of the signer.
class EKaEADException : public platform::Exception {
public:
    explicit EKaEADException(const std::string& message) : platform::Exception(message, "EKaEADException") {}
};

enum TKaEADDgst { dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1, dgstSHA256, dgstSHA512 };
enum TKaEADDgstOutput { outHexa, outBase64, outBinary };

// Puts the key text (PEM, 8-bit) into its argument.
using TKaEADGetChave = std::function<void(std::string& Chave)>;

class TKaEAD {
public:
    // The owner of the desktop component has no meaning here; kept for the call's shape.
    explicit TKaEAD(void* AOwner = nullptr) {}

    TKaEADGetChave OnGetChavePrivada;

    // The RSA signature (PKCS #1 v1.5) of the bytes of AString with Digest, as upper-case
    // hexadecimal, Base64 (RFC 4648, "=" padding, no line breaks) or the raw bytes.
    // Raises EKaEADException: "Erro ao ler a Chave" for a missing, empty or unreadable
    // private key; "Erro ao carregar Digest: <name>" for a digest this OpenSSL lacks.
    std::string CalcularAssinatura(std::string_view AString, TKaEADDgst Digest, TKaEADDgstOutput OutputType);

    // The library name of a digest choice ("md2", ..., "sha512").
    static const char* NomeDigest(TKaEADDgst Digest);
};
