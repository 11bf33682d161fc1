// uSMDevolucao: `TSMDevolucao` (registration DSCDevolucao, login required), the refund of
// tickets at the agency: whether a ticket may be refunded and for how much (the checks),
// the confirmation that records a refund with its items, spreads the money over the
// payments it came from and numbers it, the card-programme refund row, the request e-mail
// and the balance receipt.
//
// The checks write nothing. A confirmation runs in one transaction on the session's write
// connection: it locks its tickets' rows (and their sales' payment rows) before the
// duplicate check, so two clients refunding one ticket write one refund, and numbers the
// refund under a lock held to the commit, so two refunds never share a number. After the
// commit it queues the request e-mail and sends the BP-e cancellation events; their
// failures go to the service log and the refund id is returned. On TCP the session object
// of the checks and confirmations must be the principal's. Every writer of a refund here
// (confirmations, request items) takes the one refund rule of
// sales/changes/uLimiteDevolucao.h in its transaction: the ticket "N" without a standing
// refund, and the amounts within what it and its sale's payments still hold.
//
// The BP-e events go through a hook the composition root installs (the BP-e module sits
// above this one); until it is set a refund of a BP-e ticket logs "Cancelamento de BP-e
// indisponível neste servidor.". One instance serves one session.
//
// One class, several files:
//   uSMDevolucaoVerificacao.cpp   publication, the five checks, the permission and the fine
//   uSMDevolucaoConfirmacao.cpp   ConfirmarDevolucaoPassagemV4/V3/V2, DevolucaoCartaoKaCARD
//   uSMDevolucaoEmail.cpp         GerarEmailDevolucao, ImprimirReciboPagamento
//   uSMDevolucaoRegistrada.cpp    ConfirmarDevolucaoPassagem (a refund recorded earlier)
//   uSMDevolucaoItem.cpp          DevolucaoPassagemItem (a ticket added to a request)
//   uSMDevolucaoRegistros.cpp     the request as entities (tbDevolucao*.h), its questions and upkeep
//   uSMDevolucaoSCD.cpp           the SCD documents and the amounts available by kind
//   uDevolucaoPagamentos.h/.cpp   the spread over the payments and the numbering (shared
//                                 with the other refund writers)
//   uDevolucaoLinhas.h            how the confirmation and the checks read a column of a row
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "payments/tbDevolucao.h"
#include "platform/core/Currency.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"
#include "sales/changes/uLimiteDevolucao.h"

namespace platform {
class Connection;
}

inline constexpr const char* kMsgPagamentosInsuficientes = limitedevolucao::kMsgPagamentosInsuficientes;
// A request that records no issuing agency, refused on a terminal: whose it is cannot be told.
inline constexpr const char* kMsgDevolucaoSemAgencia =
    "Operação recusada: a devolução não registra a agência emitente.";
// On a TCP session: a refund request (DevolucaoPassagem.Id) is maintained only by its
// issuing agency; one that records none is refused (kMsgDevolucaoSemAgencia); an id naming
// no request passes. Read on `c`, the writer's connection.
void VerificarDevolucaoDoPrincipal(platform::Connection& c, int32_t Devolucao_Id);

class TSMDevolucao : public platform::rpc::ServerModule {
public:
    using Currency = platform::Currency;
    using Variant = platform::Variant;

    static void Publish(platform::rpc::MethodTable<TSMDevolucao>& t);

    // Sends the cancellation event of a ticket's BP-e: the BP-e module's, a hook
    // (base/uGancho.h) the composition root sets at start.
    using TCancelarBPe = std::function<void(int32_t Passagem_Id)>;
    static void DefinirCancelamentoBPe(TCancelarBPe f);
    static TCancelarBPe CancelamentoBPe();

    // ---- Checks (write nothing) ----
    // One row per refundable ticket (the ticket, or every ticket of its journey) with the
    // amounts to give back at the agency, on the card invoice and as cashback.
    Variant VerificarPassagemV1(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                const std::string& pBilhete, bool& TemPagtoCartaoCredito, bool& TemPagtoCupomDesconto,
                                bool CobrarMulta, bool DevolverTaxaEmbarque, Currency DevolverViaAgencia,
                                Currency DevolverViaFatura, Currency TotalEmCashback, TSessao& pSessao,
                                Variant& cdsCashback, bool ePermitirGerarDevolucao);
    Variant VerificarPassagem(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                              const std::string& pBilhete, bool& TemPagtoCartaoCredito, bool& TemPagtoCupomDesconto,
                              bool CobrarMulta, bool DevolverTaxaEmbarque, Currency DevolverViaAgencia,
                              Currency DevolverViaFatura, Currency TotalEmCashback, TSessao& pSessao,
                              Variant& cdsCashback);
    // The tickets of a saved refund that can no longer be refunded, and those with a
    // booked trip.
    Variant VerificarPassagens(int32_t pDevolucao_Id);
    Variant VerificarPassagensMarcadas(int32_t pDevolucao_Id);
    // The round-trip pairs of the given tickets (a JSON array of ids as text).
    Variant VerificarVendaCasada(const std::string& pPassagens);

