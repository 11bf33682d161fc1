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
//   uSMAgenciaEscala.cpp    a trip's crew, header and vehicles, and the driver's trip sheet
//
// On a TCP session the closing's agency must be the principal's unless the principal
// administers users; an empty agency (all agencies, where a list allows it) likewise.
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Agencia.h"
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
