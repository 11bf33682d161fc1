// uSMPAFECF: `TSMPAFECF` (registration DSCPAFECF), the server module of the fiscal point
// of sale. The point of sale reports what its fiscal printer (ECF) printed: the counters
// of each coupon, the non-fiscal documents, its confirmations, the day-closing report
// (Redução Z) with the Bloco X row that waits for transmission, and the cancellations of
// coupons; it reads back the printers, the reports and the data of its fiscal registers.
//
// One class, several files:
//   uSMPAFECF.cpp              method table; coupon records, documents, confirmations
//   uSMPAFECFReducaoZ.cpp      the Redução Z and its Bloco X row, their look-ups
//   uSMPAFECFCancelamento.cpp  coupon and ticket cancellations
//   uSMPAFECFRegistros.cpp     the register data (Convênio, SINTEGRA, SPED, Ato Cotepe)
//   uSMPAFECFBlocoX.cpp        the pending Bloco X rows, their items and receipts
//   uSMPAFECFTransmissao.cpp   a pending row's signed file sent to the tax authority
//   uSMPAFECFRelatorios.cpp    the reports of the fiscal menu (manifests, payment forms)
//
// Connections: the calling session's; reads on the read connection unless a method says
// otherwise. Fiscal records are append-only: no method deletes a coupon, document,
// confirmation, Redução Z or Bloco X row. Every value a caller sends is bound.
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

namespace platform {
class Connection;
}

// The answer of InserirReducaoZ_New to the call that stored the report.
inline constexpr const char* kMsgReducaoZAguardandoEnvio =
    "Arquivo com Informações da Redução Z do PAF-ECF aguardando envio...";

class TSMPAFECF : public platform::rpc::ServerModule {
public:
    using TDateTime = platform::TDateTime;
    using Variant = platform::Variant;

    static void Publish(platform::rpc::MethodTable<TSMPAFECF>& t);

    // ---- Coupon records ----
    // Completes the coupon row of the ticket with the printer's counters and advances
    // the printer's ticket number, both in one transaction; the counters COO, CCF, GRG and
    // GNF must be integers (stored without leading zeros).
    bool InserirDadosVendaItemECF(TKaDadosECF& ADadosECF, TMSGPA50& Passagem);
    void AtualizarVendaItemECF(int32_t pVendaItemECF_Id, TDateTime pData, TDateTime pHora);
    bool InserirDadosECFItem_RG(const TECFItem_RG& ADados);
    // One row per printer, COO and CCF; the id of that row, inserted or updated.
    int32_t InserirECFConfirmado(const std::string& ANumeroECF, const std::string& ACOO, const std::string& ACCF,
                                 bool AConfirmado);
    void VendaPendente(int32_t AVenda_Id);
    // Series before model, as published.
    bool VerificarPassagemEmitidaECF(const std::string& pEmpresa, const std::string& pSerie,
                                     const std::string& pModelo, const std::string& pBilhete, int32_t& oId);
    Variant DadosECF(const std::string& FAgencia);
    Variant BuscarDadosECFPorSeccionamento(const std::string& FAgencia, int32_t FPDV, const std::string& ANumeroECF);
    Variant ECFItemDescricao();

    // ---- Redução Z ----
    // Stores the report once per printer, emission date and CRZ, with its pending Bloco X
    // row, in one transaction; a repeated report changes nothing.
    bool InserirReducaoZ(const TKaDadosECF& ADados);
    // The same; AMsg is the waiting text only for the call that stored the report.
    bool InserirReducaoZ_New(const TKaDadosECF& ADados, std::string& AMsg);
    bool AtualizarReducaoZ(const TKaDadosECF& ADados);
    bool GerarRegistroP2(TDateTime ADataIni, TDateTime ADataFinal, const std::string& AAgencia);
    Variant DadosECFReducaoZ(const std::string& FAgencia, TDateTime ADataInicial, TDateTime ADataFinal);
    Variant DadosUltimaReducaoZ(const std::string& AAGencia, const std::string& ANumeroECF, int32_t pPDV);
    TDateTime DataHoraUltimaReducaoZ(const std::string& pNumeroSerieECF);
    Variant DetalheReducaoZ(const std::string& FSigla, TDateTime FDataInicial, TDateTime FDataFinal,
                            const std::string& ANumeroECF);
    Variant RelacaoReducaoZ(const std::string& FUF, TDateTime FDataInicial, TDateTime FDataFinal,
                            const std::string& ANumeroECF);
    Variant RelatorioReducaoZ(int32_t pECF_Id, TDateTime pDataIni, TDateTime pDataFim);
    Variant RegistroR03_ReducaoZ(TDateTime ADataInicial, TDateTime ADataFinal, const std::string& AAGencia,
                                 const std::string& ANumeroECF);

