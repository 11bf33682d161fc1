// KaBlocoX.Comum: the Redução Z and stock writers and the rules of their values (see
// KaBlocoX.Comum.h).
#include "fiscal/KaBlocoX.Comum.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <fstream>

#include <openssl/evp.h>
#include <string_view>

#include "fiscal/KaBlocoX.Assinatura.h"
#include "fiscal/KaBlocoX.h"
#include "platform/core/Convert.h"
#include "platform/core/Text.h"

const char* TipoCodigoToStr(TKaBlocoX_TipoCodigo t) {
    static const char* const textos[] = {"GTIN", "EAN", "Proprio"};
    return textos[t];
}
const char* SitTributariaToStr(TKaBlocoX_SitTributaria s) {
    static const char* const textos[] = {"Isento", "Nao tributado", "Substituicao tributaria", "Tributado pelo ICMS",
                                         "Tributado pelo ISSQN"};
    return textos[s];
}
const char* IpptToStr(TKaBlocoX_Ippt i) {
    static const char* const textos[] = {"Proprio", "Terceiros"};
    return textos[i];
}

namespace kablocox {

namespace {

// The letter without its accent; other characters outside ASCII become a blank.
char SemAcento(char32_t c) {
    static const std::u32string com = U"ÁÀÂÃÄáàâãäÉÈÊËéèêëÍÌÎÏíìîïÓÒÔÕÖóòôõöÚÙÛÜúùûüÇçÑñ";
    static const char* const sem = "AAAAAaaaaaEEEEeeeeIIIIiiiiOOOOOoooooUUUUuuuuCcNn";
    if (c < 0x80) return char(c);
    const size_t at = com.find(c);
    return at == std::u32string::npos ? ' ' : sem[at];
}

}  // namespace

bool TextoSimples(const std::string& texto) {
    bool simples = !texto.empty() && texto.front() != ' ' && texto.back() != ' ';
    for (size_t i = 0; simples && i < texto.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(texto[i]);
        simples = c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'' &&
                  !(c == ' ' && texto[i - 1] == ' ');
    }
    return simples;
}

std::string LimparTexto(const std::string& texto) {
    // Most texts (codes, units, fixed descriptions) are plain ASCII with nothing to change.
    if (TextoSimples(texto)) return texto;
    std::string ascii;
    for (char32_t c : platform::Utf8Decode(texto)) {
        const char a = SemAcento(c);
        ascii += (a == '\t' || a == '\r' || a == '\n') ? ' ' : a;
    }
    std::string r;
    for (char c : platform::Trim(ascii)) {
        if (c == ' ' && !r.empty() && r.back() == ' ') continue;
        switch (c) {
            case '&': r += "&amp;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '"': r += "&quot;"; break;
            case '\'': r += "&#39;"; break;
            default: r += c;
        }
    }
    return r;
}

std::string Decimal(double valor, int casas) {
    // As printf's "%.*f" in the C locale writes it, without the locale and format parsing.
    char b[400];
    const auto r = std::to_chars(b, b + sizeof b, valor, std::chars_format::fixed, casas);
    if (r.ec == std::errc()) return std::string(b, r.ptr);
    std::snprintf(b, sizeof b, "%.*f", casas, valor);
    return b;
}

std::string ZerosAEsquerda(int64_t valor, size_t digitos) {
    std::string s = std::to_string(valor < 0 ? -valor : valor);
    if (s.size() < digitos) s.insert(0, digitos - s.size(), '0');
    return valor < 0 ? "-" + s : s;
}

}  // namespace kablocox

namespace {

// The one-line XML of a file, element by element. As it writes, the writer digests the
// same document in canonical form, which the enveloped signature signs, so the signer needs
// neither to parse the file nor to canonicalise it. The canonical form is the file without
// its declaration, with empty elements opened and closed and quotes as plain characters in
// text: the digest reads the file's own bytes and takes a replacement only where the two
// differ, so a large file is held once. The text goes into a buffer sized ahead, each
// element at once: a day's file has tens of thousands of them.
class TEscritor {
public:
    explicit TEscritor(size_t tamanhoPrevisto) : sha_(EVP_MD_CTX_new()) {
        // With room for the Signature element, which goes in without moving the text.
        xml_.reserve(tamanhoPrevisto + 4096);
        Bytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        lido_ = fim_;
        if (!sha_ || EVP_DigestInit_ex(sha_, EVP_sha1(), nullptr) != 1) valido_ = false;
    }
    ~TEscritor() { EVP_MD_CTX_free(sha_); }
    TEscritor(const TEscritor&) = delete;
    TEscritor& operator=(const TEscritor&) = delete;

