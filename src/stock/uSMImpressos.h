// uSMImpressos: the module of pre-printed forms at the point of sale. It answers whether a
// numbered form may be used and where it lies, marks it used, gives an agency's fiscal
// printers (ECF) per point of sale with their ticket model, series and last number, and
// keeps the ECF register through the provider dspECF (agency rows with their printers
// nested; a new agency row's id comes back in pId).
//
// Files:
//   uSMImpressos.cpp              the printers (SerieECF, ImpressorasECF, ticket numbers),
//                                 dspECF and the table of published methods
//   uSMImpressosVerificacoes.cpp  the form checks and marking
//
// Connections: the calling session's, as each method says. In process (the sales,
// reversal, fiscal, ALP and boarding-tag callers) the checks are called on an instance
// made for the call, or through the static members below, which need no module. One
// instance serves one session.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/uTipo_Agencia.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Tarifa.h"
#include "platform/core/Currency.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

namespace platform {
class Connection;
}

// Raised when a form to be claimed was used already.
inline constexpr const char* kMsgImpressoJaUtilizado =
    "Atenção: Impresso já utilizado \rVerifique a sua remessa com a empresa e modelo!";

// What a second copy takes from modules above the stock (sales and fares); the composition
// root sets them at start.
struct TServicosSegundaVia {
    std::function<std::string(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                              const std::string& Bilhete)>
        FormasDePagamento;
    std::function<double(const std::string& Agencia)> ICMSAgencia;
    std::function<double(const std::string& Parametro)> OutrosTributos;
};

// The counter issue of an excess-baggage or a linked ticket: the sales service that writes
// it (sales/counter/uServicoEmissaoBalcao.h), one step per published member of the same
// name and parameters. The composition root sets it at start.
struct TEmissaoBalcao {
    using Texto = std::string&;
    std::function<bool(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id, Texto Layout,
                       Texto Impressora, Texto LPP, int32_t& Altura, int32_t& Largura, TSessao& Sessao,
                       bool pObserver, const std::string& pECF, bool ECFHabilitada, int32_t pVenda_Id)>
        ConfirmarExcessoBagagem;
    std::function<bool(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id, Texto Layout,
                       Texto Impressora, Texto LPP, int32_t& Altura, int32_t& Largura, TSessao& Sessao,
                       bool pObserver, const std::string& pECF, bool ECFHabilitada, int32_t pVenda_Id,
                       Texto pEmpresa, Texto pModelo, Texto pSerie, Texto pBilhete)>
        ConfirmarExcessoBagagem_v2;
    std::function<bool(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id, Texto Layout,
                       Texto Impressora, Texto LPP, int32_t& Altura, int32_t& Largura, TSessao& Sessao,
                       bool pObserver, const std::string& pECF, bool ECFHabilitada, int32_t pVenda_Id,
                       int32_t& pPassagem_Id)>
        ConfirmarExcessoBagagem_v3;
    std::function<bool(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id, Texto Layout,
                       Texto Impressora, Texto LPP, int32_t& Altura, int32_t& Largura, TSessao& Sessao,
                       TKaDadosECF& ADadosECF, bool ECFHabilitada)>
        ConfirmarPassagemVinculo;
};

class TSMImpressos : public platform::rpc::ServerModule {
public:
    using Variant = platform::Variant;

    static void Publish(platform::rpc::MethodTable<TSMImpressos>& t);
    void OnCreate() override;

    // ---- Printers and series (session's write connection) ----

    // The fiscal printer of the agency, company (zero-filled to 5) and point-of-sale
    // number, with its ticket form ("ECF" + agency code + the printer's sequence); raises
    // "Impressora não cadastrada ou indisponível ECF no caixa <pdv>" when there is none.
    // PDV is left 0 for the caller.
    static TECF SerieECF(platform::Connection& c, const std::string& pSeccionamento_Codigo,
                         const std::string& pEmpresa, int32_t pPDV);
    // Every printer of the agency's point of sale (any company) with its model ("ECF" +
    // agency code + sequence in two digits) and its last ticket number.
    Variant ImpressorasECF(const std::string& pSeccionamento_Codigo, int32_t pPDV);
    // The last ticket number of the company, model and series: the highest number among
    // the tickets numbered at least as high as the most recently written one; 0 without
    // tickets.
    int32_t NumeroBilhetePassagemRemoto(const std::string& pEmpresa, const std::string& pModelo,
                                        const std::string& pSerie);
    int32_t NumeroBilhetePassagem(int32_t pPassagem_Id);
    std::shared_ptr<TKaDadosECF> CarregarDadosEmissaoECF(int32_t pPassagem_Id);

