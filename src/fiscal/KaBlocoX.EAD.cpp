// TKaEAD over OpenSSL 3's EVP interfaces (see KaBlocoX.EAD.h).
#include "fiscal/KaBlocoX.EAD.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "platform/core/Base64.h"
#include "platform/core/Text.h"

namespace {

// Each deleter pairs an OpenSSL type with its own free function, so a unique_ptr releases the
// object on every exit, including the many paths here that throw.
struct EadLiberaBio { void operator()(BIO* b) const { BIO_free(b); } };
struct EadLiberaChave { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct EadLiberaMd { void operator()(EVP_MD* m) const { EVP_MD_free(m); } };
struct EadLiberaCtx { void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); } };
struct EadLiberaPkeyCtx { void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); } };
struct EadLiberaBn { void operator()(BIGNUM* b) const { BN_free(b); } };
struct EadLiberaP12 { void operator()(PKCS12* p) const { PKCS12_free(p); } };
using Chave = std::unique_ptr<EVP_PKEY, EadLiberaChave>;
using Bn = std::unique_ptr<BIGNUM, EadLiberaBn>;

const char* const kMsgVerificacao =
    "Não foi possível verificar a assinatura do arquivo:\r\n\r\nVerifique se a chave informada é mesmo a chave "
    "correta antes de continuar.\r\n\r\nVerifique também se o arquivo foi assinado com a DLL de algum fabricante "
    "de impressoras fiscais, os fabricantes de impressoras fiscais criptografam o MD5 do arquivo antes de "
    "efetuar a criptografia para a assinatura EAD o que torna possível a verificação da assinatura somente "
    "utilizando o aplicativo eECFc, somente este aplicativo possui as rotinas de descriptografia para cada "
    "fabricante.";

// The key as the signer reads it: blanks around it dropped, CR LF turned into LF.
std::string EadNormalizarChave(const std::string& chave) {
    // Only a CR directly followed by LF is dropped, so "A\r\nB" becomes "A\nB" while a lone CR
    // stays as it is.
    std::string t = platform::Trim(chave);
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') continue;
        out += t[i];
    }
    return out;
}

