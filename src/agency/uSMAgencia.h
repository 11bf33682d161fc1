// uSMAgencia: `TSMAgencia` (registration DSCAgencia), the agency back office module: the
// lists and totals from which the point of sale assembles an agent's cash closing, the
// cash, card-programme and digital-wallet statements, the cash withdrawal of wallet
// credit and the refund receipt. It keeps no state between calls; every method runs on
// the calling session's connections.
//
// One class, several files:
//   uSMAgencia.cpp          method table and the closing's agency check
//   uFiltroFechamento.*     the closing filter every list and total applies
//   uSMAgenciaListas.cpp    ticket, sale, ALP, discount, parcel and occurrence lists
//   uSMAgenciaCartoes.cpp   payment-instrument lists and the card movement
//   uSMAgenciaDevolucoes.cpp refund, SCD, substitution and rebooking lists
//   uSMAgenciaTotais.cpp    totals and checks of the closing
//   uSMAgenciaExtrato.cpp   statements, wallet withdrawal and refund receipt
//   uSMAgenciaNaoEmbarque.cpp no-show lists of closed boardings
//   uSMAgenciaEmbarque.cpp  boardings, their situations and passengers, baggage tags
//   uSMAgenciaComissao.cpp  commissions of partner agencies
//   uSMAgenciaParceiro.cpp  partner-agency closings
//   uSMAgenciaEscala.cpp    a trip's crew, header and vehicles, and the driver's trip sheet
//   uRelatorioViagem.*      what the trip statistics and lists share (header, route, parcels)
//   uSMAgenciaEstatistica.cpp trip statistics of parcels and passengers at a stop
//   uSMAgenciaListaViagem.cpp a trip's parcel list and passenger lists
//
// On a TCP session the closing's agency must be the principal's unless the principal
// administers users; an empty agency (all agencies, where a list allows it) likewise.
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Agencia.h"
#include "base/uTipo_Sessao.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TSMAgencia : public platform::rpc::ServerModule {
public:
    using TDateTime = platform::TDateTime;
    using Variant = platform::Variant;
    using Currency = platform::Currency;

    static void Publish(platform::rpc::MethodTable<TSMAgencia>& t);

    // ---- Cash-closing lists ----
    Variant ListarPassagemAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                 const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim,
                                 bool Cobrador, bool ApenasCanceladas);
    Variant ListarVendas(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                         const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarPassagemVinculoAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                        const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarPassagemVinculoPorPassagem(int32_t pPassagem_Id);
    // The sale's tickets, or the integer 0 when it has none.
    Variant ListarPassagensPorVenda(int32_t pVenda_id);
    Variant ListarPassagensPorVenda_v2(int32_t pVenda_id, bool pSomenteBilhetesNormais);
    // Conductor sales per trip (only that trip's when Viagem_Id > 0).
    Variant ListarPassagemCobrador(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                   TDateTime DataInicio, TDateTime DataFim, bool MostrarPassSemDataCaixa,
                                   int32_t Viagem_Id);
    // Tickets of one conductor sale, or of all when Venda_Id is not above 0.
    Variant ListarPassagemCobradorVenda(int32_t Venda_Id);
    Variant ListarALPAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                            const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarALPDinheiro(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                              const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarDescontoAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                 const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarEncomendaAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                  const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarOcorrenciaAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                   const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim,
                                   const std::string& Tipo);

    // ---- Payment instruments ----
    Variant ListarCartoesTEFAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarCartoesTEFCobrador(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                     TDateTime DataInicio, TDateTime DataFim);
    Variant ListarCartoesTEFAgenteCancelamento(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarCartoesPOSAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarChequesAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarPIXTEFAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarPIXTEFAgenteCancelamento(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    // One row per "Confirmado" or "Aprovado" situation row of a link payment.
    Variant ListarCartoesPagamentoPorLink(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    // An empty agency, type or state switches that filter off.
    Variant ListarMovtoCartao(const std::string& Agencia_Codigo, const std::string& Agencia_Tipo,
                              const std::string& Sigla_UF, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarMovtoCartao_v2(const std::string& Agencia_Codigo, const std::string& Sigla_UF, TDateTime DataInicio,
                                 TDateTime DataFim);
    Variant ListarPlanosDeAcerto(int32_t pPlanoAcerto_Id);

    // ---- Refunds, substitutions and rebookings ----
    Variant ListarPassagemDevolucao(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarPassagemDevolucaoCredito(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarPassagemDevolucaoDinheiro(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarPassagemDevolucaoSCDEmitido(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    // SCD items written off at the agency (the write-off's agency, user and date).
    Variant ListarPassagemDevolucaoSCDBaixado(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    // With eAgrupar one row per refund instead of one per ticket.
    Variant ListarPassagemDevolucaoSolicitacao(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim, bool eAgrupar);
    Variant ListarVendaSubstituicao(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarVendaSubstituicaoIsenta(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarVendaSubstituicaoRequisitada(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarRemarcacaoAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Variant ListarRemarcacaoPorVenda(int32_t pVenda_Id);
    Variant ListarSubstituicaoPorVenda(int32_t pVenda_Id);

    // ---- Totals and checks ----
    Currency ValorVendaEmDinheiroAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                        const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Currency ValorVendaEmCreditoDigitalAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                              const std::string& Empresa_Codigo, TDateTime DataInicio,
                                              TDateTime DataFim);
    Currency ValorVendaEmCartaoKaMaisAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                            const std::string& Empresa_Codigo, TDateTime DataInicio,
                                            TDateTime DataFim);
    Currency ValorMovimentoOcorrencia(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                      const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);
    Currency ValorDevolucaoSubstituicaoAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                              const std::string& Empresa_Codigo, TDateTime DataInicio,
                                              TDateTime DataFim);
    Variant ValidarValorDevolucaoSubstituicaoAgente(const std::string& Agencia_Codigo,
                                                    const std::string& Agente_Codigo,
                                                    const std::string& Empresa_Codigo, TDateTime DataInicio,
                                                    TDateTime DataFim);
    int32_t QuantidadePassagemSubstituidaAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                                const std::string& Empresa_Codigo, TDateTime DataInicio,
                                                TDateTime DataFim, bool Cobrador);
    Variant VerificarBilhetesComAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                       const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim);

    // ---- Statements, wallet and refund receipt ----
    Variant ConsultarExtrato(TExtratoMovimentoFinanceiroDinheiro& pConsultarExtrato);
    Variant ConsultarExtratoTransacaoKacardDinheiro(TExtratoTransacaoKacardDinheiro& pConsultarExtrato);
    Variant ConsultarExtratoCarteiraDigital(int32_t Pessoa_Id, int32_t Opcao);
    Variant ImprimirExtratoCarteiraDigital(int32_t Pessoa_Id);
    // Pays out the packet's wallet items (CarteiraDigitalItem_Id, Valor) in one transaction;
    // each item must belong to the wallet, be unused and unexpired and hold the value.
    bool ConfirmarSaqueCarteiraDigital(const Variant& cdsDados, int32_t CarteiraDigital_Id, int32_t Seccionamento_Id,
                                       int32_t Usuario_Id);
    Variant ImprimirDevolucao(int32_t Devolucao_Id);

    // ---- No-shows of closed boardings ----
    // Boardings closed yesterday or today, old enough, with at least the configured number
    // of seatless tickets left behind; the second for boardings closed in a date range.
    Variant VerificarNaoEmbarques();
    Variant VerificarNaoEmbarquesFiltro(TDateTime pDataInicial, TDateTime pDataFinal);

    // ---- Boardings and baggage tags ----
    // On TCP the acting user (and the agency of a new boarding) must be the principal's.
    int32_t GravarEmbarque(int32_t Agencia_Id, int32_t Viagem_Id, int32_t Usuario_Id);
    void FecharEmbarque(int32_t Embarque_Id, int32_t Usuario_Id);
    void GravarEmbarqueSituacao(int32_t Embarque_Id, int32_t Usuario_Id, const std::string& Situacao);
    // A "Bloqueado" boarding left so for an hour falls back to "Pendente".
    void AjustarEmbarquesBloqueados();
    // The stop's passengers with their boarding state; a closed boarding refuses a user
    // without the configured-boarding permission.
    Variant ConsultaEmbarqueAgencia(TConsultaEmbarqueAgencia& Dados);
    Variant ConsultaEmbarqueAgenciaBagagem(const TConsultaEmbarqueAgencia& ADados);
    Variant ConsultaVoucherConfigurado(TConsultaEmbarqueAgencia& Dados);
    Variant ConsultaEmbarqueAgenciaBagagemItem(int32_t iEmbarque_Id, int32_t iPassagem_Id);
    // Attaches (or, with EmbarqueItemBagagem_Id, changes) a tag in one transaction and
    // claims its form; false when the passenger has no boarding item on the boarding.
    bool InformarEtiquetaEmbarqueAgencia(const TConsultaEmbarqueItemBagagem& ADados);
    bool ExcluirEtiquetaEmbarqueAgencia(const TConsultaEmbarqueItemBagagem& ADados);
    int32_t QuantidadeDeEtiquetasEmbarqueAgencia(const TConsultaEmbarqueItemBagagem& ADados);
    Variant ConsultarDesembarqueEtiquetaBagagem(const std::string& sCodigoDesembarque, const std::string& sEmpresa,
                                                const std::string& sModelo, const std::string& sSerie,
                                                int32_t iNumero);
    bool InformarEtiquetaDesembarqueAgencia(int32_t iEmbarqueItemBagagem_Id, int32_t iDesembarqueUsuario_Id,
                                            TDateTime dDesembarqueDataHora);
    Variant ListarEmbarques(int32_t pUsuario_Id, TDateTime pDataInicial, TDateTime pDataFinal);

    // ---- Commissions ----
    // The commissions of one day as the procedure works them out (agency 0: every one).
    Variant ProcessarComissaoMovimento(int32_t pSeccionamento_Id, TDateTime DataFechamento);
    // Records the accepted packet in one transaction; never raises: false and the reason
    // in MsgRetorno.
    bool RegistrarComissaoMovimento(const Variant& ComissaoMovimento, const TSessao& Sessao, std::string& MsgRetorno);
    // Adds the marks of partner agencies missing from the latest run of each day.
    bool ExisteProcessamentoComissao(int32_t pSeccionamento_Id, TDateTime pDataInicial, TDateTime pDataFinal,
                                     std::string& pMsg);
    Variant ConsultarComissaoMovimento(int32_t pEmpresa_Id, int32_t pSeccionamento_Id,
                                       TDateTime DataFechamentoInicial, TDateTime DataFechamentoFinal);
    Variant VerificarComissaoMovimento(int32_t pEmpresa_Id, int32_t pSeccionamento_Id, TDateTime DataFechamento);
    // One payment of a movement in a closing day of the movement's own agency (the owner or
    // the back office): above 0 and at most what is left of its commission, under the
    // movement's lock, so payments made at once never pay more than the commission.
    void ComissaoMovimentoRegistrarValorPago(int32_t pComissaoMovimento_Id, int32_t pFechamentoParceiroItem_Id,
                                             int32_t pUsuario_Id, Currency pComissaoValorAPagar);
    Currency RetornaComissaoPagaFechamentoParceiroItem(int32_t pFechamentoParceiroItem_Id);
    // The recorded-movement list's statement (:DataIni, :DataFim, optional :Empresa and
    // :Seccionamento); the benchmark fetches it bare.
    static std::string SqlConsultarComissaoMovimento(bool comEmpresa, bool comSeccionamento);

    // ---- Partner-agency closing ----
    // Every writer below is the partner agency's own or the back office's
    // (agencia::ExigirDonoOuRetaguarda).
    // Finds (resetting its absorbed balances) or creates the closing of the agency, period
    // and company, under the agency's row lock.
    int32_t VerificarFechamentoParceiro(const TFechamentoParceiro& pDados);
    // Records a day and adds its cash to the header, under the closing's row lock; the day's
    // commission is what was paid in it and its balance its cash less that commission.
    void RegistrarFechamentoParceiroItem(const TFechamentoParceiroItem& pDados);
    // Brings a day to the commission paid in it (any other commission sent is refused) and
    // its balance to its cash less that commission.
    void AtualizarFechamentoParceiroItem(const TFechamentoParceiroItem& pDados);
    // Commission and boleto values of the closings of the period.
    void AtualizarFechamentoParceiro(const TFechamentoParceiro& pDados);
    // Carries free negative balances of earlier closings into this one and its days.
    void VerificarSaldoAnteriorFechamentoParceiro(int32_t pFechamentoParceiro_Id);
    Variant ConsultarFechamentoParceiro(const TFechamentoParceiro& pDados);
    Variant ConsultarFechamentoParceiroItem(const TFechamentoParceiro& pDados);
    // Closings covering any day of the period.
    Variant ConsultarFechamentoParceiroBoletoGerado(const TFechamentoParceiro& pDados);
    // The next remittance number; it reserves nothing.
    int32_t RetornarFechamentoParceiroSequencia();
    // A remittance number already stored on another closing is refused.
    void AtualizarFechamentoParceiroDadosBoleto(int32_t pFechamento_Id, int32_t pNumSequencia,
                                                const std::string& pCodigoBarras);
    Variant VerificarSeccionamentoGlobusParceiro(const std::string& pAgencia_Codigo);
    Variant ConsultarFechamentoParceiroDadosResponsavel(int32_t pPessoa_Id);
    // ---- Crew and the driver's trip sheet (read only) ----
    // The sheet of the drivers of the leg from stop pViagemItemID_Origem to
    // pViagemItemID_Destino: by turns of the configured length or stop by stop.
    Variant ConsEscalaViagemMotorista(int32_t pViagem_id, int32_t pViagemItemID_Origem,
                                      int32_t pViagemItemID_Destino);
    // The crew: drivers (with their previous journey), then at least two conductor rows.
    Variant ConsMotorista(int32_t pViagem_id, int32_t pViagemItemID_Origem, int32_t pViagemItemID_Destino);
    Variant ConsMotoristaDupla(int32_t pViagem_id);
    Variant ConsResumoViagem(int32_t pViagem_id);
    Variant ConsVeiculo(int32_t pViagem_id);

    // ---- Trip statistics and lists at a stop (read only) ----
    // The trip is its line, departure date, direction and time; the agency must be the
    // principal's on TCP (an administrator may ask for any), and so must the user's agency
    // of the passenger lists.
    Variant RelatorioEstatisticaEncomendas(const std::string& AgenciaEmitente_Codigo, const std::string& Linha_Codigo,
                                           const std::string& Sentido, const std::string& Horario,
                                           TDateTime DataSaida, bool SomenteDestaAgencia);
    Variant RelatorioEstatisticaPassageiros(const std::string& AgenciaEmitente_Codigo, const std::string& Horario,
                                            const std::string& Linha_Codigo, int32_t Sentido, TDateTime DataSaida,
                                            bool SomenteEmbarque, bool SomenteNoOnibus, bool MostrarPassagemEstadual,
                                            bool MostrarReservas);
    Variant RelatorioListaEncomendas(const std::string& AgenciaEmitente_Codigo, const std::string& Linha_Codigo,
                                     const std::string& Sentido, const std::string& Horario, TDateTime DataSaida,
                                     bool SomenteDestaAgencia);
    Variant RelatorioListaPassageiros(const std::string& AgenciaEmitente_Codigo, const std::string& Horario,
                                      TDateTime DataSaida, const std::string& Linha_Codigo, int32_t Sentido,
                                      const std::string& NumeroMapa, const std::string& Carro,
                                      const std::string& Motorista_Codigo, const std::string& Motorista_Nome,
                                      bool SomenteEmbarque, bool SomenteNoOnibus, bool MostrarReservas,
                                      bool MostrarPassagemEstadual, bool AgenciaEmitente, bool ImprimeTarifa,
                                      bool CodigoEmbarqueDestino, int32_t UsuarioSeccionamento_Id);
    Variant RelatorioListaPassageirosNew(const std::string& AgenciaEmitente_Codigo, const std::string& Horario,
                                         TDateTime DataSaida, const std::string& Linha_Codigo, int32_t Sentido,
                                         const std::string& NumeroMapa, const std::string& Carro,
                                         const std::string& Motorista_Codigo, const std::string& Motorista_Nome,
                                         bool SomenteEmbarque, bool SomenteNoOnibus, bool MostrarReservas,
                                         bool MostrarPassagemEstadual, bool AgenciaEmitente, bool ImprimeTarifa,
                                         bool ImprimeTelefone, bool CodigoEmbarqueDestino, bool MostrarOrigemDestino,
                                         bool MostrarTiposDePassagens, int32_t UsuarioSeccionamento_Id);

    // ---- Permission and reservation lifetime ----
    // The point-of-sale permission rule on the write connection; a user without profile
    // raises the profile message.
    bool VerificarPermissao(const std::string& Permissao, int32_t IdUser);
    // The agency's reservation lifetime; 0 when none is set or the agency does not exist.
    int32_t SeccionamentoExpiraReserva(const std::string& Codigo);

    // The ticket list's statement with its filter placeholders (:DataIni, :DataFim and the
    // optional :Agencia, :Agente, :Empresa); the benchmark fetches it bare.
    static std::string SqlListarPassagemAgente(bool comAgencia, bool comAgente, bool comEmpresa, bool cobrador,
                                               bool apenasCanceladas);
};
