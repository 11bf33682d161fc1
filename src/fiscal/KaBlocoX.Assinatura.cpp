// KaBlocoX.Assinatura: see KaBlocoX.Assinatura.h.
#include "fiscal/KaBlocoX.Assinatura.h"

#include <memory>
#include <mutex>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <xmlsec/crypto.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include "fiscal/KaBlocoX.Comum.h"

namespace {

// The library and its crypto back end once per process.
void IniciarXmlSec() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        xmlInitParser();
        ok = xmlSecInit() >= 0 && xmlSecCheckVersion() == 1 && xmlSecCryptoAppInit(nullptr) >= 0 &&
             xmlSecCryptoInit() >= 0;
    });
    if (!ok) throw EKaBlocoXException("Erro ao iniciar a biblioteca de assinatura XML");
}

struct LiberarDoc {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct LiberarCtx {
    void operator()(xmlSecDSigCtx* c) const { xmlSecDSigCtxDestroy(c); }
};

// The template's line breaks go before signing, so the signed file stays one line.
void RemoverQuebras(xmlNode* no) {
    for (xmlNode* filho = no->children; filho;) {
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
            xmlNodeSetContent(filho, reinterpret_cast<const xmlChar*>(limpo.c_str()));
        } else {
            JuntarLinhas(filho);
        }
    }
}

}  // namespace

std::string AssinarXMLBlocoX(const std::string& xml, const std::string& arquivoPFX, const std::string& senha) {
    IniciarXmlSec();
    // No network, no DTD, no entity expansion: the text is ours, but the rule holds.
    std::unique_ptr<xmlDoc, LiberarDoc> doc(
        xmlReadMemory(xml.data(), int(xml.size()), nullptr, "UTF-8", XML_PARSE_NONET | XML_PARSE_NOBLANKS));
    if (!doc || !xmlDocGetRootElement(doc.get())) throw EKaBlocoXException("XML inválido para assinatura");
    xmlNode* raiz = xmlDocGetRootElement(doc.get());

    xmlNode* assinatura =
        xmlSecTmplSignatureCreate(doc.get(), xmlSecTransformInclC14NId, xmlSecTransformRsaSha1Id, nullptr);
    if (!assinatura) throw EKaBlocoXException("Erro ao criar a assinatura XML");
    xmlAddChild(raiz, assinatura);
    xmlNode* referencia = xmlSecTmplSignatureAddReference(assinatura, xmlSecTransformSha1Id, nullptr,
                                                          reinterpret_cast<const xmlChar*>(""), nullptr);
    if (!referencia || !xmlSecTmplReferenceAddTransform(referencia, xmlSecTransformEnvelopedId) ||
        !xmlSecTmplReferenceAddTransform(referencia, xmlSecTransformInclC14NId))
        throw EKaBlocoXException("Erro ao criar a assinatura XML");
    xmlNode* keyInfo = xmlSecTmplSignatureEnsureKeyInfo(assinatura, nullptr);
    xmlNode* x509 = keyInfo ? xmlSecTmplKeyInfoAddX509Data(keyInfo) : nullptr;
    if (!x509 || !xmlSecTmplX509DataAddCertificate(x509)) throw EKaBlocoXException("Erro ao criar a assinatura XML");
    RemoverQuebras(assinatura);

    std::unique_ptr<xmlSecDSigCtx, LiberarCtx> ctx(xmlSecDSigCtxCreate(nullptr));
    if (!ctx) throw EKaBlocoXException("Erro ao criar a assinatura XML");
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
    const size_t at = xml.rfind(fecho);
    if (at == std::string::npos) throw EKaBlocoXException("XML inválido para assinatura");
    return xml.substr(0, at) + sig + xml.substr(at);
}
