// uSMAlp: TSMAlp (DSCAlp), the server module of the ALP travel authorisations. Files:
//   uSMAlp.cpp            method table, life cycle, status guards, agency changers, history
//   uSMAlpProvedor.cpp    the dataset provider dspAlp: the ALP with its nested details, read
//                         in a fixed number of statements, and its editing events
//   uSMAlpNumero.cpp      numbering and confirmation, validity, expense
//   uSMAlpItinerario.cpp  itineraries from reservations, discounts, additions, passengers
//   uSMAlpImpresso.cpp    the ALP form check
//   uSMAlpAtendimento.cpp ticket matching and pending checks at attendance, manual forms
//                         and tickets, web check-in rows
//   uSMAlpAtendimentoCarga.cpp  the search for ALPs to serve and the load of one
//   uSMAlpDevolucao.cpp   refunds at the agency, after a cancelled card transaction, later;
//                         the customer's contest
//   uSMAlpContraPartida.cpp  the counterpart of a served ALP
//   uSMAlpConversao.cpp   reservation tickets turned into tickets of the attending sale
//   uSMAlpVoucher.cpp     requisition itineraries served by one ticket per seat
//   uSMAlpEmail.cpp       customer e-mails (templates in uAlpEmailModelos.h)
//   uSMAlpWebCheckin.cpp  the web check-in issue, and its print data in
//                         uSMAlpWebCheckinImpressao.cpp (TServicoWebCheckin, uAlpWebCheckin.h)
//   uSMAlpPagamento.cpp   card-terminal and plan payments, receipts, payment links, the
//                         anti-fraud records and customer credits
//   uSMAlpImpressao.cpp   print packets and issued-ticket look-ups (service uAlpImpressao.h)
// Owner checks (uAlpComum.h): a TCP write that names an ALP or an itinerary by id must be
// of the principal's agency; the agency, agent and user a write takes from its parameters
// must be the principal's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/json.hpp>

#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Pessoa.h"
#include "base/uTipo_Sessao.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"
#include "sales/uVendasGanchos.h"

namespace platform {
class Connection;
}

class TSMPessoa;
class TRegistroProvedor;

class TSMAlp : public platform::rpc::ServerModule {
public:
    using Variant = platform::Variant;
    using Currency = platform::Currency;
    using TDateTime = platform::TDateTime;

    TSMAlp();
    ~TSMAlp() override;

    // DSServerModuleCreate / DSServerModuleDestroy: the provider dspAlp and the module's
    // own person and reference look-up modules.
    void OnCreate() override;
    void OnDestroy() override;

    static void Publish(platform::rpc::MethodTable<TSMAlp>& t);

    // ---- Status guards, agency changers, history ----
    void VerificaStatusAlp(int32_t Alp_Id);
    void ValidarStatusALP(int32_t Alp_Id);
    void AlterarAgenciaEmitente(int32_t Alp_Id, int32_t Seccionamento_Id);
    void AlterarAgenciaDestino(int32_t Alp_Id, int32_t Seccionamento_Id);
    void AlterarAgenciaEmitenteCP(int32_t Alp_Id, int32_t Seccionamento_Id);
    void AlterarAgenciaEmitenteDevolucacao(int32_t Alp_Id, int32_t Seccionamento_Id);
    bool ALPConfirmarVoltarPendente(bool pConfirmar, int32_t pALP_Id, const TSessao& pSessao);
    void LogHistorico(const std::string& Operacao, const std::string& Entidade, const std::string& Atributo,
                      const std::string& Valor, int32_t Chave, int32_t Tipo, int32_t Usuario);

    // ---- Numbering, confirmation, validity, expense ----
    int32_t GerarNumero(const std::string& AlpTipo);
    bool GerarNumeroEConfirmarALP(int32_t iALP_Id, int32_t Seccionamento_Id, const std::string& sALP_Tipo,
                                  const std::string& Seccionamento_Codigo, Currency cValor);
    void CriarDataValidadeDaALP(int32_t Alp_Id);
    Currency CalculaDespesa(Currency Total);

    // ---- Forms ----
    // Raises when the form the client looked up may not be the paper of an ALP at the
    // agency (the form's kind, use and stock state, then its holding agency).
    void VerificarImpresso(TImpressoPersistent& FImpresso, const std::string& Agencia_Codigo);

