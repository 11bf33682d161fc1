// KaBlocoX.Comum: the documents of the Bloco X files: the Redução Z (the day's closing
// counters with its partial totalisers, their products and services) and the stock
// position, the base file every document descends from, and the enumerations with the
// texts the files carry. The documents are written by TKaBlocoX (KaBlocoX.h).
//
// The file is one line of UTF-8 XML without indentation: texts trimmed, accents removed,
// runs of blanks reduced to one, & < > " ' as entities; integers zero-padded to their
// element's length; every element written even when empty (the short empty form); decimal
// numbers with a point ("12.50"), the XML decimal form the authority reads, whatever the
// process's formats say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"

class TKaBlocoX;

class EKaBlocoXException : public platform::Exception {
public:
    explicit EKaBlocoXException(const std::string& message) : platform::Exception(message, "EKaBlocoXException") {}
};

enum TVersaoER { erv0204, erv0205 };
enum TKaBlocoX_TipoCodigo { tpcGTIN, tpcEAN, tpcProprio };
enum TKaBlocoX_SitTributaria { stIsento, stNaoTributado, stSubstTributaria, stTributado, stISSQN };
enum TKaBlocoX_Ippt { ipptProprio, ipptTerceiros };

const char* TipoCodigoToStr(TKaBlocoX_TipoCodigo t);
const char* SitTributariaToStr(TKaBlocoX_SitTributaria s);
const char* IpptToStr(TKaBlocoX_Ippt i);

// A collection that owns its items: Add appends, Insert places one at an index.
template <class T>
class TKaBlocoX_Colecao {
public:
    T& Add() { return itens_.emplace_back(); }
    T& Insert(int Index) { return *itens_.emplace(itens_.begin() + Index); }
    T& Items(int Index) { return itens_.at(size_t(Index)); }
    const T& Items(int Index) const { return itens_.at(size_t(Index)); }
    void SetItems(int Index, const T& Value) { itens_.at(size_t(Index)) = Value; }
    int Count() const { return int(itens_.size()); }
    void Clear() { itens_.clear(); }
    // Room for n items, so a large file's items are not moved while it is filled.
    void Reserve(int n) { itens_.reserve(size_t(n > 0 ? n : 0)); }
    typename std::vector<T>::const_iterator begin() const { return itens_.begin(); }
    typename std::vector<T>::const_iterator end() const { return itens_.end(); }

private:
    std::vector<T> itens_;
};

struct TKaBlocoX_Codigo {
    TKaBlocoX_TipoCodigo Tipo = tpcGTIN;
    std::string CodigoGTIN, CodigoCEST, CodigoNCMSH, CodigoProprio;
};

struct TKaBlocoX_Produto {
    TKaBlocoX_Codigo Codigo;
    std::string Descricao;
    double Quantidade = 0;
    std::string Unidade;
    double ValorUnitario = 0, Aliquota = 0, ValorDesconto = 0, ValorAcrescimo = 0, ValorCancelamento = 0,
           ValorTotalLiquido = 0, ValorTotalAquisicaoMercadoria = 0, QuantidadeTotalAquisicaoMercadoria = 0,
           ValorTotalICMSDebitoFornecedor = 0, ValorBaseCalculoICMSST = 0, ValorTotalICMSST = 0;
    TKaBlocoX_SitTributaria SituacaoTributaria = stIsento;
    bool IndicadorArredondamento = false;
    TKaBlocoX_Ippt Ippt = ipptProprio;
    std::string SituacaoEstoque;  // not written: the file states it from the quantity
};
struct TKaBlocoX_Servico : TKaBlocoX_Produto {};

using TKaBlocoX_Produtos = TKaBlocoX_Colecao<TKaBlocoX_Produto>;
using TKaBlocoX_Servicos = TKaBlocoX_Colecao<TKaBlocoX_Servico>;

struct TKaBlocoX_Totalizador {
    std::string Identificacao;
    double Valor = 0;
    TKaBlocoX_Produtos Produtos;
    TKaBlocoX_Servicos Servicos;
};
using TKaBlocoX_Totalizadores = TKaBlocoX_Colecao<TKaBlocoX_Totalizador>;

// What both files share: the owner whose establishment, program and printer they name,
// and the results of the last generation.
class TKaBlocoX_BaseFile {
public:
    explicit TKaBlocoX_BaseFile(TKaBlocoX& Owner) : owner_(Owner) {}
    virtual ~TKaBlocoX_BaseFile() = default;

    // Rebuilds XMLOriginal from the current values and, when asked, XMLAssinado with the
    // owner's certificate; a signing error leaves XMLOriginal set and XMLAssinado empty.
    virtual void GerarXML(bool Assinar);
    // GerarXML, then the signed text (else the original) and CR LF into the file.
    virtual void SaveToFile(const std::string& AXmlFileName, bool AAssinar);

    const std::string& XMLOriginal() const;
    const std::string& XMLAssinado() const;
    // The signed text itself when `texto` is it (the same object), to be held instead of
    // copied: a day's file runs to megabytes. Null otherwise.
    std::shared_ptr<const std::string> CompartilharAssinado(const std::string& texto) const;

protected:
    // The writer's text and the SHA-1 of its canonical form (empty: the signer reads the
    // text itself) become XMLOriginal and, when asked, XMLAssinado.
    void Concluir(std::string&& xml, const std::string& resumoCanonico, bool assinar);
    void Limpar();
    TKaBlocoX& owner_;

private:
    // The signed text to write: the same object as before unless an operation holds that
    // one, which then keeps its text as it was.
    std::string& AssinadoProprio();
    // Signed by the writer's digest, the original is the signed text without its Signature
    // element, cut out only when asked for.
    mutable std::string xmlOriginal_;
    mutable bool originalPendente_ = false;
    size_t assinaturaInicio_ = 0, assinaturaTamanho_ = 0;
    std::shared_ptr<std::string> xmlAssinado_ = std::make_shared<std::string>();
};

class TKaBlocoX_ReducaoZ : public TKaBlocoX_BaseFile {
public:
    using TKaBlocoX_BaseFile::TKaBlocoX_BaseFile;
    void GerarXML(bool Assinar) override;

    platform::TDateTime DataReferencia, DataHoraEmissaoReducaoZ;
    int32_t CRZ = 0, COO = 0, CRO = 0;
    int64_t VendaBrutaDiaria = 0, GT = 0;
    TKaBlocoX_Totalizadores TotalizadoresParciais;
};

class TKaBlocoX_Estoque : public TKaBlocoX_BaseFile {
public:
    using TKaBlocoX_BaseFile::TKaBlocoX_BaseFile;
    void GerarXML(bool Assinar) override;

    platform::TDateTime DataReferencia;
    TKaBlocoX_Produtos Produtos;
};

// The text of a value as the files write it (exposed for the tests of the rules).
namespace kablocox {
std::string LimparTexto(const std::string& texto);
// True when LimparTexto leaves the text as it is.
bool TextoSimples(const std::string& texto);
std::string Decimal(double valor, int casas);
std::string ZerosAEsquerda(int64_t valor, size_t digitos);
}  // namespace kablocox