    // ---- Form checks (15 points of the sale screens) ----

    // Published form: sets or clears the used flag (company untrimmed, model and series
    // trimmed) on the session's write connection, never raises (an error goes to the debug
    // and service logs).
    void MarcarImpressoUtilizado(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                 int32_t Numero, bool Utilizado);
    // In-process form, on the caller's connection and so inside its transaction. Marking
    // used claims the form: it changes only an unused form, and a form already used raises
    // kMsgImpressoJaUtilizado; a number without a form row is not an error. Clearing the
    // flag always applies. Database errors are raised.
    static void MarcarImpressoUtilizado(platform::Connection& pConexao, const std::string& Empresa,
                                        const std::string& Modelo, const std::string& Serie, int32_t Numero,
                                        bool Utilizado);

    // The available computerised passenger forms in the employee's hands (by CodigoSAT) at
    // the agency, one row per product (its lowest number), of the company when given.
    Variant VerificarImpressoAgente(const std::string& Seccionamento_Codigo, const std::string& Funcionario_Codigo,
                                    const std::string& Terminal, const std::string& Empresa_Codigo);
    // The same forms of the session's agency and employee (by Codigo), every number.
    Variant EstoqueInformatizadoDisponivelAgente(const TSessao& pSessao, const std::string& pEmpresa_Codigo,
                                                 const std::string& pSubTipo);
    bool ImpressoBloqueadoVenda(const std::string& Empresa, const std::string& Modelo, const std::string& Serie);
    std::string VerificarSubTipoImpresso(const std::string& Empresa, const std::string& Modelo,
                                         const std::string& Serie);
    // True when the form's printing authorisation has expired (now at or after its date).
    bool ValidadeImpresso(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                          int32_t Numero);
    bool ImpressoEtiquetaDeBagagemJaInformado(const std::string& sEmpresa, const std::string& sModelo,
                                              const std::string& sSerie, int32_t iNumero);
    // The agency holding the form; false (and empty texts) for voucher, BP-e and ECF
    // models and for a form without a stock row.
    bool SeccionamentoDisponivelImpresso(const std::string& pEmpresa, const std::string& pModelo,
                                         const std::string& pSerie, const std::string& pBilhete,
                                         std::string& sSeccionamento_Codigo, std::string& sSeccionamento_Nome);
    // True, with a line in ImpressaoSegundaVia.log, when the ticket's sale is not
    // confirmed (or it has none).
    bool VendaNaoConfirmada(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                            const std::string& pBilhete, const std::string& pCodigoFuncionario);
    // The ticket a form number already carries, with its sale, trip and linked ticket.
    Variant ImpressoMarcado(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                            const std::string& Bilhete, const std::string& TipoBilhete);
    // Raises "Impressora não cadastrada ..." when the point of sale has no printer for the
    // form's product. Series before model, as clients send them.
    void VerificarProdutoImpressora(int32_t Terminal_Id, const std::string& Empresa, const std::string& Serie,
                                    const std::string& Modelo);
    // Before a conductor shipment is confirmed: the items that break whole packages, and
    // the items whose numbers are not all available (empty packets when sound).
    Variant VerificarEmbalagensIndivisiveis(int32_t RemessaEstoqueCob_Id);
    Variant VerificarProdutoIndividual(int32_t RemessaEstoqueCob_Id);

    // ---- Form history (uSMImpressosHistorico.cpp) ----