    // ---- Itineraries, reservations, passengers ----
    void GravarReservaItinerario(int32_t Alp_Id, int32_t Reserva_Id, int32_t Funcionario_Id,
                                 const std::string& Seccionamento_Codigo, const TContrato& FContrato,
                                 int32_t ConexaoViagem_Id, const std::string& ConexaoEmbarque,
                                 const std::string& ConexaoDesembarque);
    void InserirAdicionais(int32_t AlpPassagem_Id, int32_t TipoAdicionalTarifa_Id, Currency Valor);
    void DeletarAdicionais(int32_t AlpPassagem_Id);
    void InserirDescontos(int32_t AlpPassagem_Id, const std::string& Tipo, const std::string& TipoTarifa,
                          Currency Valor);
    void DeletarDescontos(int32_t AlpPassagem_Id);
    Variant CarregarPassageirosAlp(int32_t AlpPassagem_Id, const std::string& Tipo);
    void InserirPassageirosAlp(const Variant& cds, int32_t AlpPassagem_Id, const std::string& Tipo);
    void VerificarIncluirPassageirosAlpReserva(int32_t Reserva_Id, const std::string& Nome,
                                               const std::string& Documento, const std::string& NumDoc,
                                               const std::string& OrgExp, TDateTime DataNascimento);
    Variant CarregarPassageirosRequisitada(int32_t Alp_Id);
    Variant CarregarPassageirosRequisitadaItinerario(int32_t AlpPassagem_Id);
    void ExcluirAlpPassagemRequisicao(int32_t AlpPassagem_Id);
    void ExcluirAlpPassagemBPe(int32_t ALPPassagem_Id);
    Currency ValorDefinidoContrato(int32_t AlpPassagem_Id);
    int32_t CarregarALP_Id(const std::string& sCodigo, const std::string& sModelo, const std::string& sSerie,
                           const std::string& sNumero);
    int32_t VerificarReservaAlpTelevendaWeb(const std::string& Empresa, const std::string& Modelo,
                                            const std::string& Serie, const std::string& Bilhete);
    void ValidarPassagemItinerario(int32_t Alp_Id, const std::string& Codigo, const std::string& Modelo,
                                   const std::string& Serie, const std::string& Bilhete);
    Variant VerificaItinerarioAdicional(int32_t Id);
    Variant VerificaItinerarioDesconto(int32_t Id);
    bool ALPPassagemItinerarioTrechoFederal(int32_t iALPPassagem_Id);
    bool ExisteAlpPassagemEmitida(int32_t pAlpPassagem_Id);
    bool ExisteAlpPassagemBPeAutorizado(int32_t ALPPassagem_Id);

    // ---- Attendance ----
    // In process, on the sale's connection and inside its transaction (under the ALP's
    // row lock): the pending itinerary a typed ticket belongs to (the last accepted one);
    // raises when none.
    static vendasganchos::TPassagemAtendAlp BuscarPassagemAtend(int32_t Alp_Id, const std::string& Codigo,
                                                                const std::string& Modelo, const std::string& Serie,
                                                                const std::string& Bilhete, platform::Connection& c);
    // Raises "Existem itinerários pendentes nesta ALP." while an itinerary the agency
    // issues has tickets to issue; on the caller's connection.
    static void VerificarPassagemPendenteCX(int32_t Alp_Id, platform::Connection& c);
    void BuscarPassagem(int32_t Alp_Id, const std::string& Codigo, const std::string& Modelo,
                        const std::string& Serie, const std::string& Bilhete, int32_t& AlpPassagem_Id,
                        int32_t& MSGPA50_Id, TDateTime& Venda, std::string& Situacao);
    void VerificarPassagemPendente(int32_t Alp_Id);
    void VerificarItinerarioPendente(int32_t Alp_Id);
    void ConcluiAlpManual(int32_t Alp_Id);
    void InserirPassagemManual(int32_t AlpPassagem_Id, int32_t Passagem_Id);
    bool AlterarStatusCheckIn(int32_t pALP_Id, int32_t pVenda_Id);
    bool VerificarCheckinALPPassagem(int32_t ALPPassagem_Id);
    void ExcluirVinculoCheckinALPPassagem(int32_t ALPPassagem_Id);
    TPessoaPassageiro CarregarDadosPassageiroWeb(int32_t pALPPassagem_Id);
    // The confirmed ALPs an agency may serve (Null when the query finds none).
    Variant BuscarAtendimento(const std::string& pId, const std::string& pNumero, const std::string& pAgenciaEmitente,
                              const std::string& pAgenciaDestino, const std::string& pCliente,
                              const std::string& pPassageiro, const std::string& pResponsavel,
                              const std::string& pTipo, const std::string& pEmissaoInicial,
                              const std::string& pEmissaoFinal);
    // The ALP's head (Null with SomentePassagens), its itineraries and live reservations.
    Variant CarregarAtendimentoAlp(int32_t Alp_Id, int32_t Venda_Id, bool SomentePassagens, Variant& Passagem,
                                   Variant& Reserva);
    void CarregarPassageiroWeb(int32_t Itinerario_Id, std::string& Nome, std::string& CPF);
    Variant CarregarDadosWEBCheckIn(TDateTime pData, TDateTime pHorario, const std::string& pAgencia);
    Variant CarregarDadosWEBCheckIn_v2(TDateTime pData, TDateTime pHorario, const std::string& pAgencia,
                                       bool pAlertaCheckIn);
    Variant CarregarDadosALPCheckIn(int32_t pALP_Id);

