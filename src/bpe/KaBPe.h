// KaBPe: TKaBPE, the BP-e component: the document model of one ticket's BP-e (the groups
// of KaBPe.Adicionais), the issue body the BP-e service receives (GerarJSONEmissao, shared
// by the issue and by ExecutarESalvarJSON), the mirror XML kept after an issue (GerarXML,
// SaveToFile) and its reading back (LerXml, LerXmlTexto), and the reset between two
// documents (LimparDadosClasse). The requests to the service are added to this class by
// the service client.
//
// The issue body is one JSON object on one line, keys in a fixed order, numbers written
// with a point whatever the process formats say; text values are JSON-escaped, so a quote
// or backslash in a name cannot break the document. Date-times carry the UTC offset of
// TimeZone (minutes, negative west of UTC) or, when it is 0, the local offset at that
// instant.
//
// Usage:
//   TKaBPE bpe;
//   bpe.LimparDadosClasse();
//   bpe.Identificacao.TipoAmbiente = 2;  ... fill the groups ...
//   std::string corpo = bpe.ExecutarESalvarJSON();
//   bpe.SaveToFile(ExeFolder() + "xml bpe/" + chave + "_bp-e.xml");
//
// A component belongs to one session and is used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bpe/KaBPe.Adicionais.h"
#include "bpe/KaBPe.Gerador.h"
#include "bpe/KaBPe.Leitor.h"

// "Tarifa promocional", "Idoso", ... for the discount type codes 1 to 10 and 99; else "".
std::string DescricaoTipoDesconto(int codigo);
// "Dinheiro", "Cheque", ... for the payment type codes 1 to 5 and 99; else "".
std::string DescricaoFormaPagamento(int codigo);

using TKaBPeResposta = std::function<void(TKaBPe_Resposta& AResposta)>;
using TKaBPeErro = std::function<void(int ACodigo, const std::string& AErro)>;

class TKaBPE {
public:
    TKaBPE();

    // ---- The document model ------------------------------------------------------------
    TKaBPe_Identificacao Identificacao;
    TKaBPe_Emitente Emitente;
    TKaBPe_Comprador Comprador;
    TKaBPe_Agencia Agencia;
    TKaBPe_Passagem Passagem;
    TKaBPe_Passagem PassagemSubstituida;
    TKaBPe_Viagem Viagem;
    TKaBPe_Valor Valor;
    TKaBPe_ICMS Impostos;
    TKaBPeLista<TKaBPe_Pagamento> Pagamento;
    TKaBPeLista<TKaBPe_Trecho> ListaTrecho;
    TKaBPe_InformacoesAdicionais InformacoesAdicionais;
    TKaBPe_Cancelado Cancelado;
    TKaBPe_NaoEmbarcou NaoEmbarcou;
    TKaBPe_TrocarPoltrona TrocarPoltrona;
    TKaBPe_Resposta Resposta;
    TKaBPe_Substituicao Substituicao;
    TKaBPe_Venda DadosVenda;
    TKaBPe_Proxy Proxy;
    TKaBPe_TaxaVirtual TaxaVirtual;
    TKaBPe_TaxaEmbarqueVirtual TaxaEmbarqueVirtual;
    TKaBPe_SeguroViagem SeguroViagem;

    // ---- Settings and request data -----------------------------------------------------
    bool Log = false;
    bool SalvarJSON = false;         // write the issue body to the request log
    bool SalvarXML = false;          // keep the mirror after an issue
    bool EstruturaDemoJSON = false;  // the issue fills the demonstration document first
    int32_t Usuario_Id = 0;          // "pessoa_id" of the body
    int32_t TimeZone = 0;            // minutes from UTC of the boarding state; 0: local offset
    bool eJSONIntermediacao = false; // take the service fee out of the ticket's values too
    std::string Id;
    std::string IdBPe;
    std::string Versao;
    std::string JSONString;          // the last issue body
    std::string XMLOriginal;         // the mirror built last (UTF-8)
    std::string XMLAssinado;         // nothing signs the mirror here: stays empty

    TKaBPeResposta OnResposta;
    TKaBPeErro OnErro;

    // ---- Operations ----------------------------------------------------------------------
    // With ADemo, overwrites the model with a fixed sample document; without, nothing.
    void MontarJSON(bool ADemo);
    // The issue body of the model. Raises "Valor inválido no documento BP-e: " + key when
    // a value written as a bare number (contingency "serie", the buyer's
    // "codigo_municipio") is not digits. Card brands above 6 are set to 99 in the model.
    std::string GerarJSONEmissao();
    // The body for storage: normal issue, fee taken out of the values; nothing is sent.
    std::string ExecutarESalvarJSON();
    // The mirror XML of the model into XMLOriginal; Assinar has no effect.
    void GerarXML(bool Assinar = false);
    // GerarXML, then the text in the single-byte code page with CR LF at the end.
    void SaveToFile(const std::string& AXmlFileName, bool AAssinar = false);
    // Loads the mirror file (an empty name reads the text loaded before again) into the
    // model. Raises "Não encontrei o atributo: versao" when infBPe has no numeric versao.
    bool LerXml(const std::string& AArquivo);
    // The same reading from bytes in memory: what the server does after loading a file,
    // without the file. Input above TKaBPeLeitor::TamanhoMaximo is refused.
    bool LerXmlTexto(std::string_view bytes);
    // Resets the request groups between two documents; Resposta and settings are kept.
    void LimparDadosClasse();

    // OnErro only when set and the document is not in contingency (TipoEmissao 2).
    void DoOnErro(int ACodigo, const std::string& AErro);
    void DoOnResposta(TKaBPe_Resposta& AResposta);

private:
    bool LerDocumento();
    void GravarLogRequisicao(const std::string& texto);

    TKaBPeGerador gerador_;
    TKaBPeLeitor leitor_;
};
