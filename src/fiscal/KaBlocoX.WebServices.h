// KaBlocoX.WebServices: the client of the Bloco X web service (SOAP 1.2). One object per
// operation; the caller fills its inputs, calls Executar and reads its outputs.
//
//   TKaBlocoX bx;
//   bx.Configuracoes.WebServices.URLProducao = "http://...";   // from the settings
//   bx.WebServices.TransmitirArquivoBlocoX.SetXML(bx.ReducoesZ.XMLAssinado());
//   if (bx.WebServices.TransmitirArquivoBlocoX.Executar()) recibo = ...Recibo;
//
// Executar: resets the outputs; finds the address, namespace and action (a missing one
// raises "URL não definida para: ", "Servico não definido para: " or "SoapAction não
// definido para: " + the class); builds the data message (a missing archive raises) and
// the envelope; refuses an expired certificate; posts; takes the reply text. A failed
// exchange (no answer, an HTTP error status) is written to the transmission log, handed
// to the component's OnTransmitError and answered false; so is an error while reading the
// reply. True means a reply text came back, whatever it says.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "fiscal/KaBlocoX.Retorno.h"

class TKaBlocoX;

class TWebServiceBlocoX {
public:
    enum class TEndpoint { Recepcao, BlocoX };
    enum class TNamespace { Padrao, Servico };

    TWebServiceBlocoX(TKaBlocoX& Owner, const char* Classe, TEndpoint Endpoint, TNamespace Ns,
                      const char* Elemento);
    virtual ~TWebServiceBlocoX() = default;
    TWebServiceBlocoX(const TWebServiceBlocoX&) = delete;
    TWebServiceBlocoX& operator=(const TWebServiceBlocoX&) = delete;

    bool UsarCData = false;

    bool Executar();
    virtual void Clear();

    // The reply text of the last Executar (empty after a failed one).
    const std::string& RetornoWS() const { return retornoWS_; }
    // What the last Executar used.
    const std::string& URL() const { return url_; }
    const std::string& Servico() const { return servico_; }
    const std::string& SoapAction() const { return soapAction_; }
    const std::string& Classe() const { return classe_; }

protected:
    virtual std::string DadosMsg() = 0;
    virtual void TratarResposta() {}
    virtual const char* PrefixoEnviado() const { return "enviado"; }
    // "<pXml>" + XML + "</pXml>", in a CDATA section when UsarCData.
    std::string DadosXml(const std::string& xml) const;
    // The component's signed file when `xml` is it, to be held rather than copied.
    std::shared_ptr<const std::string> ArquivoDoComponente(const std::string& xml) const;

    TKaBlocoX& owner_;

private:
    void Definir();
    bool Enviar(const std::string& envelope, std::string& resposta);
    void Salvar(const std::string& prefixo, const std::string& texto) const;

    std::string classe_, elemento_;
    TEndpoint endpoint_;
    TNamespace ns_;
    std::string retornoWS_, url_, servico_, soapAction_;
};

// An input XML whose archive (ZIP of one entry, Base64) is computed once, when needed, and
// cleared when a different XML is set; the archive may also be given directly.
class TXmlCompactado {
public:
    explicit TXmlCompactado(const char* entrada) : entrada_(entrada) {}
    const std::string& XML() const { return *xml_; }
    // `compartilhado`, when it is `v` itself, is held instead of a copy.
    void SetXML(const std::string& v, std::shared_ptr<const std::string> compartilhado = nullptr);
    const std::string& Arquivo() const { return arquivo_; }
    void SetArquivo(const std::string& v) { arquivo_ = v; }
    const std::string& Calcular();

private:
    std::string entrada_;
    std::shared_ptr<const std::string> xml_ = std::make_shared<const std::string>();
    std::string arquivo_;
};

class TEnviarBlocoX : public TWebServiceBlocoX {
public:
    explicit TEnviarBlocoX(TKaBlocoX& o);
    const std::string& XML() const { return xml_.XML(); }
    void SetXML(const std::string& v) { xml_.SetXML(v, ArquivoDoComponente(v)); }
    const std::string& XMLZipado() const { return xml_.Arquivo(); }
    void SetXMLZipado(const std::string& v) { xml_.SetArquivo(v); }
    void Clear() override;

    int SituacaoProcCod = 0;
    std::string SituacaoProcStr, Recibo, Tipo, Versao, Mensagem;
    TRetEnvBlocoX BlocoXRetorno;

protected:
    std::string DadosMsg() override;
    void TratarResposta() override;

private:
    TXmlCompactado xml_{"Enviar.xml"};
};

class TConsultarBlocoX : public TWebServiceBlocoX {
public:
    explicit TConsultarBlocoX(TKaBlocoX& o);
    void Clear() override;

    std::string Recibo;  // input, and the reply's
    int SituacaoProcCod = 0;
    TRetEnvBlocoX BlocoXRetorno;

protected:
    std::string DadosMsg() override;
    void TratarResposta() override;
};

class TValidarBlocoX : public TWebServiceBlocoX {
public:
    explicit TValidarBlocoX(TKaBlocoX& o);
    std::string XML;
    bool ValidarPafEcfEEcf = false, ValidarAssinaturaDigital = false;

protected:
    std::string DadosMsg() override;
};

