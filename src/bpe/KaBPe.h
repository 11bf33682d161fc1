// KaBPe: TKaBPE, the BP-e component: the document model of one ticket's BP-e (the groups
// of KaBPe.Adicionais), the issue body the BP-e service receives (GerarJSONEmissao, shared
// by the issue and by ExecutarESalvarJSON), the mirror XML kept after an issue (GerarXML,
// SaveToFile) and its reading back (LerXml, LerXmlTexto), and the reset between two
// documents (LimparDadosClasse), and the client of the company's BP-e REST service
// (KaBPe.Servico.cpp): the issue, the three events, the status query and the certificate
// download, each one request through the platform's HTTP client (TLS verified, redirects
// within the service's host only, 90 s), its reply read into Resposta (KaBPe.Resposta).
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
#include <memory>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "bpe/KaBPe.Adicionais.h"
#include "bpe/KaBPe.Gerador.h"
#include "bpe/KaBPe.Leitor.h"
#include "platform/report/Report.h"

namespace platform {
class MemTable;
}

// "Tarifa promocional", "Idoso", ... for the discount type codes 1 to 10 and 99; else "".
std::string DescricaoTipoDesconto(int codigo);
// "Dinheiro", "Cheque", ... for the payment type codes 1 to 5 and 99; else "".
std::string DescricaoFormaPagamento(int codigo);