    // The forms of a product (at most the 1000 lowest numbers matching the filters) with
    // their state; Intervalo numbers the runs of consecutive numbers from 0.
    Variant CarregarProdutoIndividual(const TImpresso& Impresso);
    Variant RelatorioProdutoIndividual(TImpresso& pImpresso);
    // Every movement of one number, in date and time order.
    Variant CarregarProdutoIndividualMovimentacao(const std::string& pProduto_Codigo, int32_t pNumero);
    // The confirmed shipments not yet received nor reversed that carry the number.
    Variant RemessaPendente(const std::string& pProduto_Codigo, int32_t pNumero);
    Variant DetalhesBaixaEstoque(const std::string& pProduto_Codigo, const std::string& pMotivo, int32_t pNumero);
    std::shared_ptr<TImpresso> ProdutoDetalhe(const std::string& pProduto_Codigo);

    // ---- Ticket search (uSMImpressosConsultaPassagem.cpp) ----

    // Tickets with a complement matching every filter given (at least one); raises
    // "Nenhum registro encontrado." when none match.
    Variant ConsultarPassagem(TConsultaPassagem& pConsultaPassagem);

    // ---- Ticket key look-ups (uSMImpressosConsultas.cpp) ----

    // The ticket of the key (company zero-filled to 5, model and series blank-filled, number
    // zero-filled to 10), 0 or empty when none: BuscarPassagemId matches the issuing company
    // (Empresa), the others the ticket's company code (Codigo).
    int32_t BuscarPassagemId(const std::string& Empresa_Codigo, const std::string& Modelo, const std::string& Serie,
                             const std::string& Bilhete);
    // eEmAberto: the ticket has no trip date.
    int32_t BuscarPassagemId_Codigo(const std::string& Codigo, const std::string& Modelo, const std::string& Serie,
                                    const std::string& Bilhete, bool& eEmAberto);
    int32_t IdPassagem(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                       const std::string& pBilhete);
    std::string SituacaoBilhete(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                const std::string& pBilhete);
    // A rebooking link (type 9, to a ticket of type "25") from the ticket or from the
    // ticket it was rebooked from (latest type-10 link).
    bool PassagemJaRemarcada(int32_t pPassagem_Id);
    Variant CarregarTiposBilhete();
    // The tickets of a requisition of a "Passagem Requisitada" contract; no packet for
    // another contract type.
    Variant BuscarItensRequisicao(int32_t Requisicao_Id);
    // The fiscal-printer data of the ticket (company as stored, the rest padded).
    // The ticket's history as rows of text (uSMImpressosHistoricoPassagem.cpp); a refunded
    // ticket adds its refund slip, a cancelled one the write-off that cancelled it.
    Variant BuscarHistorico(const std::string& Empresa_Codigo, const std::string& Modelo, const std::string& Serie,
                            const std::string& Bilhete, const std::string& SituacaoBilhete);
    // The ticket's discounts: agency discounts and coupons (fixed) and discount items (the
    // only ones the point of sale may remove).
    Variant BuscarDesconto(const std::string& Empresa_Codigo, const std::string& Modelo, const std::string& Serie,
                           const std::string& Bilhete);
    // The ticket of the sale's last form item (an empty packet of the same columns when the
    // sale has no form item).
    Variant BuscarPassagemDetalhadaVenda(int32_t pVenda_Id);
    // The detail row(s) of the ticket as the database's detail procedure gives them.
    Variant BuscarPassagemDetalhada(const std::string& Empresa_Codigo, const std::string& Modelo,
                                    const std::string& Serie, const std::string& Bilhete);
    Variant BuscarPassagemDetalhadaECF(const std::string& Empresa_Codigo, const std::string& Modelo,
                                       const std::string& Serie, const std::string& Bilhete);

    // ---- Counter issue (uSMImpressosEmissao.cpp) ----