    // ---- Bloco X rows (methods ending in Local run on the process-wide local connection) ----
    // The printer's pending rows with every column of the row, printer and Redução Z.
    Variant BlocoX(const std::string& pNumeroSerieECF, int32_t iPDV);
    // The one row when still pending (not sent, or its receipt says "Não gerado").
    Variant BlocoXLocal(const std::string& pNumeroSerieECF, int32_t iPDV, int32_t pBlocoX_Id);
    Variant BlocoXItens(int32_t pECFItem_Id, TDateTime pDataEmissao);
    Variant BlocoXItensLocal(int32_t pECFItem_Id, TDateTime pDataEmissao);
    // Records the receipt on a pending row only: a sent row keeps its first receipt and
    // the call answers false.
    bool BlocoXEnviado(int32_t pId, const std::string& pRecibo);
    bool BlocoXEnviadoLocal(int32_t pId, const std::string& pRecibo);
    std::string GerarEEnviarAoFiscoReducaoZ_BlocoX(const std::string& ANumeroSerieECF, int32_t APDV);
    // Generates, signs and saves the Bloco X file of pending row AId ("Redução Z" in the
    // instance folder, a new file per attempt) and sends it; the row turns sent only with
    // the service's receipt. One transmission of a row at a time (a lock the database
    // holds): a second call waits, then finds the row sent and answers the empty text, as
    // for a row that is not pending. The certificate is "ostrevan.pfx" in the instance
    // folder, its password the setting SenhaCertificadoOstrevan; the service's addresses
    // the settings BlocoXURLProducao and BlocoXURLHomologacao (INI key BlocoXHomologacao).
    // Answers the success text or the count of the printer's pending files.
    std::string GerarEEnviarAoFiscoReducaoZ_BlocoXLocal(const std::string& ANumeroSerieECF, int32_t APDV,
                                                        int32_t AId);
    // Appends the transmission error to "LogErroDeTransmissao_<hhnnsszzz>.txt" in the
    // instance folder, each text cut at 64 KiB, the whole within the caller's log quota of
    // the minute (refused past it) and counted under the files' size cap; Retentar and
    // Tratado come back unchanged.
    void KaBlocoXTransmitError(int32_t HttpError, int32_t InternalError, const std::string& URL,
                               const std::string& DadosEnviados, const std::string& SoapAction, bool& Retentar,
                               bool& Tratado);

    // ---- Cancellations ----
    bool InserirCancelamento(const TKaDadosECF& ADados, const TSessao& Sessao, const std::string& sMotivo);
    bool CancelarBilheteECF(int32_t pPassagem_Id, std::string& pEmpresa, std::string& pModelo, std::string& pSerie,
                            std::string& pBilhete);
    bool CancelarBilheteECFCOO(const std::string& sCOO, const std::string& sCOOCancelado,
                               const std::string& sCCFCancelado, const std::string& sNumeroSerie, int32_t pPDV,
                               TSessao& pSessao);

    // ---- Register data ----
    Variant Convenio60A(const std::string& FAgencia, TDateTime FDataInicial, TDateTime FDataFinal);
    Variant Convenio60D(const std::string& FAgencia, TDateTime FDataInicial, TDateTime FDataFinal);
    Variant Convenio60I(const std::string& FAgencia, TDateTime FDataInicial, TDateTime FDataFinal);
    Variant Convenio60M(const std::string& FAgencia, TDateTime FDataInicial, TDateTime FDataFinal);
    Variant Convenio60R(const std::string& FAgencia, int32_t FMes, int32_t FAno);
    Variant Convenio75(const std::string& FAgencia, TDateTime FDataInicial, TDateTime FDataFinal);
    Variant Registro61_SINTEGRA(const std::string& FAgencia, TDateTime ADataInicial, TDateTime ADataFinal);
    Variant RegistroC350_SPED(const std::string& FAgencia, TDateTime ADataInicial, TDateTime ADataFinal);
    Variant RegistroC460_SPED(const std::string& FAgencia, TDateTime ADataInicial, TDateTime ADataFinal);
    Variant RegistroC490_SPED(const std::string& FAgencia, TDateTime ADataInicial, TDateTime ADataFinal);
    Variant RegistroD300_SPED(const std::string& FAgencia, TDateTime ADataInicial, TDateTime ADataFinal);
    Variant RegistroD301_SPED(const std::string& FAgencia, TDateTime ADataInicial, TDateTime ADataFinal);
    Variant RegistroD310_SPED(const std::string& FAgencia, TDateTime ADataInicial, TDateTime ADataFinal);
    Variant Registro0200_SPED(const std::string& FUF, TDateTime ADataInicial, TDateTime ADataFinal);
    Variant RegistroD365_SPED(const std::string& FUF, TDateTime ADataInicial, TDateTime ADataFinal);
    Variant RegistroD370_SPED(const std::string& FUF, TDateTime ADataInicial, TDateTime ADataFinal);
    Variant RegistroD390_SPED(const std::string& FUF, TDateTime ADataInicial, TDateTime ADataFinal);
    Variant RegistroE110_SPED(const std::string& FUF, TDateTime ADataInicial, TDateTime ADataFinal);
    Variant RegistroD290_AtoCotepe(TDateTime ADataInicial, TDateTime ADataFinal, const std::string& AAGencia);
    Variant ICMS_UFsAtendidas();
    Variant ImprimirIdaeVoltaPorSeccionamento(const std::string& FAgencia, TDateTime FDataInicial,
                                              TDateTime FDataFinal);