using TKaBPeResposta = std::function<void(TKaBPe_Resposta& AResposta)>;
enum class TKaURLs { ApiService, IpFixo };
enum class TBPeEmissao { tpProducao, tpHomologacao };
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
    // Print settings of a sale ticket's document (its filler sets them; the prints read them).
    bool ReducaoICMSRO = false;                     // the boarding state reduces the ICMS base
    bool ImprimeIntermediacaoCupomEmbarque = false;
    int32_t TipoBilheteAcompanhante = 0;            // 1: a pass holder's companion
    std::string VOUCHERMsgQRCodeEmbarqueRO;
    std::string URLQRCodeVoucher;
    std::string ArquivoDABPe;                       // the DABPE report template
    std::string Id;
    std::string IdBPe;
    std::string Versao;
    std::string JSONString;          // the last issue body
    std::string XMLOriginal;         // the mirror built last (UTF-8)
    std::string XMLAssinado;         // nothing signs the mirror here: stays empty

    TKaBPeResposta OnResposta;
    TKaBPeErro OnErro;

    // ---- The service ---------------------------------------------------------------------
    // Base address; every request goes to URL followed directly by its path.
    std::string URL;
    // The two configured addresses URLS chooses between.
    std::string URLApiService;
    std::string URLIpFixo;
    std::string Host = "emitir";
    std::string HostCancelar = "cancelar";
    std::string HostNaoEmbarcou = "nao-embarcou";
    std::string HostAlterarPoltrona = "alterar-poltrona";
    std::string HostSubstituicao = "Substituicao";  // no operation uses it
    std::string HostCertificados = "certificados";
    int32_t MetodoSSL = 0;  // stored only: TLS is always 1.2 or later, verified
    // The service's access token, sent as "BRVN vrk:" + token; never written to a log.
    std::string Token;
    // Trusted certificates (PEM) in place of the system's store, for a private authority.
    std::string CaFile;
    long TimeoutMs = 90000;
    std::string JSONResult;  // the last reply text

    TKaURLs URLS() const { return URL == URLApiService ? TKaURLs::ApiService : TKaURLs::IpFixo; }
    void SetURLS(TKaURLs u) { URL = u == TKaURLs::ApiService ? URLApiService : URLIpFixo; }
    TBPeEmissao TipoEmissao() const {
        return Identificacao.TipoAmbiente == 1 ? TBPeEmissao::tpProducao : TBPeEmissao::tpHomologacao;
    }
    void SetTipoEmissao(TBPeEmissao t) { Identificacao.TipoAmbiente = t == TBPeEmissao::tpProducao ? 1 : 2; }
    std::string IDXML() const { return Resposta.ChaveAcesso; }
    std::string TipoAmbienteResposta() const { return Resposta.TipoAmbiente == 1 ? "Produção" : "Homologação"; }

    // Every operation below starts by clearing Resposta, JSONResult and JSONString, so
    // what they hold afterwards is this request's. A request that gets no answer raises:
    // a time-out as platform::EAbort, any other failure as the HTTP client's error naming
    // the host. An HTTP error status is read as a reply; when it names no code the status
    // and its text stand in, and OnErro is raised with them.
    // The issue: true when the reply says issued or contingency.
    bool Executar();
    // True when the reply carries a protocol.
    bool ExecutarCancelamento();
    // True when the service answered without an HTTP error status.
    bool ExecutarNaoEmbarcou();
    bool ExecutarTrocarDePoltrona();
    // True when the reply's code is 100 or 102. Raises "Chave de acesso inválida: " + key
    // for a key that is not 44 digits (nothing is sent).
    bool ConsultarStatus(const std::string& pChaveAcesso);
    // Downloads each company's private key to "certificados/CERTIFICADO_<code>.crt"
    // (folder 0700, files 0600, written under a temporary name and renamed). A company
    // code that is not 1 to 5 letters or digits is skipped with a BP-e log line.
    void ConsultarCertificado();
    // The NFS-e request of a ticket; Resposta.Motivo holds the raw reply.
    bool ExecutarNFse(int32_t iPassagem_Id);
    // Reads a reply object into Resposta and raises OnResposta; nothing for no object.
    void TratarResposta(const boost::json::object* JSONObject);
    // The company key file of Passagem.BilheteCodigo, lines joined by CR LF. Raises
    // "Código de empresa inválido para o certificado: " + code, or the file error.
    std::string LerCertificadoPassagem();

    // The event bodies ("chave_acesso", "justificativa", "protocolo"[, "poltrona"]).
    // Raises "Protocolo do BP-e inválido: " + protocol when it is not all digits.
    std::string CorpoEvento(const std::string& chave, const std::string& justificativa,
                            const std::string& protocolo) const;
    std::string CorpoTrocaPoltrona() const;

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

    // ---- Prints (KaBPe.Impressao.cpp) ---------------------------------------------------------
    // A server shows no preview and no print dialog: every print is written as a PDF.
    // Imprimir and ImprimirSegundaVia without a file name write it into the print folder
    // under the report's name; NomeImpressora only goes into the log line naming the file.
    bool VisualizarImpressao = true;
    std::string NomeImpressora;
    std::string LogoEmpresa;              // a PNG inside the instance folder; "" for none
    std::string URLQRCodeGuiaPassageiro;
    std::string ReducaoICMSInformacaoAdicional;
    // The print folder (INI section BPe, "PastaImpressos"); relative to the instance
    // folder; "" for "Impressos/".
    std::string PastaImpressos;
    bool ImprimiuSegundaVia = false;      // the last second copy or receipt was written
    std::string ArquivoImpresso;          // the file the last print wrote
    // The component's report (its main dataset's user name is "DABPE") and where a prepared
    // report goes; a PDF writer unless a caller sets another output.
    std::shared_ptr<platform::report::Report> DABPe = std::make_shared<platform::report::Report>();
    std::shared_ptr<platform::report::ReportOutput> Saida;
    // The state portals of a contingency QR code (the tax authorities publish the hosts).
    std::string URLPortalQRCodeSVRS = "https://bpe-portal.svrs.rs.gov.br/bpe/qrCode";
    std::string URLPortalQRCodeMS = "http://www.dfe.ms.gov.br/bpe/qrcode";

    // The QR text of a contingency BP-e: base address, key, environment and the key's
    // signature with the company's private key (Passagem.BilheteCodigo's key file).
    // Raises the key file's error, or "Erro ao ler a Chave" for an empty or bad key.
    std::string AssinarChaveQRCode();
    // The QR symbol of a text in UTF-8, or in ISO-8859-1 (characters above U+00FF left
    // out), one pixel per module with a quiet zone of 2; "" gives 0 x 0. A text beyond
    // version 40 raises.
    void GerarImagemQRCodeUTF8(const std::string& texto, platform::report::Bitmap& imagem);
    void GerarImagemQRCodeISO(const std::string& texto, platform::report::Bitmap& imagem);
    // The DABPE from "Report/DABPE.fr3". A missing template: OnErro, then EAbort. Every
    // other failure passes to the caller.
    void Imprimir();
    // The boarding coupon (A4) into PDFExport, or the second copy on a customised coupon
    // template when the installation has one. Failures are reported through WarningBox.
    void GerarImpressaoVoucherBPe(const std::string& PDFExport);
    // The second copy (coupon template) or the purchase receipt, into PDFExport or, when
    // that is "", into the print folder. Sets ImprimiuSegundaVia after a written file.
    void ImprimirSegundaVia(bool pImprimeReciboCompra, const std::string& PDFExport = std::string());
    // The MONITRIIP boarding code and the boarding-app link of the coupon and the copy.
    std::string CodigoMonitriip() const;
    std::string LinkAppEmbarque() const;

    // OnErro only when set and the document is not in contingency (TipoEmissao 2).
    void DoOnErro(int ACodigo, const std::string& AErro);
    void DoOnResposta(TKaBPe_Resposta& AResposta);

    // Where the component's BP-e log lines go (the module sets the service object's).
    std::function<void(const std::string&)> OnLogBPe;

private:
    struct TRetorno;
    TRetorno Enviar(const char* metodo, const std::string& caminho, const std::string& corpo);
    void LerRetorno(const TRetorno& r);
    bool ExecutarEvento(const std::string& caminho, const std::string& rotulo, const std::string& corpo);
    void LogBPe(const std::string& texto);
    bool LerDocumento();
    void GravarLogRequisicao(const std::string& texto);

    std::string PastaDeImpressao() const;
    std::string NomeArquivoImpressao(const std::string& prefixo) const;
    std::string ArquivoLogo() const;
    platform::report::ReportOutput& SaidaRelatorio();
    void Exportar(const std::string& arquivo);
    platform::report::Object& ObjetoRelatorio(const std::string& nome);
    void AplicarLogoEEmitente(double topoLogo, double esquerdaLogo, double topoEmitente, bool posicionarLogo);
    void AplicarTrechos(bool cupom);
    void PreencherRegistro(platform::MemTable& t, int variante);
    void PreencherTrechos(platform::MemTable& t);

    TKaBPeGerador gerador_;
    TKaBPeLeitor leitor_;
};