// The loop variable is unsigned on purpose: a signed char of 0x80 or above would shift to a
// negative index. Byte 0xAF gives d[10] and d[15], "AF". The digits are upper case, and the EAD
// text is built with them.
std::string EadHexa(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Returns 0 to 15, or -1 for a character that is no hexadecimal digit; the caller decides what -1
// means.
int EadDigitoHexa(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hexadecimal digits to bytes; an odd count gets a leading 0; a non-digit counts as 0
// (the signature then simply fails to verify).
std::string EadBytesDeHexa(std::string h) {
    // The padding keeps the value of the number: "ABC" becomes "0ABC" and then the bytes 0A BC.
    // Without it the last digit would be left out of the pairs.
    if (h.size() % 2) h.insert(h.begin(), '0');
    std::string out;
    out.reserve(h.size() / 2);
    for (size_t i = 0; i + 1 < h.size(); i += 2) {
        const int a = EadDigitoHexa(h[i]), b = EadDigitoHexa(h[i + 1]);
        out += char(((a < 0 ? 0 : a) << 4) | (b < 0 ? 0 : b));
    }
    return out;
}

// Turns the raw digest or signature bytes into the form asked for. Base64 is trimmed so that the
// result has no blanks or line breaks around it; binary passes through untouched.
std::string EadSaida(const std::string& bytes, TKaEADDgstOutput o) {
    switch (o) {
    case outHexa: return EadHexa(bytes);
    case outBase64: return platform::Trim(platform::Base64Encode(bytes));
    case outBinary: return bytes;
    }
    return bytes;
}

// Every line gets CR LF, the last one included: {"a", "b"} becomes "a\r\nb\r\n". A list therefore
// hashes and signs like a text that ends in a line break, and not like "a\r\nb".
std::string EadLinhas(const std::vector<std::string>& linhas) {
    std::string t;
    for (const auto& l : linhas) t += l + "\r\n";
    return t;
}

// Writes the key as PEM into a memory BIO. The private key comes out in the traditional format and
// unencrypted, since no cipher is passed; the public key comes out as a PUBKEY block, the same
// kind EadChavePem reads back.
std::string EadPem(EVP_PKEY* k, bool privada) {
    std::unique_ptr<BIO, EadLiberaBio> b(BIO_new(BIO_s_mem()));
    const int ok = privada ? PEM_write_bio_PrivateKey_traditional(b.get(), k, nullptr, nullptr, 0, nullptr, nullptr)
                           : PEM_write_bio_PUBKEY(b.get(), k);
    if (!b || ok != 1) throw EKaEADException("Erro ao gravar a Chave");
    char* p = nullptr;
    const long n = BIO_get_mem_data(b.get(), &p);
    // The data pointer belongs to the BIO, so the text is copied here before the BIO is freed.
    return std::string(p, size_t(n));
}

// Builds an RSA public key from its two numbers through a parameter list. The builder only refers
// to n and e until the list is made, so both must outlive that step. Any failure gives null, and
// each caller turns it into its own message.
Chave EadChaveRsaPublica(const BIGNUM* n, const BIGNUM* e) {
    std::unique_ptr<OSSL_PARAM_BLD, void (*)(OSSL_PARAM_BLD*)> bld(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    if (!bld || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e) != 1)
        return nullptr;
    std::unique_ptr<OSSL_PARAM, void (*)(OSSL_PARAM*)> params(OSSL_PARAM_BLD_to_param(bld.get()), OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, EadLiberaPkeyCtx> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* k = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &k, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return Chave(k);
}

// A plain text search, not an XML parser: the first exact "<nome>" counts, so a tag with
// attributes is not found. A missing opening tag gives an empty text; a missing closing tag gives
// all the rest.
std::string EadElemento(const std::string& xml, const std::string& nome) {
    const std::string abre = "<" + nome + ">", fecha = "</" + nome + ">";
    const size_t i = xml.find(abre);
    if (i == std::string::npos) return "";
    const size_t ini = i + abre.size();
    const size_t f = xml.find(fecha, ini);
    return xml.substr(ini, f == std::string::npos ? std::string::npos : f - ini);
}

Bn EadBnDeHexa(const std::string& h) {
    BIGNUM* b = nullptr;
    // BN_hex2bn stops at the first character it cannot read and returns how many it used.
    // Comparing that with the length refuses partly readable text: "12G4" returns 2, not 4. The
    // number may already be allocated by then, hence the BN_free before returning null.
    if (h.empty() || h.size() > 4096 || BN_hex2bn(&b, h.c_str()) != int(h.size())) {
        BN_free(b);
        return nullptr;
    }
    return Bn(b);
}

// The public key of an eECFc XML text (hexadecimal modulus and exponent).
Chave EadChaveDeXmlEcfc(const std::string& xml) {
    // Both fields are checked for presence before either is converted, so a missing one is
    // reported as missing and not as invalid.
    const std::string modulo = platform::Trim(EadElemento(xml, "modulo"));
    const std::string expoente = platform::Trim(EadElemento(xml, "expoente_publico"));
    if (modulo.empty()) throw EKaEADException("Erro: Modulo não informada");
    if (expoente.empty()) throw EKaEADException("Erro: Expoente não informado");
    Bn e = EadBnDeHexa(expoente);
    if (!e) throw EKaEADException("Erro: Expoente inválido");
    Bn n = EadBnDeHexa(modulo);
    if (!n) throw EKaEADException("Erro: Modulo inválido");
    Chave k = EadChaveRsaPublica(n.get(), e.get());
    if (!k) throw EKaEADException("Erro ao atribuir Chave lida");
    return k;
}

// Reads a PEM key of the kind asked for; a private key text does not pass as a public one, nor the
// reverse. The result is never null: whatever cannot be read throws.
Chave EadChavePem(const std::string& texto, bool privada) {
    const std::string pem = EadNormalizarChave(texto);
    std::unique_ptr<BIO, EadLiberaBio> bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    // No pass-phrase callback: an encrypted key must fail, never prompt on a terminal.
    auto semSenha = [](char*, int, int, void*) { return 0; };
    EVP_PKEY* k = !bio ? nullptr
                  : privada ? PEM_read_bio_PrivateKey(bio.get(), nullptr, semSenha, nullptr)
                            : PEM_read_bio_PUBKEY(bio.get(), nullptr, semSenha, nullptr);
    Chave chave(k);
    // Keys of other algorithms are refused here because the rest of the class relies on an RSA
    // modulus and exponent. The key is already owned by then, so a refused one is still freed.
    if (!chave || EVP_PKEY_get_base_id(chave.get()) != EVP_PKEY_RSA) throw EKaEADException("Erro ao ler a Chave");
    return chave;
}

// Reads one number, the modulus or the exponent, out of an RSA key. As b starts null the library
// allocates a new BIGNUM, which the returned Bn owns independently of the key.
Bn EadParametro(EVP_PKEY* k, const char* nome) {
    BIGNUM* b = nullptr;
    if (!k || EVP_PKEY_get_base_id(k) != EVP_PKEY_RSA || EVP_PKEY_get_bn_param(k, nome, &b) != 1)
        throw EKaEADException("Erro ao ler chave Publica RSA");
    return Bn(b);
}

// BN_bn2hex writes whole bytes, so the digit count is even: 65537 gives "010001". EadBytesDeHexa
// can then turn the text back into bytes without padding. The text is allocated by OpenSSL and
// must go back through OPENSSL_free, a macro, hence the lambda.
std::string EadHexaDeBn(const BIGNUM* b) {
    std::unique_ptr<char, void (*)(char*)> h(BN_bn2hex(b), [](char* p) { OPENSSL_free(p); });
    return h ? std::string(h.get()) : std::string();
}

// Appends one field in the SSH layout: a four-byte length, most significant byte first, then the
// bytes themselves. "ssh-rsa" has 7 characters and so starts with 00 00 00 07.
void EadCampoSsh(std::string& blob, const std::string& campo) {
    const uint32_t n = uint32_t(campo.size());
    blob += char(n >> 24);
    blob += char(n >> 16);
    blob += char(n >> 8);
    blob += char(n);
    blob += campo;
}

// Reads the field at pos and moves pos past it. The caller starts with pos at 0 and it never
// passes the end of the blob, so the unsigned subtraction cannot wrap. When the result is false,
// campo is unchanged but pos may already be past the length bytes, so reading must stop there.
bool EadLerCampoSsh(const std::string& blob, size_t& pos, std::string& campo) {
    if (blob.size() - pos < 4) return false;
    const auto b = [&](size_t i) { return uint32_t(static_cast<unsigned char>(blob[pos + i])); };
    const uint32_t n = (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
    pos += 4;
    // The announced length is compared with what remains instead of being added to pos, so a huge
    // value cannot overflow the sum.
    if (blob.size() - pos < n) return false;
    campo = blob.substr(pos, n);
    pos += n;
    return true;
}

void EadValidarArquivo(const std::string& nome) {
    if (platform::Trim(nome).empty()) throw EKaEADException("Nome do arquivo não informado!");
    // The error_code form does not throw: a directory or a path that cannot be examined ends in
    // the same "não encontrado" message as a missing file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(nome, ec)) throw EKaEADException("Arquivo: " + nome + " não encontrado!");
}

std::string EadLerArquivo(const std::string& nome) {
    EadValidarArquivo(nome);
    std::ifstream f(nome, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Reads the whole stream from its start, wherever it stood. The first clear is needed because a
// seek fails on a stream left in a failed state by an earlier read. Afterwards the position is at
// the end with the flags cleared, so later readers must rewind, as EadTamanho does.
std::string EadLerTudo(std::istream& s) {
    s.clear();
    s.seekg(0);
    std::ostringstream o;
    o << s.rdbuf();
    s.clear();
    return o.str();
}

// The EAD line at the end of a content, with the line breaks after it (empty when none), and
// where it starts in the content: blanks around the line are not part of it, so the start is
// found in the content rather than counted back from the end.
struct EadFinal {
    std::string ead;
    size_t inicio = 0;
};

// Looks for the line in the last 259 characters: "EAD" plus 256 hexadecimal digits. For
// "A\r\nEAD", 256 digits and "\r\n", the size is 264, fim becomes 262 and ini 3, so inicio is 3
// and the signed part is "A\r\n". When there is no such line, ead is empty and inicio is 0.
EadFinal EadLeEADTexto(const std::string& t) {
    size_t fim = t.size();
    // Blanks typed after the digits end the line with the breaks; the window of 259 characters
    // is then the line itself.
    while (fim > 0 && (t[fim - 1] == '\r' || t[fim - 1] == '\n' || t[fim - 1] == ' ' || t[fim - 1] == '\t')) --fim;
    // Only the line breaks after the line are kept for the result; the blanks skipped with them
    // are dropped.
    std::string quebras;
    for (size_t i = fim; i < t.size(); ++i)
        if (t[i] == '\r' || t[i] == '\n') quebras += t[i];
    size_t ini = fim > 259 ? fim - 259 : 0;
    const std::string janela = t.substr(ini, fim - ini);
    const std::string linha = platform::Trim(janela);
    std::string ead = platform::UpperCase(linha);
    // With a signature of fewer digits the window also takes in earlier text, so the line is
    // recognised only if the trimmed window itself begins with EAD. A whole content of "  EAD12"
    // does, with inicio 2.
    if (ead.rfind("EAD", 0) != 0) return {};
    // The position is searched with linha, not with ead, because ead is in upper case and might
    // not occur in the content.
    return {ead + quebras, ini + janela.find(linha)};
}

// The crypto library's providers: the default one and, where installed, the legacy one that
// reads the RC2 encryption of older PKCS #12 files. Loaded once per process.
void EadCarregarProvedores() {
    static std::once_flag once;
    std::call_once(once, [] {
        // When the legacy provider is already there, the process has set up its providers and
        // nothing is changed.
        if (OSSL_PROVIDER_available(nullptr, "legacy")) return;
        // The default provider is loaded explicitly beside the legacy one, so that the ordinary
        // algorithms stay available with it. If the legacy provider is not installed, the library
        // goes on using its default one by itself.
        if (OSSL_PROVIDER_try_load(nullptr, "legacy", 1)) OSSL_PROVIDER_try_load(nullptr, "default", 1);
    });
}

// Measures the stream and leaves it at its start with the flags cleared. Motor and VerificarBytes
// depend on that rewind: they read right after this call. A stream that cannot tell its position
// counts as size 0.
int64_t EadTamanho(std::istream& s) {
    s.clear();
    s.seekg(0, std::ios::end);
    const auto fim = s.tellg();
    s.seekg(0);
    return fim < 0 ? 0 : int64_t(fim);
}

}  // namespace

void KaCarregarProvedoresCripto() { EadCarregarProvedores(); }

TKaEAD::TKaEAD(void*) {}

const char* TKaEAD::NomeDigest(TKaEADDgst Digest) {
    switch (Digest) {
    case dgstMD2: return "md2";
    case dgstMD4: return "md4";
    case dgstMD5: return "md5";
    case dgstRMD160: return "rmd160";
    case dgstSHA: return "sha";
    case dgstSHA1: return "sha1";
    case dgstSHA256: return "sha256";
    case dgstSHA512: return "sha512";
    }
    // Reached only by a value outside the enumeration, such as an integer cast to it.
    throw EKaEADException("Erro ao carregar Digest: " + std::to_string(int(Digest)));
}

std::string TKaEAD::OpenSSL_Version() { return OpenSSL_version(OPENSSL_VERSION); }

// 0x10100000 is the number of OpenSSL 1.1.0, so the result is true for libraries older than that.
bool TKaEAD::OpenSSL_OldVersion() { return OpenSSL_version_num() < 0x10100000L; }

// Loads the private key: the handler's text, PEM only (an eECFc text holds no private key).
static Chave EadChavePrivada(const TKaEADGetChave& evento) {
    std::string texto;
    // The handler fills the text in. With no handler, or one that leaves it empty, EadChavePem
    // finds no key and throws.
    if (evento) evento(texto);
    Chave k = EadChavePem(texto, true);
    std::fill(texto.begin(), texto.end(), '\0');
    return k;
}

static Chave EadChavePublica(const TKaEADGetChave& evento) {
    std::string texto;
    if (evento) evento(texto);
    if (texto.empty())
        throw EKaEADException("Chave RSA Publica não especificada no evento: \"OnGetChavePublica\"");
    // The literal tag decides the format: a text containing it is read as eECFc XML, anything else
    // as a PEM public key.
    if (texto.find("<modulo>") != std::string::npos) return EadChaveDeXmlEcfc(texto);
    return EadChavePem(texto, false);
}

static std::unique_ptr<EVP_MD, EadLiberaMd> EadDigest(TKaEADDgst Digest) {
    const char* nome = TKaEAD::NomeDigest(Digest);
    std::unique_ptr<EVP_MD, EadLiberaMd> md(EVP_MD_fetch(nullptr, nome, nullptr));
    // A name known to NomeDigest can still fail here: the fetch succeeds only if a loaded provider
    // offers that algorithm, which depends on how the library was installed.
    if (!md) throw EKaEADException(std::string("Erro ao carregar Digest: ") + nome);
    return md;
}

// The one engine behind every hash and signature overload. It runs the whole stream through the
// digest in blocks of FBufferSize, so a large file is never held in memory, and then finishes with
// a digest or an RSA signature. The digest is fetched before the key is requested, so an
// unavailable algorithm fails without calling the key handler.
std::string TKaEAD::Motor(std::istream& s, TKaEADDgst Digest, TKaEADDgstOutput OutputType, bool assinar) {
    auto md = EadDigest(Digest);
    Chave chave = assinar ? EadChavePrivada(OnGetChavePrivada) : nullptr;
    std::unique_ptr<EVP_MD_CTX, EadLiberaCtx> ctx(EVP_MD_CTX_new());
    const std::string erro = std::string("Erro ao calcular ") + (assinar ? "a assinatura" : "o resumo") + " com " +
                             NomeDigest(Digest);
    if (!ctx || (assinar ? EVP_DigestSignInit(ctx.get(), nullptr, md.get(), nullptr, chave.get())
                         : EVP_DigestInit_ex(ctx.get(), md.get(), nullptr)) != 1)
        throw EKaEADException(erro);

    const int64_t total = EadTamanho(s);
    std::string bloco(size_t(FBufferSize), '\0');
    int64_t lidos = 0;
    if (OnProgress) OnProgress(0, total);
    // The loop tests gcount and not the stream state, because the last short read sets the fail
    // flag and still delivers bytes. With 10 bytes and a buffer of 4 the reads give 4, 4, 2 and
    // then 0, which ends it. Testing the state would lose the final 2.
    while (s.read(bloco.data(), std::streamsize(bloco.size())), s.gcount() > 0) {
        const size_t n = size_t(s.gcount());
        if ((assinar ? EVP_DigestSignUpdate(ctx.get(), bloco.data(), n) : EVP_DigestUpdate(ctx.get(), bloco.data(), n)) != 1)
            throw EKaEADException(erro);
        lidos += int64_t(n);
        if (OnProgress) OnProgress(lidos, total);
    }
    s.clear();

    std::string saida;
    if (assinar) {
        size_t tamanho = 0;
        // The first call, with a null buffer, only asks for the largest possible size. The second
        // one signs and sets the real size, to which the text is then cut.
        if (EVP_DigestSignFinal(ctx.get(), nullptr, &tamanho) != 1) throw EKaEADException(erro);
        saida.assign(tamanho, '\0');
        if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(saida.data()), &tamanho) != 1)
            throw EKaEADException(erro);
        saida.resize(tamanho);
    } else {
        unsigned char v[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (EVP_DigestFinal_ex(ctx.get(), v, &n) != 1) throw EKaEADException(erro);
        saida.assign(reinterpret_cast<char*>(v), n);
    }
    return EadSaida(saida, OutputType);
}

std::string TKaEAD::CalcularHash(std::string_view AString, TKaEADDgst Digest, TKaEADDgstOutput OutputType) {
    // The stream needs its own copy of the text, as a view cannot back an istringstream.
    std::istringstream s{std::string(AString)};
    return Motor(s, Digest, OutputType, false);
}
std::string TKaEAD::CalcularHash(const std::vector<std::string>& AStringList, TKaEADDgst Digest,
                                 TKaEADDgstOutput OutputType) {
    return CalcularHash(EadLinhas(AStringList), Digest, OutputType);
}
std::string TKaEAD::CalcularHash(std::istream& AStream, TKaEADDgst Digest, TKaEADDgstOutput OutputType) {
    return Motor(AStream, Digest, OutputType, false);
}
std::string TKaEAD::CalcularHashArquivo(const std::string& NomeArquivo, TKaEADDgst Digest,
                                        TKaEADDgstOutput OutputType) {
    // The check comes before opening because Motor would take an unopened file for an empty one
    // and return the digest of no bytes.
    EadValidarArquivo(NomeArquivo);
    std::ifstream f(NomeArquivo, std::ios::binary);
    return Motor(f, Digest, OutputType, false);
}

std::string TKaEAD::CalcularAssinatura(std::string_view AString, TKaEADDgst Digest, TKaEADDgstOutput OutputType) {
    std::istringstream s{std::string(AString)};
    return Motor(s, Digest, OutputType, true);
}
std::string TKaEAD::CalcularAssinatura(const std::vector<std::string>& AStringList, TKaEADDgst Digest,
                                       TKaEADDgstOutput OutputType) {
    return CalcularAssinatura(EadLinhas(AStringList), Digest, OutputType);
}
std::string TKaEAD::CalcularAssinatura(std::istream& AStream, TKaEADDgst Digest, TKaEADDgstOutput OutputType) {
    return Motor(AStream, Digest, OutputType, true);
}
std::string TKaEAD::CalcularAssinaturaArquivo(const std::string& NomeArquivo, TKaEADDgst Digest,
                                              TKaEADDgstOutput OutputType) {
    EadValidarArquivo(NomeArquivo);
    std::ifstream f(NomeArquivo, std::ios::binary);
    return Motor(f, Digest, OutputType, true);
}

// Checks a signature in raw bytes against the first `limite` bytes of the stream, or against all
// of it when `limite` is negative. Without the fallback a mismatch returns false; with it the
// method either returns true or throws, so callers that pass true must expect exceptions for a
// wrong signature.
bool TKaEAD::VerificarBytes(std::istream& s, int64_t limite, const std::string& assinatura, TKaEADDgst Digest,
                            bool fallbackMd5) {
    Chave chave = EadChavePublica(OnGetChavePublica);
    auto md = EadDigest(Digest);
    std::unique_ptr<EVP_MD_CTX, EadLiberaCtx> ctx(EVP_MD_CTX_new());
    // The plain MD5 is computed in the same pass as the verification, so the fallback does not
    // need to read the stream a second time.
    std::unique_ptr<EVP_MD_CTX, EadLiberaCtx> md5(EVP_MD_CTX_new());
    if (!ctx || !md5 || EVP_DigestVerifyInit(ctx.get(), nullptr, md.get(), nullptr, chave.get()) != 1 ||
        EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) != 1)
        throw EKaEADException(std::string("Erro ao verificar a assinatura com ") + NomeDigest(Digest));

    const int64_t total = EadTamanho(s);
    const int64_t fim = limite < 0 ? total : std::min(limite, total);
    std::string bloco(size_t(FBufferSize), '\0');
    int64_t lidos = 0;
    if (OnProgress) OnProgress(0, fim);
    while (lidos < fim) {
        // The read is capped at what remains before fim, so the EAD line after the signed part
        // never enters the digest. With fim 10 and a buffer of 4 the requests are 4, 4 and 2.
        s.read(bloco.data(), std::streamsize(std::min<int64_t>(int64_t(bloco.size()), fim - lidos)));
        const size_t n = size_t(s.gcount());
        if (n == 0) break;
        EVP_DigestVerifyUpdate(ctx.get(), bloco.data(), n);
        EVP_DigestUpdate(md5.get(), bloco.data(), n);
        lidos += int64_t(n);
        if (OnProgress) OnProgress(lidos, fim);
    }
    s.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(assinatura.data());
    // Only 1 means verified; 0 is a mismatch and a negative value an error, and both go on to the
    // fallback or to false.
    if (EVP_DigestVerifyFinal(ctx.get(), bytes, assinatura.size()) == 1) return true;
    if (!fallbackMd5) return false;

    // Signers that encrypt the bare MD5 value: accept when it occurs in the decrypted block.
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int nResumo = 0;
    if (EVP_DigestFinal_ex(md5.get(), resumo, &nResumo) != 1 || nResumo != 16)
        throw EKaEADException("Erro ao calcular MD5 do arquivo sem EAD");
    std::unique_ptr<EVP_PKEY_CTX, EadLiberaPkeyCtx> pctx(EVP_PKEY_CTX_new(chave.get(), nullptr));
    // Without padding removal the recovered block is as long as the modulus, and the buffer is
    // sized from the key for that reason. The padding stays in the block, so the MD5 is searched
    // for inside it.
    std::string bloco128(size_t(EVP_PKEY_get_size(chave.get())), '\0');
    size_t n = bloco128.size();
    if (!pctx || EVP_PKEY_verify_recover_init(pctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx.get(), RSA_NO_PADDING) != 1)
        throw EKaEADException("Erro ao descriptografar EAD");
    // A signature made with another key is often a number above this key's modulus, which
    // the library refuses to decrypt: that is a signature that does not verify, not a fault.
    if (EVP_PKEY_verify_recover(pctx.get(), reinterpret_cast<unsigned char*>(bloco128.data()), &n, bytes,
                                assinatura.size()) != 1)
        throw EKaEADException(kMsgVerificacao);
    // 128 bytes correspond to a 1024-bit key, the size whose signature fills the 256 digits of an
    // EAD line.
    if (n != 128) throw EKaEADException("Erro ao descriptografar EAD");
    bloco128.resize(n);
    if (bloco128.find(std::string(reinterpret_cast<char*>(resumo), 16)) != std::string::npos) return true;
    throw EKaEADException(kMsgVerificacao);
}

bool TKaEAD::VerificarAssinatura(std::string_view AString, const std::string& Assinatura, TKaEADDgst Digest) {
    std::istringstream s{std::string(AString)};
    return VerificarBytes(s, -1, Assinatura, Digest, false);
}
bool TKaEAD::VerificarAssinatura(const std::vector<std::string>& AStringList, const std::string& Assinatura,
                                 TKaEADDgst Digest) {
    return VerificarAssinatura(EadLinhas(AStringList), Assinatura, Digest);
}
bool TKaEAD::VerificarAssinatura(std::istream& AStream, const std::string& Assinatura, TKaEADDgst Digest) {
    return VerificarBytes(AStream, -1, Assinatura, Digest, false);
}

// An EAD is the RSA signature over the MD5 of the content, in upper-case hexadecimal. The
// overloads return the digits alone; AssinarArquivoComEAD puts the "EAD" prefix before them.
std::string TKaEAD::CalcularEAD(std::string_view AString) { return CalcularAssinatura(AString, dgstMD5, outHexa); }
std::string TKaEAD::CalcularEAD(const std::vector<std::string>& AStringList) {
    return CalcularAssinatura(AStringList, dgstMD5, outHexa);
}
std::string TKaEAD::CalcularEAD(std::istream& AStream) { return CalcularAssinatura(AStream, dgstMD5, outHexa); }
std::string TKaEAD::CalcularEADArquivo(const std::string& NomeArquivo) {
    return CalcularAssinaturaArquivo(NomeArquivo, dgstMD5, outHexa);
}

// Signs the file and appends the line, returning it without a line break. With RemoveEADSeExistir
// false, a line already there stays and is signed as part of the content.
std::string TKaEAD::AssinarArquivoComEAD(const std::string& NomeArquivo, bool RemoveEADSeExistir) {
    std::string conteudo = EadLerArquivo(NomeArquivo);
    if (RemoveEADSeExistir) RemoveEAD(conteudo);
    std::string acrescimo;
    // The line break that separates content and signature is part of what is signed: "A" is signed
    // as "A\r\n" and the file becomes "A\r\nEAD...". VerificarEAD checks everything before the
    // line, that break included, so leaving it out of the signature would make verification fail.
    if (conteudo.empty() || conteudo.back() != '\n') acrescimo = "\r\n";
    const std::string linha = "EAD" + CalcularEAD(conteudo + acrescimo);
    // The file is rewritten only once the signature exists: a failed signature leaves it as it was.
    std::ofstream f(NomeArquivo, std::ios::binary | std::ios::trunc);
    f << conteudo << acrescimo << linha;
    // Flushing before the test makes a write error held back by buffering show up here.
    f.flush();
    if (!f) throw EKaEADException("Erro ao gravar LineBreak");
    return linha;
}

std::string TKaEAD::LeEAD(std::istream& AStream) { return EadLeEADTexto(EadLerTudo(AStream)).ead; }
std::string TKaEAD::LeEADArquivo(const std::string& NomeArquivo) {
    return EadLeEADTexto(EadLerArquivo(NomeArquivo)).ead;
}

// Cuts the content where the line starts, which also drops the breaks after it and keeps the one
// before it. Signing again therefore covers the same bytes. Returns the removed line, or an empty
// text with the content unchanged.
std::string TKaEAD::RemoveEAD(std::string& AConteudo) {
    const EadFinal f = EadLeEADTexto(AConteudo);
    if (!f.ead.empty()) AConteudo.resize(f.inicio);
    return f.ead;
}

std::string TKaEAD::RemoveEADArquivo(const std::string& NomeArquivo) {
    std::string conteudo = EadLerArquivo(NomeArquivo);
    const std::string ead = RemoveEAD(conteudo);
    // RemoveEAD only shortens the content from its end, so cutting the file to the new size gives
    // the same bytes without rewriting it. A file without the line is not touched.
    if (!ead.empty()) std::filesystem::resize_file(NomeArquivo, conteudo.size());
    return ead;
}

// With an empty EAD the line is searched for at the end of the stream and only the bytes before it
// are verified. With a given EAD the whole stream is the signed content. The "EAD" prefix is
// optional and its case does not matter.
bool TKaEAD::VerificarEAD(std::istream& AStream, std::string EAD) {
    int64_t limite = -1;
    if (EAD.empty()) {
        const EadFinal f = EadLeEADTexto(EadLerTudo(AStream));
        EAD = f.ead;
        // When no line is found the limit is 0, but EAD is empty too and the check below throws
        // before it is used.
        limite = int64_t(f.inicio);
    }
    if (EAD.size() >= 3 && platform::UpperCase(EAD.substr(0, 3)) == "EAD") EAD.erase(0, 3);
    // The line breaks read with the line are not digits.
    while (!EAD.empty() && (EAD.back() == '\r' || EAD.back() == '\n')) EAD.pop_back();
    if (EAD.empty()) throw EKaEADException("Registro EAD não informado ou não existe no final do Arquivo");
    // The division is of integers, so 256 and 257 characters both pass, and the next line keeps
    // the first 256, which make the 128 bytes of the signature.
    if (EAD.size() / 2 != 128) throw EKaEADException("EAD deve conter 256 caracteres");
    const std::string assinatura = EadBytesDeHexa(EAD.substr(0, 256));
    // The search above may have left the stream at its end; VerificarBytes rewinds it before
    // reading.
    if (VerificarBytes(AStream, limite, assinatura, dgstMD5, true)) return true;
    throw EKaEADException(kMsgVerificacao);
}

bool TKaEAD::VerificarEAD(std::string_view AString) {
    std::istringstream s{std::string(AString)};
    return VerificarEAD(s, "");
}

// The last item is taken as the EAD and removed from the caller's own list, which stays one line
// shorter. The others are joined with CR LF after each, so the signature must have been made over
// that form. If the last item is empty, the line is searched for at the end of the joined text
// instead.
bool TKaEAD::VerificarEAD(std::vector<std::string>& AStringList) {
    if (AStringList.empty()) throw EKaEADException("Conteudo Informado é vazio");
    std::string ead = AStringList.back();
    AStringList.pop_back();
    std::istringstream s{EadLinhas(AStringList)};
    return VerificarEAD(s, ead);
}

bool TKaEAD::VerificarEADArquivo(const std::string& NomeArquivo) {
    EadValidarArquivo(NomeArquivo);
    std::ifstream f(NomeArquivo, std::ios::binary);
    return VerificarEAD(f, "");
}

void TKaEAD::GerarChaves(std::string& AChavePublica, std::string& AChavePrivada) {
    // A 1024-bit key gives signatures of 128 bytes, the only length VerificarEAD accepts; another
    // size here would produce EAD lines it refuses.
    Chave k(EVP_RSA_gen(1024));
    if (!k) throw EKaEADException("Erro ao gerar par de Chaves RSA");
    AChavePrivada = EadPem(k.get(), true);
    AChavePublica = EadPem(k.get(), false);
}

// Opens the PKCS #12 data with the password and returns its RSA key pair as two PEM texts. The
// outputs are assigned only after all checks on the container, so a wrong password leaves them as
// they were.
void TKaEAD::LerChavesPFX(const std::string& ADadosPFX, const std::string& Senha, std::string& AChavePublica,
                          std::string& AChavePrivada) {
    // This must come before the parsing, since older files need the legacy algorithms to be
    // opened.
    EadCarregarProvedores();
    // d2i_PKCS12 moves the pointer it is given, hence a separate variable.
    const auto* p = reinterpret_cast<const unsigned char*>(ADadosPFX.data());
    std::unique_ptr<PKCS12, EadLiberaP12> p12(d2i_PKCS12(nullptr, &p, long(ADadosPFX.size())));
    if (!p12) throw EKaEADException("Erro ao ler PFX");
    EVP_PKEY* k = nullptr;
    X509* cert = nullptr;
    const int ok = PKCS12_parse(p12.get(), Senha.c_str(), &k, &cert, nullptr);
    // The key gets its owner and the certificate is freed before the result is tested, so neither
    // leaks when the test throws. The certificate itself is not used.
    Chave chave(k);
    X509_free(cert);
    if (ok != 1 || !chave || EVP_PKEY_get_base_id(chave.get()) != EVP_PKEY_RSA)
        throw EKaEADException("Erro ao interpretar PFX");
    AChavePrivada = EadPem(chave.get(), true);
    AChavePublica = EadPem(chave.get(), false);
}

void TKaEAD::LerChavesPFX(std::istream& AStreamPFX, const std::string& Senha, std::string& AChavePublica,
                          std::string& AChavePrivada) {
    LerChavesPFX(EadLerTudo(AStreamPFX), Senha, AChavePublica, AChavePrivada);
}

void TKaEAD::LerChavesArquivoPFX(const std::string& AArquivoPFX, const std::string& Senha,
                                 std::string& AChavePublica, std::string& AChavePrivada) {
    LerChavesPFX(EadLerArquivo(AArquivoPFX), Senha, AChavePublica, AChavePrivada);
}

// The public half is taken from the private key, so only the private key handler is called.
std::string TKaEAD::CalcularChavePublica() { return EadPem(EadChavePrivada(OnGetChavePrivada).get(), false); }

void TKaEAD::CalcularModuloeExpoente(std::string& Modulo, std::string& Expoente) {
    Chave k = EadChavePublica(OnGetChavePublica);
    Modulo = EadHexaDeBn(EadParametro(k.get(), OSSL_PKEY_PARAM_RSA_N).get());
    Expoente = EadHexaDeBn(EadParametro(k.get(), OSSL_PKEY_PARAM_RSA_E).get());
}

// The element names are the ones EadChaveDeXmlEcfc looks for, so the produced text can itself be
// returned by the public key handler.
std::string TKaEAD::GerarXMLeECFc(const std::string& NomeSwHouse) {
    std::string modulo, expoente;
    CalcularModuloeExpoente(modulo, expoente);
    return "<?xml version=\"1.0\"?>\r\n\r\n<empresa_desenvolvedora>\r\n  <nome>" + NomeSwHouse +
           "</nome>\r\n  <chave>\r\n    <modulo>" + modulo + "</modulo>\r\n    <expoente_publico>" + expoente +
           "</expoente_publico>\r\n  </chave>\r\n</empresa_desenvolvedora>\r\n";
}

bool TKaEAD::GerarXMLeECFc(const std::string& NomeSwHouse, const std::string& Diretorio) {
    const std::string xml = GerarXMLeECFc(NomeSwHouse);
    std::string pasta = Diretorio;
    // An empty folder stays empty, which puts the file in the current directory; otherwise a slash
    // is added when missing.
    if (!pasta.empty() && pasta.back() != '/') pasta += '/';
    std::ofstream f(pasta + NomeSwHouse + ".xml", std::ios::binary | std::ios::trunc);
    f << xml;
    f.flush();
    if (!f) throw EKaEADException("Erro ao gravar o arquivo: " + pasta + NomeSwHouse + ".xml");
    return true;
}

std::string TKaEAD::ConverteXMLeECFcParaOpenSSL(const std::string& ArquivoXML) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ArquivoXML, ec))
        throw EKaEADException("Arquivo: " + ArquivoXML + " não encontrado!");
    return EadPem(EadChaveDeXmlEcfc(EadLerArquivo(ArquivoXML)).get(), false);
}

