// KaBlocoX.Assinatura: see KaBlocoX.Assinatura.h.
#include "fiscal/KaBlocoX.Assinatura.h"

#include <memory>
#include <mutex>

#include <cstdio>

#include <libxml/parser.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <libxml/tree.h>
#include <xmlsec/crypto.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include "fiscal/KaBlocoX.Comum.h"
#include "platform/core/Base64.h"

namespace {

// Signs an XML text with an enveloped RSA-SHA1 signature and puts the Signature element before the
// root's closing tag. Two paths lead there: one parses the text and lets xmlsec digest and sign
// it, the other takes a digest computed beforehand, assembles the element from fixed strings and
// signs with OpenSSL alone. The direct path hands over to the library path when its input or
// certificate file does not fit. Both must describe the same algorithms and transforms, so the
// template calls and the fixed strings have to change together.
struct LiberarDoc {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct LiberarCtx {
    void operator()(xmlSecDSigCtx* c) const { xmlSecDSigCtxDestroy(c); }
};

// The template's line breaks go before signing, so the signed file stays one line.
void RemoverQuebras(xmlNode* no) {
    for (xmlNode* filho = no->children; filho;) {
        // The next sibling is taken first, because the current node may be freed below.
        xmlNode* proximo = filho->next;
        if (filho->type == XML_TEXT_NODE && xmlIsBlankNode(filho)) {
            xmlUnlinkNode(filho);
            xmlFreeNode(filho);
        } else if (filho->type == XML_ELEMENT_NODE) {
            RemoverQuebras(filho);
        }
        filho = proximo;
    }
}

// The library writes the signature value and the certificate between line breaks; both lie
// outside SignedInfo, so the file keeps to one line without touching what was signed.
void JuntarLinhas(xmlNode* no) {
    // Descends until it meets one of the two elements, then replaces its content: "AB\nCD" becomes
    // "ABCD".
    for (xmlNode* filho = no->children; filho; filho = filho->next) {
        if (filho->type != XML_ELEMENT_NODE) continue;
        const std::string nome = reinterpret_cast<const char*>(filho->name);
        if (nome == "SignatureValue" || nome == "X509Certificate") {
            xmlChar* conteudo = xmlNodeGetContent(filho);
            std::string texto = conteudo ? reinterpret_cast<const char*>(conteudo) : "";
            xmlFree(conteudo);
            std::string limpo;
            for (char c : texto)
                if (c != '\n' && c != '\r') limpo += c;
            // xmlNodeSetContent expects escaped text; base64 holds neither & nor <, so it can go
            // in as it is.
            xmlNodeSetContent(filho, reinterpret_cast<const xmlChar*>(limpo.c_str()));
        } else {
            JuntarLinhas(filho);
        }
    }
}

}  // namespace

void IniciarBibliotecaAssinaturaXML() {
    static std::once_flag once;
    // Keeps the outcome of the single attempt: after a failed start each later call raises the
    // same error without trying again.
    static bool ok = false;
    std::call_once(once, [] {
        xmlInitParser();
        // The order matters: libxml2 first, then xmlsec, then its crypto back end. The && chain
        // stops at the first step that fails.
        ok = xmlSecInit() >= 0 && xmlSecCheckVersion() == 1 && xmlSecCryptoAppInit(nullptr) >= 0 &&
             xmlSecCryptoInit() >= 0;
    });
    if (!ok) throw EKaBlocoXException("Erro ao iniciar a biblioteca de assinatura XML");
}

std::string AssinarXMLBlocoX(const std::string& xml, const std::string& arquivoPFX, const std::string& senha) {
    // Needed before the xmlsec calls below; repeated calls cost only the once check.
    IniciarBibliotecaAssinaturaXML();
    // No network, no DTD, no entity expansion: the text is ours, but the rule holds.
    std::unique_ptr<xmlDoc, LiberarDoc> doc(
        xmlReadMemory(xml.data(), int(xml.size()), nullptr, "UTF-8", XML_PARSE_NONET | XML_PARSE_NOBLANKS));
    if (!doc || !xmlDocGetRootElement(doc.get())) throw EKaBlocoXException("XML inválido para assinatura");
    xmlNode* raiz = xmlDocGetRootElement(doc.get());

    xmlNode* assinatura =
        xmlSecTmplSignatureCreate(doc.get(), xmlSecTransformInclC14NId, xmlSecTransformRsaSha1Id, nullptr);
    if (!assinatura) throw EKaBlocoXException("Erro ao criar a assinatura XML");
    // From here the document owns the signature node, so the exceptions below need no separate
    // cleanup for it.
    xmlAddChild(raiz, assinatura);
    // The empty URI refers to the whole document. The enveloped transform then leaves the
    // Signature element out of the digest, without which the signature would have to cover itself.
    xmlNode* referencia = xmlSecTmplSignatureAddReference(assinatura, xmlSecTransformSha1Id, nullptr,
                                                          reinterpret_cast<const xmlChar*>(""), nullptr);
    if (!referencia || !xmlSecTmplReferenceAddTransform(referencia, xmlSecTransformEnvelopedId) ||
        !xmlSecTmplReferenceAddTransform(referencia, xmlSecTransformInclC14NId))
        throw EKaBlocoXException("Erro ao criar a assinatura XML");
    xmlNode* keyInfo = xmlSecTmplSignatureEnsureKeyInfo(assinatura, nullptr);
    xmlNode* x509 = keyInfo ? xmlSecTmplKeyInfoAddX509Data(keyInfo) : nullptr;
    // The empty X509Certificate node asks xmlsec to fill in the certificate when it signs.
    if (!x509 || !xmlSecTmplX509DataAddCertificate(x509)) throw EKaBlocoXException("Erro ao criar a assinatura XML");
    // Must come before signing: blanks inside SignedInfo are part of what is signed, so removing
    // them later would break the signature.
    RemoverQuebras(assinatura);

    std::unique_ptr<xmlSecDSigCtx, LiberarCtx> ctx(xmlSecDSigCtxCreate(nullptr));
    if (!ctx) throw EKaBlocoXException("Erro ao criar a assinatura XML");
    // The context takes over the key and frees it when it is destroyed.
    ctx->signKey = xmlSecCryptoAppKeyLoad(arquivoPFX.c_str(), xmlSecKeyDataFormatPkcs12, senha.c_str(), nullptr,
                                          nullptr);
    if (!ctx->signKey) throw EKaBlocoXException("Erro ao ler o certificado: arquivo ou senha inválidos");
    if (xmlSecDSigCtxSign(ctx.get(), assinatura) < 0) throw EKaBlocoXException("Erro ao assinar o XML");
    JuntarLinhas(assinatura);

    // The original bytes stay as they were; the Signature element joins them before the
    // root's closing tag.
    xmlBuffer* buffer = xmlBufferCreate();
    xmlNodeDump(buffer, doc.get(), assinatura, 0, 0);
    const std::string sig(reinterpret_cast<const char*>(xmlBufferContent(buffer)), size_t(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    const std::string fecho = std::string("</") + reinterpret_cast<const char*>(raiz->name) + ">";
    // Searches from the end, since the root's closing tag is the last one with that name.
    const size_t at = xml.rfind(fecho);
    if (at == std::string::npos) throw EKaBlocoXException("XML inválido para assinatura");
    // The digest was taken from the tree parsed with XML_PARSE_NOBLANKS, while the result keeps
    // the original bytes. The input must therefore have no blanks between its elements, or the two
    // could differ.
    return xml.substr(0, at) + sig + xml.substr(at);
}

// Named: the library is built in unity batches.
namespace kablocox_assinatura {

// The pieces of the Signature element around its three values, as the library writes them
// for the template above, and of its SignedInfo in canonical form (what is signed).
constexpr const char* kC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
// Ends just where the digest value goes in. This is the form written to the file, with empty
// elements in their short form.
const std::string kAssinaturaInicio =
    std::string("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><CanonicalizationMethod "
                "Algorithm=\"") + kC14N +
    "\"/><SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/><Reference URI=\"\"><Transforms>"
    "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/><Transform Algorithm=\"" +
    kC14N + "\"/></Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue>";
// The same SignedInfo as a verifier will canonicalise it: empty elements opened and closed, and
// the namespace inherited from Signature written out. It holds while the root declares no prefixed
// namespace, which inclusive C14N would carry in here.
const std::string kSignedInfoInicio =
    std::string("<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><CanonicalizationMethod Algorithm=\"") +
    kC14N +
    "\"></CanonicalizationMethod><SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\">"
    "</SignatureMethod><Reference URI=\"\"><Transforms><Transform "
    "Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"></Transform><Transform Algorithm=\"" +
    kC14N +
    "\"></Transform></Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"></DigestMethod>"
    "<DigestValue>";
constexpr const char* kSignedInfoFim = "</DigestValue></Reference></SignedInfo>";

// Owns the three OpenSSL objects and frees them on every way out, exceptions included; the free
// functions accept null. Pass it by reference, as a copy would free the same objects twice.
struct ChaveECertificado {
    EVP_PKEY* chave = nullptr;
    X509* certificado = nullptr;
    STACK_OF(X509)* cadeia = nullptr;
    ~ChaveECertificado() {
        EVP_PKEY_free(chave);
        X509_free(certificado);
        sk_X509_pop_free(cadeia, X509_free);
    }
};

// The key and its certificate alone; false when the file does not read, the password does
// not open it or it carries more certificates (the library decides those cases).
bool LerPFX(const std::string& arquivo, const std::string& senha, ChaveECertificado& r) {
    FILE* f = std::fopen(arquivo.c_str(), "rb");
    if (!f) return false;
    PKCS12* p12 = d2i_PKCS12_fp(f, nullptr);
    std::fclose(f);
    if (!p12) return false;
    const bool ok = PKCS12_parse(p12, senha.c_str(), &r.chave, &r.certificado, &r.cadeia) == 1;
    PKCS12_free(p12);
    // SignedInfo names rsa-sha1, so a key of another type is turned down here, as is a file with
    // further certificates.
    return ok && r.chave && r.certificado && EVP_PKEY_get_base_id(r.chave) == EVP_PKEY_RSA &&
           (!r.cadeia || sk_X509_num(r.cadeia) == 0);
}

std::string ComoTexto(const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Control characters make the text no XML: the library path refuses it with its message.
bool SemControles(const std::string& s) {
    // The byte must be unsigned: as signed char, UTF-8 bytes from 0x80 up would be negative and
    // count as control characters. Tabs and line breaks count too.
    for (unsigned char c : s)
        if (c < 0x20) return false;
    return true;
}

}  // namespace kablocox_assinatura

using namespace kablocox_assinatura;

std::string AssinarXMLBlocoXCanonico(const std::string& xml, const std::string& canonico,
                                     const std::string& arquivoPFX, const std::string& senha) {
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int nResumo = 0;
    // A refused text or a failed digest is no error here; the library path then works from the XML
    // itself.
    if (!SemControles(canonico) ||
        EVP_Digest(canonico.data(), canonico.size(), resumo, &nResumo, EVP_sha1(), nullptr) != 1)
        return AssinarXMLBlocoX(xml, arquivoPFX, senha);
    return AssinarXMLBlocoXComResumo(xml, ComoTexto(resumo, nResumo), arquivoPFX, senha);
}

std::string AssinarXMLBlocoXComResumo(const std::string& xml, const std::string& resumoSHA1,
                                      const std::string& arquivoPFX, const std::string& senha) {
    std::string elemento;
    size_t at = 0;
    // The element is built apart from the text, so on false nothing has to be undone before the
    // library path starts.
    if (!ElementoAssinaturaBlocoX(xml, resumoSHA1, arquivoPFX, senha, elemento, at))
        return AssinarXMLBlocoX(xml, arquivoPFX, senha);
    std::string r;
    r.reserve(xml.size() + elemento.size());
    r.append(xml, 0, at);
    r += elemento;
    r.append(xml, at, std::string::npos);
    return r;
}

// Finds the insertion offset, loads the key, signs the prepared SignedInfo and assembles the
// element. False means the library path must sign; once the key is loaded, failures raise an
// exception instead. The two outputs are written only at the end.
bool ElementoAssinaturaBlocoX(const std::string& xml, const std::string& resumoSHA1, const std::string& arquivoPFX,
                              const std::string& senha, std::string& elemento, size_t& posicao) {
    ChaveECertificado k;
    // The root's closing tag, named by the file's first element after the declaration.
    size_t inicio = 0;
    // With the declaration <?xml version="1.0" encoding="UTF-8"?> of 38 characters, the root's "<"
    // is found at offset 38. Without a declaration the root is taken to start at offset 0.
    if (xml.compare(0, 5, "<?xml") == 0) {
        const size_t declaracao = xml.find("?>");
        inicio = declaracao == std::string::npos ? declaracao : xml.find('<', declaracao);
    }
    // For "<ReducaoZ Versao=..." at 38 the name ends at the space at 47, which gives
    // "</ReducaoZ>". A position not found is passed along as npos and ends in an empty closing
    // tag.
    const size_t fimNome = inicio == std::string::npos ? inicio : xml.find_first_of(" />", inicio + 1);
    const std::string fecho = fimNome != std::string::npos && fimNome > inicio + 1
                                  ? "</" + xml.substr(inicio + 1, fimNome - inicio - 1) + ">"
                                  : std::string();
    const size_t at = fecho.empty() ? std::string::npos : xml.rfind(fecho);
    // A raw SHA-1 digest has 20 bytes. The cheap checks come first, so the certificate file is
    // read only when the rest fits.
    if (resumoSHA1.size() != 20 || at == std::string::npos || !LerPFX(arquivoPFX, senha, k)) return false;

    // This one string goes into both the signed form and the written element; they must carry the
    // same value.
    const std::string digest = platform::Base64Encode(resumoSHA1);
    const std::string signedInfo = kSignedInfoInicio + digest + kSignedInfoFim;

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t nAssinatura = 0;
    // The call with a null buffer signs nothing and only reports the size to reserve, 256 bytes
    // for a 2048-bit RSA key.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, k.chave) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &nAssinatura, reinterpret_cast<const unsigned char*>(signedInfo.data()),
                       signedInfo.size()) != 1)
        throw EKaBlocoXException("Erro ao assinar o XML");
    std::string assinatura(nAssinatura, '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &nAssinatura,
                       reinterpret_cast<const unsigned char*>(signedInfo.data()), signedInfo.size()) != 1)
        throw EKaBlocoXException("Erro ao assinar o XML");
    // The second call sets the length really written, which may be below the size reported before.
    assinatura.resize(nAssinatura);

    unsigned char* der = nullptr;
    // With a null pointer passed in, i2d_X509 allocates the buffer itself, and it has to be
    // released with OPENSSL_free.
    const int nDer = i2d_X509(k.certificado, &der);
    if (nDer <= 0) throw EKaBlocoXException("Erro ao assinar o XML");
    const std::string certificado = platform::Base64Encode(ComoTexto(der, size_t(nDer)));
    OPENSSL_free(der);

    elemento.clear();
    elemento.reserve(kAssinaturaInicio.size() + 2048);
    elemento += kAssinaturaInicio;
    elemento += digest;
    // Closes the written SignedInfo with the same tags as kSignedInfoFim; the two must stay alike.
    elemento += "</DigestValue></Reference></SignedInfo><SignatureValue>";
    elemento += platform::Base64Encode(assinatura);
    elemento += "</SignatureValue><KeyInfo><X509Data><X509Certificate>";
    elemento += certificado;
    elemento += "</X509Certificate></X509Data></KeyInfo></Signature>";
    // An offset into the caller's xml: the element belongs directly before the byte at this
    // position.
    posicao = at;
    return true;
}
