// KaBlocoX.EAD: TKaEAD, the signer of fiscal texts: digests and RSA PKCS #1 v1.5
// signatures of texts, line lists, streams and files through OpenSSL; the "EAD" line that
// closes a fiscal text file (appended, read, removed, verified); RSA keys read from PEM,
// PKCS #12, OpenSSH and the eECFc XML form of a developer's public key.
//
// Keys are asked of the owner on every operation, through OnGetChavePrivada and
// OnGetChavePublica; the signer keeps no key between calls. There is deliberately no key
// built into the signer: a private key left empty is "Erro ao ler a Chave", rather than a
// signature that is not the company's.
//
//   TKaEAD ead;
//   ead.OnGetChavePrivada = [&](std::string& chave) { chave = LerArquivoDaChave(); };
//   std::string sign = ead.CalcularAssinatura(chaveAcesso, dgstSHA1, outBase64);
//
// A "stream" is read from its start in blocks of BufferSize bytes; RemoveEAD works on an
// in-memory content, RemoveEADArquivo on the file itself. Texts are 8-bit byte strings.
// An instance is used by one thread at a time; instances share nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Exception.h"

// Every failure of the signer.
// Loads, once per process, the crypto providers that read older PKCS #12 files (RC2).
void KaCarregarProvedoresCripto();

class EKaEADException : public platform::Exception {
public:
    explicit EKaEADException(const std::string& message) : platform::Exception(message, "EKaEADException") {}
};

enum TKaEADDgst { dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1, dgstSHA256, dgstSHA512 };
enum TKaEADDgstOutput { outHexa, outBase64, outBinary };

// Puts the key text (PEM or eECFc XML, 8-bit) into its argument.
using TKaEADGetChave = std::function<void(std::string& Chave)>;
using TKaEADOnProgress = std::function<void(int64_t PosByte, int64_t TotalSize)>;

class TKaEAD {
public:
    // The owner of the desktop component has no meaning here; kept for the call's shape.
    explicit TKaEAD(void* AOwner = nullptr);

    TKaEADGetChave OnGetChavePrivada;
    TKaEADGetChave OnGetChavePublica;
    TKaEADOnProgress OnProgress;

    int BufferSize() const { return FBufferSize; }
    void SetBufferSize(int valor) { FBufferSize = valor < 1024 ? 1024 : valor; }

    static std::string OpenSSL_Version();
    static bool OpenSSL_OldVersion();

    // Digests. A line list is digested as its lines, each followed by CR LF. The file
    // variants raise "Nome do arquivo não informado!" and "Arquivo: <name> não encontrado!".
    std::string CalcularHash(std::string_view AString, TKaEADDgst Digest, TKaEADDgstOutput OutputType);
    std::string CalcularHash(const std::vector<std::string>& AStringList, TKaEADDgst Digest,
                             TKaEADDgstOutput OutputType);
    std::string CalcularHash(std::istream& AStream, TKaEADDgst Digest, TKaEADDgstOutput OutputType);
    std::string CalcularHashArquivo(const std::string& NomeArquivo, TKaEADDgst Digest, TKaEADDgstOutput OutputType);

    // The RSA signature (PKCS #1 v1.5) with Digest, as upper-case hexadecimal, Base64
    // (RFC 4648, "=" padding, no line breaks) or the raw bytes.
    // Raises "Erro ao ler a Chave" for a missing, empty or unreadable private key and
    // "Erro ao carregar Digest: <name>" for a digest this OpenSSL lacks.
    std::string CalcularAssinatura(std::string_view AString, TKaEADDgst Digest, TKaEADDgstOutput OutputType);
    std::string CalcularAssinatura(const std::vector<std::string>& AStringList, TKaEADDgst Digest,
                                   TKaEADDgstOutput OutputType);
    std::string CalcularAssinatura(std::istream& AStream, TKaEADDgst Digest, TKaEADDgstOutput OutputType);
    std::string CalcularAssinaturaArquivo(const std::string& NomeArquivo, TKaEADDgst Digest,
                                          TKaEADDgstOutput OutputType);

    // Whether the raw signature bytes are the public key's signature of the content.
    bool VerificarAssinatura(std::string_view AString, const std::string& Assinatura, TKaEADDgst Digest);
    bool VerificarAssinatura(const std::vector<std::string>& AStringList, const std::string& Assinatura,
                             TKaEADDgst Digest);
    bool VerificarAssinatura(std::istream& AStream, const std::string& Assinatura, TKaEADDgst Digest);

    // The MD5 signature as 256 upper-case hexadecimal digits (1024-bit key).
    std::string CalcularEAD(std::string_view AString);
    std::string CalcularEAD(const std::vector<std::string>& AStringList);
    std::string CalcularEAD(std::istream& AStream);
    std::string CalcularEADArquivo(const std::string& NomeArquivo);

    // Appends "EAD" + digits as the file's last line (CR LF first when the file does not end
    // in LF); returns that line.
    std::string AssinarArquivoComEAD(const std::string& NomeArquivo, bool RemoveEADSeExistir);
    // The EAD line at the end, with the line breaks that follow it; empty when there is none.
    std::string LeEAD(std::istream& AStream);
    std::string LeEADArquivo(const std::string& NomeArquivo);
    // Cuts the EAD line (and the line breaks after it) off; returns what was cut.
    std::string RemoveEAD(std::string& AConteudo);
    std::string RemoveEADArquivo(const std::string& NomeArquivo);

    // True when the EAD verifies against the public key; every failure raises.
    bool VerificarEAD(std::string_view AString);
    // Takes the list's last line away (the caller's list loses it) as the EAD.
    bool VerificarEAD(std::vector<std::string>& AStringList);
    // An empty EAD is read from the end of the stream and left out of the digest.
    bool VerificarEAD(std::istream& AStream, std::string EAD);
    bool VerificarEADArquivo(const std::string& NomeArquivo);

    // A new 1024-bit RSA pair, exponent 65537: traditional PEM private key, PEM public key.
    void GerarChaves(std::string& AChavePublica, std::string& AChavePrivada);
    void LerChavesPFX(const std::string& ADadosPFX, const std::string& Senha, std::string& AChavePublica,
                      std::string& AChavePrivada);
    void LerChavesPFX(std::istream& AStreamPFX, const std::string& Senha, std::string& AChavePublica,
                      std::string& AChavePrivada);
    void LerChavesArquivoPFX(const std::string& AArquivoPFX, const std::string& Senha, std::string& AChavePublica,
                             std::string& AChavePrivada);

    std::string CalcularChavePublica();
    void CalcularModuloeExpoente(std::string& Modulo, std::string& Expoente);
    std::string GerarXMLeECFc(const std::string& NomeSwHouse);
    bool GerarXMLeECFc(const std::string& NomeSwHouse, const std::string& Diretorio);
    std::string ConverteXMLeECFcParaOpenSSL(const std::string& ArquivoXML);
    std::string ConverteChavePublicaParaOpenSSH();
    std::string ConverterChavePublicaDeOpenSSH(const std::string& AChavePublicaOpenSSH);

    static std::string MD5FromString(std::string_view AString);
    std::string MD5FromFile(const std::string& APathArquivo);

    // The library name of a digest choice ("md2", ..., "sha512").
    static const char* NomeDigest(TKaEADDgst Digest);

private:
    int FBufferSize = 32768;

    std::string Motor(std::istream& s, TKaEADDgst Digest, TKaEADDgstOutput OutputType, bool assinar);
    bool VerificarBytes(std::istream& s, int64_t limite, const std::string& assinatura, TKaEADDgst Digest,
                        bool fallbackMd5);
};