    // ---- Confirmation ----
    int32_t ConfirmarDevolucaoPassagemV4(const Variant& cdsDados, const Variant& cdsCashback, TSessao& pSessao,
                                         TDevolucaoPassagemV2& pDevolucaoPassagemV2, TContaReembolso& pContaReembolso);
    int32_t ConfirmarDevolucaoPassagemV3(const Variant& cdsDados, const Variant& cdsCashback, TSessao& pSessao,
                                         TDevolucaoPassagemV2& pDevolucaoPassagemV2);
    int32_t ConfirmarDevolucaoPassagemV2(const Variant& cdsDados, TSessao& pSessao,
                                         TDevolucaoPassagemV2& pDevolucaoPassagemV2);
    // Confirms a refund recorded earlier with its items (value and fine from the tickets),
    // paid now ("Devolução", an exit of the agent's open cash session) or later
    // ("Solicitação": ePagamentoPrazo). Refuses a refund confirmed or reversed already and
    // a ticket in another live confirmed refund; header and tickets are locked first, and
    // each ticket takes the refund rule for what is paid out for it. The BP-e events go
    // after the commit.
    bool ConfirmarDevolucaoPassagem(int32_t pDevolucao_Id, TSessao& pSessao, bool pSolicitacao, bool& ePagamentoPrazo);
    // The card-programme "Devolução" row of a refund; joins the caller's transaction.
    void DevolucaoCartaoKaCARD(int32_t iSeccionamento_Id, int32_t iDevolucaoPassagem_Id, int32_t iVenda_Id,
                               int32_t iALP_Id, Currency cValor);
    static void GravarDevolucaoCartaoKaCARD(platform::Connection& c, int32_t iSeccionamento_Id,
                                            int32_t iDevolucaoPassagem_Id, int32_t iVenda_Id, int32_t iALP_Id,
                                            Currency cValor);

    // ---- E-mail and receipt ----
    // Queues the refund desk's e-mail of a request; true. Reads on the write connection, so
    // it sees the caller's transaction; joins it.
    bool GerarEmailDevolucao(int32_t pDevolucao_Id);
    static void GravarEmailDevolucao(platform::Connection& c, int32_t pDevolucao_Id);
    Variant ImprimirReciboPagamento(int32_t pDevolucao_Id);