    void Abrir(std::string_view tag, std::string_view atributos = {}) {
        char* p = Espaco(tag.size() + atributos.size() + 2);
        *p++ = '<';
        p = Copiar(p, tag);
        p = Copiar(p, atributos);
        *p = '>';
    }
    void Fechar(std::string_view tag) {
        char* p = Espaco(tag.size() + 3);
        *p++ = '<';
        *p++ = '/';
        p = Copiar(p, tag);
        *p = '>';
        if (fim_ - lido_ >= kBloco) Digerir();
    }
    // A value already formatted (numbers, dates, fixed names).
    template <size_t N>
    void Valor(const char (&tag)[N], std::string_view valor) {
        constexpr size_t n = N - 1;
        if (valor.empty()) return Vazio(std::string_view(tag, n));
        char* p = Espaco(2 * n + valor.size() + 5);
        *p++ = '<';
        std::memcpy(p, tag, n);
        p += n;
        *p++ = '>';
        p = Copiar(p, valor);
        *p++ = '<';
        *p++ = '/';
        std::memcpy(p, tag, n);
        p += n;
        *p = '>';
    }
    // A number with `casas` decimals, as kablocox::Decimal writes it.
    template <size_t N>
    void Decimal(const char (&tag)[N], double valor, int casas) {
        char b[64];
        const auto r = std::to_chars(b, b + sizeof b, valor, std::chars_format::fixed, casas);
        if (r.ec == std::errc()) return Valor(tag, std::string_view(b, size_t(r.ptr - b)));
        Valor(tag, kablocox::Decimal(valor, casas));
    }
    // A text, cleaned; its entities for quotes are plain characters in canonical form.
    template <size_t N>
    void Texto(const char (&tag)[N], const std::string& texto) {
        // Most texts (codes, units, fixed descriptions) go in as they are.
        if (kablocox::TextoSimples(texto)) return Valor(tag, texto);
        const std::string limpo = kablocox::LimparTexto(texto);
        bool especial = false;
        for (unsigned char c : limpo) {
            if (c < 0x20) valido_ = false;  // no XML: the signer reads the file and refuses it
            if (c == '&') especial = true;
        }
        if (!especial) return Valor(tag, limpo);
        Abrir(std::string_view(tag, N - 1));
        Digerir();
        Copiar(Espaco(limpo.size()), limpo);
        lido_ = fim_;
        std::string canonico;
        for (size_t i = 0; i < limpo.size(); ++i) {
            if (limpo.compare(i, 6, "&quot;") == 0) {
                canonico += '"';
                i += 5;
            } else if (limpo.compare(i, 5, "&#39;") == 0) {
                canonico += '\'';
                i += 4;
            } else {
                canonico += limpo[i];
            }
        }
        Atualizar(canonico);
        char* p = Espaco(N + 2);
        *p++ = '<';
        *p++ = '/';
        std::memcpy(p, tag, N - 1);
        p[N - 1] = '>';
    }

