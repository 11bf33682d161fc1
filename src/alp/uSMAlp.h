// uSMAlp: TSMAlp (DSCAlp), the server module of the ALP travel authorisations. Files:
//   uSMAlp.cpp            method table, life cycle, status guards, agency changers, history
//   uSMAlpProvedor.cpp    the dataset provider dspAlp: the ALP with its nested details, read
//                         in a fixed number of statements, and its editing events
//   uSMAlpNumero.cpp      numbering and confirmation, validity, expense
//   uSMAlpItinerario.cpp  itineraries from reservations, discounts, additions, passengers
//   uSMAlpPagamento.cpp   card-terminal and plan payments, receipts, payment links, the
//                         anti-fraud records and customer credits
// Owner checks (uAlpComum.h): a TCP write that names an ALP or an itinerary by id must be
// of the principal's agency; the agency, agent and user a write takes from its parameters
// must be the principal's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/uTipo_Sessao.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TSMPessoa;
class TSMEvento;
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

    // Lends the sales module the passengers of an ALP itinerary (set once at start).
    static void InstalarNaVenda();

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

private:
    static void PublishItinerario(platform::rpc::MethodTable<TSMAlp>& t);
    static void PublishPagamento(platform::rpc::MethodTable<TSMAlp>& t);
    void CriarProvedor();
    void AntesDoRegistro(TRegistroProvedor& r);
    void DepoisDoRegistro(TRegistroProvedor& r);

    std::unique_ptr<TSMPessoa, void (*)(platform::rpc::ServerModule*)> FSMPessoa;
    std::unique_ptr<TSMEvento, void (*)(platform::rpc::ServerModule*)> FSMevento;
};