    // ---- Requests as records ----
    // The item of a ticket being added to request pDevolucao_Id (0: a new one): the ticket
    // checked, its total and fine, the sale's agency and card money still available; it
    // must be of the request's company and payment form and not in it yet. Writes nothing.
    TCLDevolucaoPassagemItem DevolucaoPassagemItem(int32_t pDevolucao_Id, const std::string& pEmpresa,
                                                   const std::string& pSerie, const std::string& pModelo,
                                                   const std::string& pBilhete, bool pDevolverTaxaEmbarque,
                                                   bool pCobrarComissao, TSessao& pSessao);
    // The whole request as entities: items newest first (each with its ticket and fine),
    // its reversal and its balance; an unknown id gives empty fields.
    TCLDevolucao CarregarDevolucao(int32_t pId);
    // The header listing of one request, and of the requests with money that match the
    // filter (a missing date leaves that side open).
    Variant CarregarDevolucaoPassagemPorId(int32_t pId);
    Variant CarregarDevolucaoPassagemV2(TDevolucaoPassagemV2& pDevolucaoPassagemV2);
    // Saves the items of the packet (Id 0: new) in one transaction; true when the last
    // row was written. Each row's request must exist, be neither confirmed nor reversed
    // (its header locked), and each ticket pass the refund rule
    // (sales/changes/uLimiteDevolucao.h) for its agency and invoice amounts.
    bool ExecuteItens(const Variant& pDados);
    bool DevolucaoConfirmada(int32_t pDevolucao_Id);
    // The number of the live confirmed refund of the ticket; empty when none.
    std::string DevolucaoNumero(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                const std::string& pBilhete);
    std::string ProtocoloDevolucao(int32_t pDevolucao_Id);
    std::string TipoDeDevolucao(int32_t pTipo_Id);
    // The ticket when it has a travel-insurance voucher; no row otherwise.
    Variant CarregarSeguroViagemCrianca(int32_t pId);
    // Saves the header (insert when its Id is 0) with its history rows, in one transaction.
    // Confirmada and Numero are the confirmation's: a new header is saved unconfirmed, an
    // existing one keeps its stored values.
    void Execute(TCLDevolucao& pDevolucao);
    // Removes one item of the ticket from a request neither confirmed nor reversed.
    bool ExcluirItemDevolucao(int32_t pDevolucao_Id, int32_t pMSGPA50_Id);
    bool AlterarAgenciaEmitente(int32_t pDevolucao_Id, int32_t pAgencia_Id);
    bool AlterarDataCaixa(int32_t pDevolucao_Id, platform::TDateTime pDataCaixa);
    // The customer received the balance: once (the balance row is locked), and on a terminal
    // only of a request of the principal's agency; false when the request has no balance to pay.
    bool DevolverSaldoCliente(int32_t pDevolucao_Id, TSessao& Sessao);
    // Tickets (and each one's first linked ticket) back to normal with history, and the
    // reversal row, in one transaction under the header's lock. Only a confirmed refund,
    // once ("Devolução já estornada."), and not once one of its SCD documents was paid nor
    // when it gave money back to a credit card, as cashback or to the wallet (a reversal
    // takes back only what went out at the counter).
    // Each ticket takes its seat back under the seat guard (refused when the seat was sold
    // or reserved meanwhile); what the refund took out of a cash (its exits less earlier
    // entries) comes back as an entry in the reversing agent's open cash, refused without one.
    bool EstornarDevolucao(int32_t pDevolucao_Id, int32_t pNumero, const std::string& pObs, TSessao& Sessao);

    // ---- SCD documents ----
    // An SCD document is an item with an agency part of a confirmed SCD refund not credited
    // to the wallet. The payment and the reprint check and write in one transaction under
    // the document's (or authorisation's) lock, so each happens once; they answer in pMsg
    // and never raise, except when pSessao is not the caller's.
    Variant VerificarSCD(const std::string& pLocalizador);
    Variant ConsultarDevolucaoItemSCD(int32_t pDevolucaoPassagem_Id, int32_t pPassagem_Id);
    Variant ImpressaoReciboSCD(int32_t pDevolucaoPassagemItem_Id);
    bool VerificarAutorizacaoImpressaoSCD(int32_t pPassagem_Id);
    bool ConfirmarAutorizacaoImpressaoSCD(int32_t pPassagem_Id, TSessao& pSessao, std::string& pMsg);
    // Pays the document of that ticket for exactly its amount, while its refund stands and
    // its ticket is refunded ("D") by that refund alone; its refund's cashback goes back to
    // the wallet.
    bool ConfirmarBaixaSCD(int32_t pDevolucaoPassagemItem_Id, int32_t pSeccionamento_Id, int32_t pPassagem_Id,
                           Currency pValor, TSessao& pSessao, std::string& pMsg);
    void ConsultarPagamentosDisponiveis(int32_t pPassagem_Id, Currency& ValorDinheiro, Currency& ValorCredito,
                                        Currency& ValorCashback, Currency& ValorCarteiraDigital);

private:
    enum class TVersao { V2, V3, V4 };
    int32_t Confirmar(TVersao versao, const Variant& cdsDados, TSessao& pSessao, TDevolucaoPassagemV2& cab,
                      TContaReembolso* conta);

    enum class TVersaoVerificacao { V0, V1 };
    Variant Verificar(TVersaoVerificacao versao, const std::string& pEmpresa, const std::string& pModelo,
                      const std::string& pSerie, const std::string& pBilhete, bool CobrarMulta,
                      bool DevolverTaxaEmbarque, Currency DevolverViaAgencia, Currency DevolverViaFatura,
                      Currency TotalEmCashback, TSessao& pSessao, Variant& cdsCashback, bool ePermitirGerarDevolucao);
    Variant PassagensDaDevolucao(int32_t pDevolucao_Id, bool marcadas);

    // Whether the user holds the point-of-sale permission (the reference check, on the read connection).
    static bool VerificarPermissao(const std::string& Permissao, int32_t IdUser);
    // 5 % of the base, to the even cent.
    static Currency CalcularMulta(Currency Base);

};