    // The SHA-1 of the canonical form; empty when it could not be computed or the text
    // holds characters no XML may.
    std::string Resumo() {
        Digerir();
        if (!valido_) return {};
        unsigned char r[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (EVP_DigestFinal_ex(sha_, r, &n) != 1) return {};
        return std::string(reinterpret_cast<const char*>(r), n);
    }
    // The text written, once at the end.
    std::string Tomar() {
        xml_.resize(fim_);
        return std::move(xml_);
    }

private:
    static constexpr size_t kBloco = 256 * 1024;
    static constexpr size_t kTrecho = 16 * 1024;

    // n bytes at the end of the text, to be written at once. The string grows by a few
    // pages at a time: the zeros it writes stay in cache until the text overwrites them.
    char* Espaco(size_t n) {
        if (xml_.size() - fim_ < n) xml_.resize(fim_ + std::max(n, kTrecho));
        char* p = xml_.data() + fim_;
        fim_ += n;
        return p;
    }
    static char* Copiar(char* p, std::string_view s) {
        if (!s.empty()) std::memcpy(p, s.data(), s.size());
        return p + s.size();
    }
    void Bytes(std::string_view s) { Copiar(Espaco(s.size()), s); }
    // An empty element: short in the file, opened and closed in canonical form.
    void Vazio(std::string_view tag) {
        Digerir();
        char* p = Espaco(tag.size() + 3);
        *p++ = '<';
        p = Copiar(p, tag);
        *p++ = '/';
        *p = '>';
        lido_ = fim_;
        std::string canonico;
        canonico.reserve(2 * tag.size() + 5);
        canonico += '<';
        canonico += tag;
        canonico += "></";
        canonico += tag;
        canonico += '>';
        Atualizar(canonico);
    }
    void Atualizar(std::string_view bytes) {
        if (valido_ && !bytes.empty() && EVP_DigestUpdate(sha_, bytes.data(), bytes.size()) != 1) valido_ = false;
    }
    // The file's bytes not digested yet, which the canonical form shares.
    void Digerir() {
        Atualizar(std::string_view(xml_.data() + lido_, fim_ - lido_));
        lido_ = fim_;
    }

    std::string xml_;  // sized ahead: the text is its first fim_ bytes
    size_t fim_ = 0;
    EVP_MD_CTX* sha_;
    size_t lido_ = 0;  // the file's bytes up to here are digested (the declaration is not)
    bool valido_ = true;
};

void Cabecalho(TEscritor& w, const TKaBlocoX& bx, const char* raiz) {
    w.Abrir(raiz, " Versao=\"1.0\"");
    w.Abrir("Mensagem");
    w.Abrir("Estabelecimento");
    w.Texto("Ie", bx.Estabelecimento.Ie);
    w.Fechar("Estabelecimento");
    w.Abrir("PafEcf");
    w.Texto("NumeroCredenciamento", bx.PafECF.NumeroCredenciamento);
    w.Fechar("PafEcf");
}

void Item(TEscritor& w, const TKaBlocoX_Produto& p, bool servico, TVersaoER versao) {
    w.Texto("Descricao", p.Descricao);
    if (versao == erv0204) {
        w.Texto("Codigo", p.Codigo.CodigoProprio);
        w.Valor("CodigoTipo", TipoCodigoToStr(p.Codigo.Tipo));
    } else {
        w.Texto("CodigoGTIN", p.Codigo.CodigoGTIN);
        w.Texto("CodigoCEST", p.Codigo.CodigoCEST);
        w.Texto("CodigoNCMSH", p.Codigo.CodigoNCMSH);
        w.Texto("CodigoProprio", p.Codigo.CodigoProprio);
    }
    w.Decimal("Quantidade", p.Quantidade, servico ? 2 : 3);
    w.Texto("Unidade", p.Unidade);
    if (versao == erv0204) {
        w.Decimal("ValorUnitario", p.ValorUnitario, 2);
    } else {
        w.Decimal("ValorDesconto", p.ValorDesconto, 2);
        w.Decimal("ValorAcrescimo", p.ValorAcrescimo, 2);
        w.Decimal("ValorCancelamento", p.ValorCancelamento, 2);
        w.Decimal("ValorTotalLiquido", p.ValorTotalLiquido, 2);
    }
}

}  // namespace

void TKaBlocoX_BaseFile::GerarXML(bool) { throw EKaBlocoXException("Método não implementado \"GerarXML\""); }

void TKaBlocoX_BaseFile::SaveToFile(const std::string& AXmlFileName, bool AAssinar) {
    GerarXML(AAssinar);
    std::ofstream f(AXmlFileName, std::ios::binary | std::ios::trunc);
    if (!f) throw EKaBlocoXException("Não foi possível gravar o arquivo " + AXmlFileName);
    f << (xmlAssinado_->empty() ? xmlOriginal_ : *xmlAssinado_) << "\r\n";
    if (!f) throw EKaBlocoXException("Não foi possível gravar o arquivo " + AXmlFileName);
}

const std::string& TKaBlocoX_BaseFile::XMLOriginal() const {
    if (originalPendente_) {
        const std::string& a = *xmlAssinado_;
        xmlOriginal_.reserve(a.size() - assinaturaTamanho_);
        xmlOriginal_.assign(a, 0, assinaturaInicio_);
        xmlOriginal_.append(a, assinaturaInicio_ + assinaturaTamanho_, std::string::npos);
        originalPendente_ = false;
    }
    return xmlOriginal_;
}

const std::string& TKaBlocoX_BaseFile::XMLAssinado() const { return *xmlAssinado_; }

std::shared_ptr<const std::string> TKaBlocoX_BaseFile::CompartilharAssinado(const std::string& texto) const {
    return xmlAssinado_.get() == &texto ? xmlAssinado_ : nullptr;
}

std::string& TKaBlocoX_BaseFile::AssinadoProprio() {
    if (xmlAssinado_.use_count() > 1) xmlAssinado_ = std::make_shared<std::string>();
    return *xmlAssinado_;
}

void TKaBlocoX_BaseFile::Limpar() {
    xmlOriginal_.clear();
    originalPendente_ = false;
    AssinadoProprio().clear();
}

void TKaBlocoX_BaseFile::Concluir(std::string&& xml, const std::string& resumoCanonico, bool assinar) {
    xmlOriginal_ = std::move(xml);
    if (!assinar) return;
    const auto& c = owner_.Configuracoes.Certificados;
    std::string elemento;
    size_t at = 0;
    if (resumoCanonico.empty() || !ElementoAssinaturaBlocoX(xmlOriginal_, resumoCanonico, c.ArquivoPFX, c.Senha,
                                                            elemento, at)) {
        AssinadoProprio() = AssinarXMLBlocoX(xmlOriginal_, c.ArquivoPFX, c.Senha);
        return;
    }
    // The Signature element goes into the text in place (the writer left room for it).
    std::string assinado = std::move(xmlOriginal_);
    xmlOriginal_.clear();
    assinado.insert(at, elemento);
    assinaturaInicio_ = at;
    assinaturaTamanho_ = elemento.size();
    originalPendente_ = true;
    AssinadoProprio() = std::move(assinado);
}

void TKaBlocoX_ReducaoZ::GerarXML(bool AAssinar) {
    Limpar();
    const TVersaoER versao = owner_.Configuracoes.VersaoER;
    size_t itens = 0;
    for (const TKaBlocoX_Totalizador& t : TotalizadoresParciais) itens += size_t(t.Produtos.Count() + t.Servicos.Count());
    TEscritor w(2048 + size_t(TotalizadoresParciais.Count()) * 160 + itens * 480);
    Cabecalho(w, owner_, "ReducaoZ");
    w.Abrir("Ecf");
    w.Texto("NumeroFabricacao", owner_.ECF.NumeroFabricacao);
    w.Abrir("DadosReducaoZ");
    w.Valor("DataReferencia", platform::FormatDateTime("yyyy-mm-dd", DataReferencia));
    if (versao == erv0205)
        w.Valor("DataHoraEmissao", platform::FormatDateTime("yyyy-mm-dd", DataHoraEmissaoReducaoZ) + "T" +
                                       platform::FormatDateTime("hh:nn:ss", DataHoraEmissaoReducaoZ));
    w.Valor("CRZ", kablocox::ZerosAEsquerda(CRZ, 4));
    w.Valor("COO", kablocox::ZerosAEsquerda(COO, 9));
    w.Valor("CRO", kablocox::ZerosAEsquerda(CRO, 3));
    auto direita = [](const std::string& s, size_t n) { return s.size() > n ? s.substr(s.size() - n) : s; };
    w.Valor("VendaBrutaDiaria", direita(kablocox::ZerosAEsquerda(VendaBrutaDiaria, 14), 14));
    w.Valor("GT", direita(kablocox::ZerosAEsquerda(GT, 18), 18));
    if (TotalizadoresParciais.Count() > 0) {
        w.Abrir("TotalizadoresParciais");
        for (const TKaBlocoX_Totalizador& t : TotalizadoresParciais) {
            w.Abrir("TotalizadorParcial");
            w.Texto("Nome", t.Identificacao);
            w.Decimal("Valor", t.Valor, 2);
            w.Abrir("ProdutosServicos");
            for (const TKaBlocoX_Produto& p : t.Produtos) {
                w.Abrir("Produto");
                Item(w, p, false, versao);
                w.Fechar("Produto");
            }
            for (const TKaBlocoX_Servico& s : t.Servicos) {
                w.Abrir("Servico");
                Item(w, s, true, versao);
                w.Fechar("Servico");
            }
            w.Fechar("ProdutosServicos");
            w.Fechar("TotalizadorParcial");
        }
        w.Fechar("TotalizadoresParciais");
    }
    w.Fechar("DadosReducaoZ");
    w.Fechar("Ecf");
    w.Fechar("Mensagem");
    w.Fechar("ReducaoZ");
    const std::string resumo = w.Resumo();
    Concluir(w.Tomar(), resumo, AAssinar);
}

void TKaBlocoX_Estoque::GerarXML(bool AAssinar) {
    Limpar();
    const TVersaoER versao = owner_.Configuracoes.VersaoER;
    TEscritor w(2048 + size_t(Produtos.Count()) * 800);
    Cabecalho(w, owner_, "Estoque");
    w.Abrir("DadosEstoque");
    w.Valor("DataReferencia", platform::FormatDateTime("yyyy-mm-dd", DataReferencia));
    if (Produtos.Count() > 0) {
        w.Abrir("Produtos");
        for (const TKaBlocoX_Produto& p : Produtos) {
            w.Abrir("Produto");
            w.Texto("Descricao", p.Descricao);
            if (versao == erv0204) {
                w.Texto("Codigo", p.Codigo.CodigoProprio);
                w.Valor("CodigoTipo", TipoCodigoToStr(p.Codigo.Tipo));
                w.Decimal("Quantidade", std::fabs(p.Quantidade), 3);
            } else {
                w.Texto("CodigoGTIN", p.Codigo.CodigoGTIN);
                w.Texto("CodigoCEST", p.Codigo.CodigoCEST);
                w.Texto("CodigoNCMSH", p.Codigo.CodigoNCMSH);
                w.Texto("CodigoProprio", p.Codigo.CodigoProprio);
                w.Decimal("Quantidade", std::fabs(p.Quantidade), 3);
                w.Decimal("QuantidadeTotalAquisicao", p.QuantidadeTotalAquisicaoMercadoria, 3);
            }
            w.Texto("Unidade", p.Unidade);
            w.Decimal("ValorUnitario", p.ValorUnitario, 3);
            if (versao == erv0205) {
                w.Decimal("ValorTotalAquisicao", p.ValorTotalAquisicaoMercadoria, 2);
                w.Decimal("ValorTotalICMSDebitoFornecedor", p.ValorTotalICMSDebitoFornecedor, 2);
                w.Decimal("ValorBaseCalculoICMSST", p.ValorBaseCalculoICMSST, 2);
                w.Decimal("ValorTotalICMSST", p.ValorTotalICMSST, 2);
            }
            w.Valor("SituacaoTributaria", SitTributariaToStr(p.SituacaoTributaria));
            w.Decimal("Aliquota", p.Aliquota, 2);
            w.Valor("IsArredondado", p.IndicadorArredondamento ? "true" : "false");
            w.Valor("Ippt", IpptToStr(p.Ippt));
            w.Valor("SituacaoEstoque", p.Quantidade < 0 ? "Negativo" : "Positivo");
            w.Fechar("Produto");
        }
        w.Fechar("Produtos");
    }
    w.Fechar("DadosEstoque");
    w.Fechar("Mensagem");
    w.Fechar("Estoque");
    const std::string resumo = w.Resumo();
    Concluir(w.Tomar(), resumo, AAssinar);
}