    // ---- Reports of the fiscal menu (uSMPAFECFRelatorios.cpp) ----
    // A non-empty ANumeroECF keeps the coupons (or, in RelatorioGerenciais, the printer) of
    // that serial. The manifest takes the company of the agency's printer at point of sale
    // FPDV; without one only tickets of company "00000".
    Variant ManifestoFiscalDeViagem(const std::string& FAgencia, int32_t FPDV, TDateTime FDataInicial,
                                    TDateTime FDataFinal, const std::string& ANumeroECF);
    Variant ManifestoFiscalDeViagemPorViagem(const std::string& FAgencia, int32_t FPDV, TDateTime FDataInicial,
                                             TDateTime FDataFinal, const std::string& ANumeroECF);
    Variant BilhetesDePassagemDoManifesto(const std::string& FAgencia, int32_t FPDV, TDateTime FDataInicial,
                                          TDateTime FDataFinal, const std::string& ANumeroECF);
    Variant TipoDeServico(const std::string& FAgencia, int32_t FPDV, TDateTime FDataInicial, TDateTime FDataFinal,
                          const std::string& ANumeroECF);
    // ANumeroECF does not filter this one.
    Variant MovimentoDiarioTransportePassageiro(const std::string& FAgencia, int32_t FPDV, TDateTime FDataInicial,
                                                TDateTime FDataFinal, const std::string& ANumeroECF);
    Variant RelatorioGerenciais(const std::string& FAgencia, int32_t FPDV, TDateTime FDataInicial,
                                TDateTime FDataFinal, const std::string& ANumeroECF);
    // One row per day and plan, cancelled coupons left out: cash, or "Cartao" per card plan.
    Variant RetornarFormasDePagamento(const std::string& FAgencia, int32_t FPDV, TDateTime FDataInicial,
                                      TDateTime FDataFinal, const std::string& ANumeroECF);
    // The rows of the stored procedure Proc_CupomEmbarqueECF: the point of sale's coupons
    // of free tickets when AGratuito, of paid ones otherwise. AFiltroLinha is not used.
    Variant CupomDeEmbarque(const std::string& FAgencia, int32_t FPDV, TDateTime FDataInicial, TDateTime FDataFinal,
                            bool AGratuito, const std::string& AFiltroLinha, const std::string& ANumeroECF);
    Variant CupomEmbarquePorECF(const std::string& FAgencia, TDateTime FDataInicial, TDateTime FDataFinal,
                                const std::string& ANumeroECF);
    Variant RetornarU2_VendaManual_Confirmacao(const std::string& FAgencia, TDateTime FDataInicial,
                                               TDateTime FDataFinal);
    // The month's sales per CPF (registration date); an empty document takes every CPF.
    Variant VendasIdentificadasPorCNPJ_CPF(const std::string& FAgencia, const std::string& FDocumento, int32_t FMes,
                                           int32_t FAno);
    // The product list (register P2) of the company's lines for that state: read from its
    // file when one was built for this company and state, else built and saved. The
    // company and state are codes of letters and digits; anything else is refused.
    Variant RegistrosP2_ListaDeProdutos(const std::string& pEmpresa, const std::string& pUF);

    // The register statements by method name, their parameters :Agencia or :UF,
    // :DataInicial and :DataFinal (the benchmark fetches them bare); empty when unknown.
    static std::string SqlRegistro(const std::string& metodo);
    // The same for the reports of the fiscal menu, without a printer condition.
    static std::string SqlRelatorio(const std::string& metodo);

private:
    static void PublishReducaoZ(platform::rpc::MethodTable<TSMPAFECF>& t);
    static void PublishCancelamento(platform::rpc::MethodTable<TSMPAFECF>& t);
    static void PublishRegistros(platform::rpc::MethodTable<TSMPAFECF>& t);
    static void PublishBlocoX(platform::rpc::MethodTable<TSMPAFECF>& t);
    static void PublishRelatorios(platform::rpc::MethodTable<TSMPAFECF>& t);
    bool GravarReducaoZ(const TKaDadosECF& ADados, bool versaoNova);
    // The session's connections, from the module's context.
    platform::Connection* Gravacao() const;
    platform::Connection* Leitura() const;
};