class TTransmitirArquivoBlocoX : public TWebServiceBlocoX {
public:
    explicit TTransmitirArquivoBlocoX(TKaBlocoX& o);
    const std::string& XML() const { return xml_.XML(); }
    void SetXML(const std::string& v) { xml_.SetXML(v, ArquivoDoComponente(v)); }
    const std::string& XMLCompactado() const { return xml_.Arquivo(); }
    void SetXMLCompactado(const std::string& v) { xml_.SetArquivo(v); }
    void Clear() override;

    std::string Recibo, SituacaoProcStr, Mensagem;
    int SituacaoProcCod = 0;
    TRetTransmitirBlocoX BlocoXRetorno;

protected:
    std::string DadosMsg() override;
    void TratarResposta() override;

private:
    TXmlCompactado xml_{"TransmitirArquivo.xml"};
};

// The operations that send an XML and keep the reply as text.
class TWebServiceBlocoXConsulta : public TWebServiceBlocoX {
public:
    TWebServiceBlocoXConsulta(TKaBlocoX& o, const char* classe, const char* elemento,
                              const char* prefixoEnviado = "enviado");
    void Clear() override;

    std::string XML;
    // Not filled by the service's replies; cleared by every Executar.
    int SituacaoOperCod = 0;
    std::string SituacaoOperStr;

protected:
    std::string DadosMsg() override { return DadosXml(XML); }
    const char* PrefixoEnviado() const override { return prefixo_; }

private:
    const char* prefixo_;
};

struct TConsultarProcessamentoArquivoBlocoX : TWebServiceBlocoXConsulta {
    explicit TConsultarProcessamentoArquivoBlocoX(TKaBlocoX& o);
};
struct TConsultarHistoricoArquivoBlocoX : TWebServiceBlocoXConsulta {
    explicit TConsultarHistoricoArquivoBlocoX(TKaBlocoX& o);
};
struct TListarArquivosBlocoX : TWebServiceBlocoXConsulta {
    explicit TListarArquivosBlocoX(TKaBlocoX& o);
    void Clear() override;
    std::string IE;
};
struct TDownloadArquivoBlocoX : TWebServiceBlocoXConsulta {
    explicit TDownloadArquivoBlocoX(TKaBlocoX& o);
    void Clear() override;
    // Base64 of a downloaded file; the reply is kept as text and never fills it.
    std::string Arquivo;
    // Writes the decoded Arquivo to FileName; empty on success (and when Arquivo is
    // empty, writing nothing), else the reason.
    std::string ExtrairArquivo(const std::string& FileName) const;
};
struct TCancelarArquivoBlocoX : TWebServiceBlocoXConsulta {
    explicit TCancelarArquivoBlocoX(TKaBlocoX& o);
};
struct TReprocessarArquivoBlocoX : TWebServiceBlocoXConsulta {
    explicit TReprocessarArquivoBlocoX(TKaBlocoX& o);
};
struct TConsultarPendenciasContribuinteBlocoX : TWebServiceBlocoXConsulta {
    explicit TConsultarPendenciasContribuinteBlocoX(TKaBlocoX& o);
    void Clear() override;
    std::string IE;
};
struct TConsultarPendenciasDesenvolvedorPafEcfBlocoX : TWebServiceBlocoXConsulta {
    explicit TConsultarPendenciasDesenvolvedorPafEcfBlocoX(TKaBlocoX& o);
};

class TKaBlocoX_WebServices {
public:
    explicit TKaBlocoX_WebServices(TKaBlocoX& Owner);

    TEnviarBlocoX EnviarBlocoX;
    TConsultarBlocoX ConsultarBlocoX;
    TValidarBlocoX ValidarBlocoX;
    TTransmitirArquivoBlocoX TransmitirArquivoBlocoX;
    TConsultarProcessamentoArquivoBlocoX ConsultarProcessamentoArquivoBlocoX;
    TConsultarHistoricoArquivoBlocoX ConsultarHistoricoArquivoBlocoX;
    TListarArquivosBlocoX ListarArquivosBlocoX;
    TDownloadArquivoBlocoX DownloadArquivoBlocoX;
    TCancelarArquivoBlocoX CancelarArquivoBlocoX;
    TReprocessarArquivoBlocoX ReprocessarArquivoBlocoX;
    TConsultarPendenciasContribuinteBlocoX ConsultarPendenciasContribuinteBlocoX;
    TConsultarPendenciasDesenvolvedorPafEcfBlocoX ConsultarPendenciasDesenvolvedorPafEcfBlocoX;
};

// The transmission-error event: the HTTP status (0 without an answer), the transport's
// code, the address, the envelope and the action; the handler may ask for the send to be
// repeated (Retentar) or say it took care of the error (Tratado).
using TKaBlocoXTransmitErrorEvent =
    std::function<void(int HttpError, int InternalError, const std::string& URL, const std::string& DadosEnviados,
                       const std::string& SoapAction, bool& Retentar, bool& Tratado)>;

// A ZIP archive (Deflate) of one entry holding `bytes`, as standard Base64; raises
// EKaBlocoXException when no archive can be made.
std::string CompactarXmlBlocoX(const std::string& entrada, const std::string& bytes);
