// KaBlocoX.Comum: the Redução Z and stock writers and the rules of their values (see
// KaBlocoX.Comum.h).
#include "fiscal/KaBlocoX.Comum.h"

#include <charconv>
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

std::string LimparTexto(const std::string& texto) {
    // Most texts (codes, units, fixed descriptions) are plain ASCII with nothing to change.
    bool simples = !texto.empty() && texto.front() != ' ' && texto.back() != ' ';
    for (size_t i = 0; simples && i < texto.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(texto[i]);
        simples = c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'' &&
                  !(c == ' ' && texto[i - 1] == ' ');
    }
    if (simples) return texto;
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

using kablocox::Decimal;

// The one-line XML of a file, element by element. As it writes, the writer digests the
// same document in canonical form, which the enveloped signature signs, so the signer needs
// neither to parse the file nor to canonicalise it. The canonical form is the file without
// its declaration, with empty elements opened and closed and quotes as plain characters in
// text: the digest reads the file's own bytes and takes a replacement only where the two
// differ, so a large file is held once.
class TEscritor {
public:
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

    explicit TEscritor(size_t tamanhoPrevisto) : sha_(EVP_MD_CTX_new()), lido_(xml.size()) {
        xml.reserve(tamanhoPrevisto);
        if (!sha_ || EVP_DigestInit_ex(sha_, EVP_sha1(), nullptr) != 1) valido_ = false;
    }
    ~TEscritor() { EVP_MD_CTX_free(sha_); }
    TEscritor(const TEscritor&) = delete;
    TEscritor& operator=(const TEscritor&) = delete;

    void Abrir(std::string_view tag, std::string_view atributos = {}) {
        xml += '<';
        xml += tag;
        xml += atributos;
        xml += '>';
    }
    void Fechar(std::string_view tag) {
        xml += "</";
        xml += tag;
        xml += '>';
        if (xml.size() - lido_ >= kBloco) Digerir();
    }
    // A value already formatted (numbers, dates, fixed names).
    void Valor(std::string_view tag, std::string_view valor) {
        if (valor.empty()) {
            Digerir();
            xml += '<';
            xml += tag;
            xml += "/>";
            lido_ = xml.size();
            std::string canonico;
            canonico.reserve(2 * tag.size() + 5);
            canonico += '<';
            canonico += tag;
            canonico += "></";
            canonico += tag;
            canonico += '>';
            Atualizar(canonico);
            return;
        }
        xml += '<';
        xml += tag;
        xml += '>';
        xml += valor;
        xml += "</";
        xml += tag;
        xml += '>';
    }
    // A text, cleaned; its entities for quotes are plain characters in canonical form.
    void Texto(std::string_view tag, const std::string& texto) {
        const std::string limpo = kablocox::LimparTexto(texto);
        bool especial = false;
        for (unsigned char c : limpo) {
            if (c < 0x20) valido_ = false;  // no XML: the signer reads the file and refuses it
            if (c == '&') especial = true;
        }
        if (!especial) return Valor(tag, limpo);
        xml += '<';
        xml += tag;
        xml += '>';
        Digerir();
        xml += limpo;
        lido_ = xml.size();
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
        xml += "</";
        xml += tag;
        xml += '>';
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

private:
    static constexpr size_t kBloco = 256 * 1024;

    void Atualizar(std::string_view bytes) {
        if (valido_ && !bytes.empty() && EVP_DigestUpdate(sha_, bytes.data(), bytes.size()) != 1) valido_ = false;
    }
    // The file's bytes not digested yet, which the canonical form shares.
    void Digerir() {
        Atualizar(std::string_view(xml).substr(lido_));
        lido_ = xml.size();
    }

    EVP_MD_CTX* sha_;
    size_t lido_;  // the file's bytes up to here are digested (the declaration is not)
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
    w.Valor("Quantidade", Decimal(p.Quantidade, servico ? 2 : 3));
    w.Texto("Unidade", p.Unidade);
    if (versao == erv0204) {
        w.Valor("ValorUnitario", Decimal(p.ValorUnitario, 2));
    } else {
        w.Valor("ValorDesconto", Decimal(p.ValorDesconto, 2));
        w.Valor("ValorAcrescimo", Decimal(p.ValorAcrescimo, 2));
        w.Valor("ValorCancelamento", Decimal(p.ValorCancelamento, 2));
        w.Valor("ValorTotalLiquido", Decimal(p.ValorTotalLiquido, 2));
    }
}

}  // namespace

void TKaBlocoX_BaseFile::GerarXML(bool) { throw EKaBlocoXException("Método não implementado \"GerarXML\""); }

void TKaBlocoX_BaseFile::SaveToFile(const std::string& AXmlFileName, bool AAssinar) {
    GerarXML(AAssinar);
    std::ofstream f(AXmlFileName, std::ios::binary | std::ios::trunc);
    if (!f) throw EKaBlocoXException("Não foi possível gravar o arquivo " + AXmlFileName);
    f << (xmlAssinado_.empty() ? xmlOriginal_ : xmlAssinado_) << "\r\n";
    if (!f) throw EKaBlocoXException("Não foi possível gravar o arquivo " + AXmlFileName);
}

void TKaBlocoX_BaseFile::Assinar(bool assinar) {
    if (!assinar) return;
    const auto& c = owner_.Configuracoes.Certificados;
    xmlAssinado_ = resumoCanonico_.empty()
                       ? AssinarXMLBlocoX(xmlOriginal_, c.ArquivoPFX, c.Senha)
                       : AssinarXMLBlocoXComResumo(xmlOriginal_, resumoCanonico_, c.ArquivoPFX, c.Senha);
}

void TKaBlocoX_ReducaoZ::GerarXML(bool AAssinar) {
    xmlOriginal_.clear();
    xmlAssinado_.clear();
    resumoCanonico_.clear();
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
            w.Valor("Valor", Decimal(t.Valor, 2));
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
    resumoCanonico_ = w.Resumo();
    xmlOriginal_ = std::move(w.xml);
    Assinar(AAssinar);
}

void TKaBlocoX_Estoque::GerarXML(bool AAssinar) {
    xmlOriginal_.clear();
    xmlAssinado_.clear();
    resumoCanonico_.clear();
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
                w.Valor("Quantidade", Decimal(std::fabs(p.Quantidade), 3));
            } else {
                w.Texto("CodigoGTIN", p.Codigo.CodigoGTIN);
                w.Texto("CodigoCEST", p.Codigo.CodigoCEST);
                w.Texto("CodigoNCMSH", p.Codigo.CodigoNCMSH);
                w.Texto("CodigoProprio", p.Codigo.CodigoProprio);
                w.Valor("Quantidade", Decimal(std::fabs(p.Quantidade), 3));
                w.Valor("QuantidadeTotalAquisicao", Decimal(p.QuantidadeTotalAquisicaoMercadoria, 3));
            }
            w.Texto("Unidade", p.Unidade);
            w.Valor("ValorUnitario", Decimal(p.ValorUnitario, 3));
            if (versao == erv0205) {
                w.Valor("ValorTotalAquisicao", Decimal(p.ValorTotalAquisicaoMercadoria, 2));
                w.Valor("ValorTotalICMSDebitoFornecedor", Decimal(p.ValorTotalICMSDebitoFornecedor, 2));
                w.Valor("ValorBaseCalculoICMSST", Decimal(p.ValorBaseCalculoICMSST, 2));
                w.Valor("ValorTotalICMSST", Decimal(p.ValorTotalICMSST, 2));
            }
            w.Valor("SituacaoTributaria", SitTributariaToStr(p.SituacaoTributaria));
            w.Valor("Aliquota", Decimal(p.Aliquota, 2));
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
    resumoCanonico_ = w.Resumo();
    xmlOriginal_ = std::move(w.xml);
    Assinar(AAssinar);
}