    // ---- Reservation conversion ----
    // Turns the ALP's valid reservation (one, or the only one with reservation 0) into a
    // ticket of the open sale on the form pImpresso, in one transaction under the ALP's lock.
    void AlpVendaItemReserva(int32_t Alp_Id, int32_t AlpPassagemReserva_Id, int32_t Venda_Id,
                             const std::string& Seccionamento_Codigo, const std::string& Funcionario_CodigoSAT,
                             const std::string& Terminal_Nome, const TImpressoPersistent& pImpresso,
                             bool TipoVoucherConfigurado);
    // The second version: the ticket under the trip's line company, unpriced reservations
    // through the full fare pipeline, the toll inside the fare on interstate trips, the
    // complement's taxes and the intermediation fee; TipoVoucherConfigurado is not read.
    void AlpVendaItemReserva_V2(int32_t Alp_Id, int32_t AlpPassagemReserva_Id, int32_t Venda_Id,
                                const std::string& Seccionamento_Codigo, const std::string& Funcionario_CodigoSAT,
                                const std::string& Terminal_Nome, const TImpressoPersistent& pImpresso,
                                bool TipoVoucherConfigurado);

    // ---- Web check-in issue ----
    // Issues the web check-in ALP's reservations still ahead into the open sale (under the
    // ALP's lock; a second terminal finds nothing left) and answers the sale's print data
    // and layouts with Resultado 1000. A failure before the commit raises "Erro ao emitir
    // check-in " + cause; one of the print data after it "Check-in emitido; falha nos dados
    // de impressão: " + cause.
    bool EmissaoWebChekin(int32_t Alp_Id, int32_t Venda_Id, const TSessao& pSessao,
                          const TImpressoPersistent& pImpresso, bool TipoVoucherConfigurado, Variant& pDados,
                          boost::json::array& Layout, TKaDadosECF& ADadosECF, int32_t& Resultado);

    // ---- Counterpart ----
    void GerarContraPartida(int32_t pAlp_Id, int32_t pFuncionario_Id, int32_t pSeccionamento_Id, int32_t pUsuario_Id,
                            bool pInformatizada, TDateTime pDataHora, TImpressoPersistent& pImpresso);

    // One ticket per seat of a requisition itinerary, on the numbers after pImpresso's,
    // written into the open sale with the requisition's passengers in order.
    void GerarVoucherRequisitada(int32_t AlpPassagem_Id, int32_t Venda_Id, const std::string& Seccionamento_Codigo,
                                 const std::string& Funcionario_CodigoSAT, const std::string& Terminal_Nome,
                                 const TImpressoPersistent& pImpresso, bool TipoVoucherConfigurado);

    // ---- Refunds ----
    void ValidarAntesDevolucao(int32_t Alp_Id);
    // True when this call wrote the refund row; false when the ALP had one already.
    bool InserirAlpDevolucao(const TSessao& Sessao, int32_t iAPL_Id, const std::string& sSituacao,
                             const std::string& sMotivo, TDateTime dDataOperacao, TDateTime dDataRegistro,
                             bool eCobrarValorDespesas);
    void DevolucaoALPPorCancelamentoTEF(int32_t pALP_Id, int32_t pAcertoTEF_Id, int32_t pUsuario_Id,
                                        int32_t pFuncionario_Id, int32_t pSeccionamento_Id,
                                        const std::string& pComprovanteTEF, const std::string& pObs);
    void DevolucaoPosterior(int32_t Alp_Id, int32_t Usuario_Id, int32_t Funcionario_Id, int32_t Seccionamento_Id,
                            const std::string& Motivo, TDateTime DataHoraSeccionamento);
    // Cancels the ALP's live reservations and marks it contested (pContestada is not read).
    bool ALPContestarCompra(bool pContestada, int32_t pALP_Id, const std::string& sMotivo, const TSessao& pSessao);