// Builds the OpenSSH line from three fields in fixed order: the type, the exponent and the
// modulus. ConverterChavePublicaDeOpenSSH reads them back in that same order.
std::string TKaEAD::ConverteChavePublicaParaOpenSSH() {
    Chave k = EadChavePublica(OnGetChavePublica);
    std::string blob;
    EadCampoSsh(blob, "ssh-rsa");
    EadCampoSsh(blob, EadBytesDeHexa(EadHexaDeBn(EadParametro(k.get(), OSSL_PKEY_PARAM_RSA_E).get())));
    // SSH numbers are signed, and the modulus normally has its top bit set; the zero byte in front
    // keeps it positive. The usual exponent, 01 00 01, needs none.
    EadCampoSsh(blob, std::string(1, '\0') + EadBytesDeHexa(EadHexaDeBn(EadParametro(k.get(), OSSL_PKEY_PARAM_RSA_N).get())));
    return "ssh-rsa " + platform::Trim(platform::Base64Encode(blob));
}

// Takes the second blank-separated field as the Base64 part, or the first when there is no blank.
// For "ssh-rsa AAAA x", ini is 8 and b2 is 12, so "AAAA" is decoded and the trailing comment
// ignored.
std::string TKaEAD::ConverterChavePublicaDeOpenSSH(const std::string& AChavePublicaOpenSSH) {
    const std::string invalido = "Conteudo de chave Publica de OpenSSH inválido";
    const size_t b1 = AChavePublicaOpenSSH.find(' ');
    const size_t ini = b1 == std::string::npos ? 0 : b1 + 1;
    const size_t b2 = AChavePublicaOpenSSH.find(' ', ini);
    std::string blob;
    if (!platform::Base64Decode(AChavePublicaOpenSSH.substr(ini, b2 == std::string::npos ? std::string::npos : b2 - ini),
                                blob))
        throw EKaEADException(invalido);
    size_t pos = 0;
    std::string tipo, e, n;
    if (!EadLerCampoSsh(blob, pos, tipo) || tipo != "ssh-rsa" || !EadLerCampoSsh(blob, pos, e) ||
        !EadLerCampoSsh(blob, pos, n))
        throw EKaEADException(invalido);
    // The bytes are read as an unsigned number, most significant first, so the zero byte in front
    // of a modulus does not change its value.
    Bn be(BN_bin2bn(reinterpret_cast<const unsigned char*>(e.data()), int(e.size()), nullptr));
    Bn bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()), int(n.size()), nullptr));
    Chave k = be && bn ? EadChaveRsaPublica(bn.get(), be.get()) : nullptr;
    if (!k) throw EKaEADException(invalido);
    return EadPem(k.get(), false);
}

// Computes the digest in one call on the caller's bytes, without the copy, the stream and the
// progress events of Motor. The result is 32 upper-case digits, the same form MD5FromFile gives.
std::string TKaEAD::MD5FromString(std::string_view AString) {
    unsigned char v[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(AString.data(), AString.size(), v, &n, EVP_md5(), nullptr) != 1)
        throw EKaEADException("Erro ao carregar Digest: md5");
    return EadHexa(std::string(reinterpret_cast<char*>(v), n));
}

std::string TKaEAD::MD5FromFile(const std::string& APathArquivo) {
    return CalcularHashArquivo(APathArquivo, dgstMD5, outHexa);
}