    // The sales service that issues the tickets below (a hook, base/uGancho.h, set at start).
    static void DefinirEmissaoBalcao(TEmissaoBalcao e);
    // The service set at start; raises "Emissão de passagens indisponível neste servidor."
    // before it is.
    static TEmissaoBalcao EmissaoBalcao();
    // The members clients call on this class, each answered by the issue service
    // (sales/counter/uServicoEmissaoBalcao.h says what each writes and raises): the
    // excess-baggage ticket of the passenger's ticket in its three versions...
    bool ConfirmarExcessoBagagem(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id,
                                 std::string& Layout, std::string& Impressora, std::string& LPP, int32_t& Altura,
                                 int32_t& Largura, TSessao& Sessao, bool pObserver, const std::string& pECF,
                                 bool ECFHabilitada, int32_t pVenda_Id);
    bool ConfirmarExcessoBagagem_v2(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id,
                                    std::string& Layout, std::string& Impressora, std::string& LPP, int32_t& Altura,
                                    int32_t& Largura, TSessao& Sessao, bool pObserver, const std::string& pECF,
                                    bool ECFHabilitada, int32_t pVenda_Id, std::string& pEmpresa,
                                    std::string& pModelo, std::string& pSerie, std::string& pBilhete);
    bool ConfirmarExcessoBagagem_v3(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id,
                                    std::string& Layout, std::string& Impressora, std::string& LPP, int32_t& Altura,
                                    int32_t& Largura, TSessao& Sessao, bool pObserver, const std::string& pECF,
                                    bool ECFHabilitada, int32_t pVenda_Id, int32_t& pPassagem_Id);
    // ...and a linked ticket (a child's free ticket, a substitute).
    bool ConfirmarPassagemVinculo(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id,
                                  std::string& Layout, std::string& Impressora, std::string& LPP, int32_t& Altura,
                                  int32_t& Largura, TSessao& Sessao, TKaDadosECF& ADadosECF, bool ECFHabilitada);

    // ---- Excess baggage kept (uSMImpressosExcessoBagagem.cpp) ----

    // The valid ("N") excess-baggage tickets of a ticket.
    Variant VerificarExcessoBagagem(int32_t pPassagem_Id);
    // Deletes an excess-baggage ticket with its links, sale items, complement and history;
    // always false: success is the absence of an exception.
    bool ExcluirExcessoBagagem(int32_t pPassagem_Id);
    std::string Empresa_CodigoVoucher(const std::string& sSeccionamento_Codigo);

    // ---- Second copies (uSMImpressosSegundaVia.cpp) ----

    // The copy's steps of the modules above (a hook, base/uGancho.h, set at start).
    static void DefinirServicosSegundaVia(TServicosSegundaVia s);
    static TServicosSegundaVia ServicosSegundaVia();
    // The copy of a ticket by its key or id; with a session (the caller's own) and a reason
    // one history entry is written.
    std::shared_ptr<TSegundaViaBilhete> ImprimirSegundaViaBilhete(const std::string& pEmpresa,
                                                                  const std::string& pModelo,
                                                                  const std::string& pSerie,
                                                                  const std::string& pBilhete, const TSessao& pSessao,
                                                                  const std::string& pMotivo);
    std::shared_ptr<TSegundaViaBilhete> ImprimirSegundaViaBilhetePorID(int32_t pPassagem_Id, const TSessao& pSessao,
                                                                       const std::string& pMotivo);
    // The agency code must be the caller's.
    void HistoricoReimpressaoVoucherBPe(int32_t iPassagem, const std::string& sSeccionamento_Codigo,
                                        const std::string& sSeccionamento_Nome,
                                        const std::string& sFuncionario_CodigoSAT,
                                        const std::string& sFuncionario_NomeUsual);
    void HistoricoGerarPDFVoucherBPe(int32_t iPassagem, const std::string& sSeccionamento_Codigo,
                                     const std::string& sSeccionamento_Nome, const std::string& sFuncionario_CodigoSAT,
                                     const std::string& sFuncionario_NomeUsual);
    // One block per card settlement of the sale of `pAcerto`; empty when there is none.
    std::string DadosAcertoTEF(int32_t pAcerto, bool pXE);

private:
    TECF PublicadoSerieECF(const std::string& pSeccionamento_Codigo, const std::string& pEmpresa, int32_t pPDV);
    // The published marking: on a TCP session the form must be the principal's agency's.
    void PublicadoMarcarImpressoUtilizado(const std::string& Empresa, const std::string& Modelo,
                                          const std::string& Serie, int32_t Numero, bool Utilizado);
};