    // ---- Customer e-mails ----
    // Queue the phone-sale summary / the payment-link message to the ALP's customer;
    // "ALP sem cliente ou e-mail para envio." when there is nobody to write to.
    void EnviarEmailClienteTelevenda(int32_t pAlp_Id);
    void EnviarEmailLinkPagamento(int32_t pAlp_Id);

    // ---- Payments ----
    Variant CarregarPagamentoTEF(int32_t ALP_Numero);
    Variant CarregarPagamentoTEF_Televenda(int32_t iTelevenda_Id);
    void VerificarRecebimentoTEF(int32_t Alp_Id);
    std::string ReimprimirComprovanteTEF(int32_t Alp_Id, const std::string& Via);
    Variant ALPFormasDePagamento(int32_t pAPL_Id);
    Variant GerarLinkDePagamento(int32_t iALP_Id, int32_t iPessoa_Id, const std::string& sTipoALP,
                                 const std::string& sTelefone, const std::string& sEmail, Currency TotalPassagens);
    void GravarAlpPagamentoLink(const Variant& cds);
    Variant CarregarAlpPagamentoLink(int32_t pAlp_Id, bool IncluirExpirado);
    int32_t InserirAlpTransacao(int32_t pALP_Id, const std::string& pStatusRetorno, const std::string& pMsgRetorno,
                                const std::string& pNumeroCartao);
    void AtualizarStatusTransacao(int32_t ALP_Id, int32_t Transacao_Id, const std::string& ClearSaleStatus,
                                  const std::string& ClearSaleMensagem);
    bool ConsultarAnaliseAntiFraude(int32_t pALP_Id);
    Variant ConsultarCreditoCliente(int32_t AlpPAssagem_Id);

    // ---- Print packets and issued-ticket look-ups ----
    Variant ImprimirConfirmacaoAlp(int32_t Alp_Id);
    Variant ImprimirConfirmacaoTelevenda(int32_t Alp_Id);
    Variant ImprimirConfirmacaoAlpRequisitada(int32_t Alp_Id);
    Variant ImprimirDevolucaoAlp(int32_t Alp_Id);
    Variant ImprimirDevolucaoTelevenda(int32_t Alp_Id);
    Variant ImprimirHistoricoAlp(int32_t Alp_Id);
    Variant ImprimirHistoricoTelevenda(int32_t Alp_Id);
    Variant ReciboContraPartida(int32_t Alp_Id);
    Variant ConsultarPassagemEmitidaBpe(int32_t Alp_Id);
    Variant ConsultarPassagensEmitidasALP(int32_t Alp_Id);
    std::string VerificarCPFCNPJ_Coligada(int32_t Cliente_Id);

private:
    static void PublishItinerario(platform::rpc::MethodTable<TSMAlp>& t);
    static void PublishPagamento(platform::rpc::MethodTable<TSMAlp>& t);
    static void PublishAtendimento(platform::rpc::MethodTable<TSMAlp>& t);
    static void PublishAtendimentoCarga(platform::rpc::MethodTable<TSMAlp>& t);
    static void PublishDevolucao(platform::rpc::MethodTable<TSMAlp>& t);
    static void PublishContraPartida(platform::rpc::MethodTable<TSMAlp>& t);
    static void PublishConversao(platform::rpc::MethodTable<TSMAlp>& t);
    static void PublishVoucher(platform::rpc::MethodTable<TSMAlp>& t);
    static void PublishEmail(platform::rpc::MethodTable<TSMAlp>& t);
    static void PublishWebCheckin(platform::rpc::MethodTable<TSMAlp>& t);
    static void PublishImpressao(platform::rpc::MethodTable<TSMAlp>& t);
    // One conversion call; V2 switches on the second version's rules (line company, full
    // fare pipeline, integrated toll, taxes, intermediation).
    struct TConversaoReserva {
        int32_t Alp_Id, AlpPassagemReserva_Id, Venda_Id;
        std::string Seccionamento_Codigo, Funcionario_CodigoSAT, Terminal_Nome;
        TImpressoPersistent Impresso;
        bool TipoVoucherConfigurado = false;
        bool V2 = false;
        bool PedagioIntegrado = false;
    };
    void Converter(TConversaoReserva& x);
    void ConverterReservas(platform::Connection& cx, const TConversaoReserva& x);
    void CriarProvedor();
    void AntesDoRegistro(TRegistroProvedor& r);
    void DepoisDoRegistro(TRegistroProvedor& r);

    std::unique_ptr<TSMPessoa, void (*)(platform::rpc::ServerModule*)> FSMPessoa;
};
