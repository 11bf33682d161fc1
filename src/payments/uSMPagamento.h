// uSMPagamento: `TSMPagamento` (registration DSPagamento, login required), the payments
// module: the payment records of a sale (cash, TEF card and PIX, wallet credits, cheque,
// external terminal), the TEF transactions the terminal reports or an operator types in,
// the closing of a paid sale (discount or surcharge apportioned over its tickets, the
// rounding residue) and the read-only questions about how a sale was paid.
//
// Every statement runs on the session's write connection; each writing method groups its
// statements in one transaction (a savepoint inside a caller's). The sale's row is locked
// before a duplicate search, so two clients settling one sale record it once, and wallet
// credits are read FOR UPDATE, so two sales never spend one credit.
//
// VendaLinkDePagamento, VendaPIX and RetornarFormasDePagamento are the sales module's
// look-ups (sales/queries/uConsultasPagamento.h), which the sale paths call themselves;
// the static members and the published ones forward to them.
//
// One class, several files:
//   uSMPagamentoFormas.cpp       publication, payment forms and situation (read only)
//   uSMPagamentoRegistro.cpp     GerarPagamento, _Empresa, _EmpresaV2
//   uSMPagamentoTEF.cpp          GravarTransacaoTEF*, the TEF log, the duplicate file,
//                                the user-name lookup
//   uSMPagamentoConfirmacao.cpp  ConfirmarVendaPagamento_Id, ConfirmarPagamento,
//                                ConfirmarVenda and the residue
//   uSMPagamentoReembolso.cpp    GravarVendaPagamentoReembolso (reimbursement accounts)
//   uSMPagamentoManual.cpp       cash by hand, payment removal, card-programme refund
//   uSMPagamentoLink.cpp         payment links (the request itself: uLinkPagamento.h)
//   uSMPagamentoAntiFraude.cpp   anti-fraud analysis, card code by phone (uAntiFraude.h)
//   uSMPagamentoConsultas.cpp    payment-form and instalment queries, parcel payment
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json.hpp>

#include "base/uTipo_Pagamento.h"
#include "base/uTipo_Passagem.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

namespace platform {
class Connection;
}

class TSMPagamento : public platform::rpc::ServerModule {
public:
    using Currency = platform::Currency;
    using Variant = platform::Variant;

    static void Publish(platform::rpc::MethodTable<TSMPagamento>& t);

    // ---- Payment forms and situation (read only) ----
    // True when the sale has a link row or a payment of type "Pagamento por link" (in any
    // letter case: the type is stored in more than one spelling).
    static bool VendaLinkDePagamento(int32_t iVenda_Id);
    // True when the sale has a payment of type "PIX".
    static bool VendaPIX(int32_t iVenda_Id);
    // The sale's payment forms in one layout (VendaPlanoAcerto_Id, PlanoAcerto_Id,
    // PlanoPagto_Id, VendaPagamento_Id, VendaPagamentoItem_Id, TipoPagamento, Operacao,
    // Operadora, QtdParcelas, CodigoAutorizacao, NSUComprovante, Comprovante1Via,
    // Comprovante2Via, Valor, DataHoraRegistro): its settlement plans when it has any,
    // otherwise its payment rows (one row per card item).
    static Variant RetornarFormasDePagamento(int32_t pVenda_Id);
    Variant SituacaoPagamento(int32_t iVendaPagamento_Id);
    // The ticket total of the sale's live tickets against its payment rows; always true.
    bool ValidarFormasDePagamentoDaVenda(int32_t iVenda_Id, Currency& cValorVenda, Currency& cValorFormas,
                                         Currency& cDiferenca);
    // The payment rows with their items, company, agency and, for a wallet payment, the
    // type of the (lowest) wallet item that paid it.
    Variant VendaPagamento(int32_t pVenda_Id);

    // ---- Payment records ----
    // pPagamento: a JSON array of uTipo.TVendaPagamentoEmpresa (TVendaPagamento for
    // GerarPagamento) objects of one sale. True with Resultado 1000 once committed;
    // every failure raises "Erro ao finalizar acerto: " + the cause, nothing written. A
    // negative amount is refused; a named wallet credit (_Empresa and the plain member) is
    // read under its lock and pays at most its value, keeping the rest as a new credit.
    bool GerarPagamento_EmpresaV2(const boost::json::array& pPagamento, int32_t& Resultado);
    bool GerarPagamento_Empresa(const boost::json::array& pPagamento, int32_t& Resultado);
    bool GerarPagamento(const boost::json::array& pPagamento, int32_t& Resultado);

    // ---- TEF transactions ----
    // The object comes back with the payment's id and (when one was written) the item's.
    // A zero or negative value is refused before anything is written.
    void GravarTransacaoTEF(TVendaPagamento& pVendaPagamento);
    void GravarTransacaoTEF_Empresa(TVendaPagamentoEmpresa& pVendaPagamento);
    void GravarTransacaoTEFManual(TVendaPagamento& pVendaPagamento);
    void GravarTransacaoTEFManual_Empresa(TVendaPagamentoEmpresa& pVendaPagamento);

    // ---- Confirmation ----
    // On TCP the sale must be the principal agency's. A member that confirms needs a
    // payment recorded for a sale of tickets; a discount is never negative nor above the
    // fares it is spread over, a surcharge never negative nor above what the payments hold
    // beyond earlier surcharges. Refusals write nothing.
    bool ConfirmarVendaPagamento_Id(const TFormaPagamentoPDV& ADados);
    bool ConfirmarPagamento(int32_t pVenda_Id, Currency pValorDesconto, Currency pDescontoPercentual,
                            Currency pValorAcrescimo, bool eMultiEmpresa, const std::string& pEmpresaCodigo,
                            const std::string& pDescontoMsg);
    bool ConfirmarVenda(int32_t pVenda_Id);

    // ---- Reimbursement accounts ----
    // Links the refund-payment row ContaReembolso.VendaPagamentoReembolso_Id to the
    // customer's PIX key or bank account, reusing one of the customer's accounts with the
    // same data or inserting one (its id then comes back in Id). Nothing without a key or
    // account number, nor for a credit-card payment, a payment link paid by credit or, while
    // cash refunds are in the "Devolução" situation, a cash payment. Opens no transaction:
    // it joins the caller's. On TCP the payment's sale must be the principal agency's.
    void GravarVendaPagamentoReembolso(TContaReembolso& ContaReembolso);
    // The same on the caller's connection, without the owner check (the refund writers).
    static void GravarContaReembolso(platform::Connection& c, TContaReembolso& ContaReembolso);

    // ---- Cash by hand, removal, card-programme refund ----
    // One cash row (and, at a card-programme agency, its "Venda" transaction), a system log
    // row and a notice e-mail, in one transaction; each call adds a payment. On TCP the
    // operator must be the principal and the sale the principal agency's.
    bool GerarPagamentoDinheiro(int32_t iVenda_Id, int32_t iUsuario_Id, Currency cValor);
    bool GerarPagamentoDinheiro_Empresa(int32_t iVenda_Id, int32_t iUsuario_Id, int32_t iEmpresa_Id, Currency cValor);
    // Takes one payment off its sale (read FOR UPDATE: two clients remove it once), keeps a
    // copy with the reason, gives the value back to the card programme when the sale has
    // card-programme rows, logs it and queues a notice e-mail.
    bool ExcluirVendaPagamento(const TVendaPagamentoExcluida& pParametros);
    // The card-programme "Devolução" of a sale (and of the earlier ticket's sale of its
    // BP-e ticket), under the sale's row lock: two clients at once refund once.
    bool DevolucaoVendaKaCard(int32_t iVenda_Id, Currency vValor);

    // ---- Payment links ----
    Variant DadosLinkDePagamento(int32_t iVenda_Id, int32_t iPessoa_Id, const std::string& sPessoaTelefone,
                                 const std::string& sPessoaEmail, Currency dValorTotal, bool eSubstituicao,
                                 int32_t iPassagem_Id, bool temMulta);
    Variant GerarLinkDePagamento(int32_t iVenda_Id, int32_t iPessoa_Id, const std::string& sPessoaTelefone,
                                 const std::string& sPessoaEmail, Currency dValorTotal);
    Variant GerarLinkDePagamentoSubstituicao(int32_t iVenda_Id, int32_t iPessoa_Id, const std::string& sPessoaTelefone,
                                             const std::string& sPessoaEmail, Currency dValorTotal,
                                             int32_t iPassagem_Id, bool temMulta);
    Variant CarregarLinkDePagamento(int32_t iVenda_Id);

    // ---- Anti-fraud and card code by phone ----
    // Posts the analysis, then records its row with the answer in a short transaction (no
    // transaction is open while the service answers). True only for status "aprovado".
    bool EnviarAnaliseAntiFraude(TAnaliseAntiFraude& Parametros);
    bool ConsultarAnaliseAntiFraude(int32_t iVenda_Id);
    // Only to an address listed in parameter TelefoniaCVVURLs (scheme, host and port).
    std::string BuscarCVVDigitado(const std::string& URL, const std::string& Usuario, const std::string& Senha,
                                  const std::string& Ramal, const std::string& TipoChamada);

    // ---- Payment-form and instalment queries ----
    Variant ConsFormaPagamento(platform::TDateTime dDataVenda, int32_t iSeccionamento_Id, const std::string& sSistema,
                               const std::string& sOperacao);
    Variant ConsFormaPagamento_V2(platform::TDateTime dDataVenda, int32_t iSeccionamento_Id,
                                  const std::string& sSistema, const std::string& sOperacao, Currency vValor);
    Variant FormaPagamentoCartaoCredito(int32_t iFormaPagamento);
    bool ExisteConfiguracoresDeParcelamento(int32_t iVenda_Id, const std::string& pAgencia_Codigo,
                                            platform::TDateTime pDataVenda, Currency& pValorMinimo,
                                            int32_t& pParcelaMaxima);
    Variant ConsultarVendaPagamento(int32_t pPassagem_Id, int32_t pVenda_Id);
    // eTelevenda: the sale's Tipo is "Televenda".
    Variant CarregarPagamentoTransacaoCartao(int32_t iVenda_Id, bool& eTelevenda);
    // One payment row per parcel (unique key): a second call with a value not above the
    // stored one writes nothing; a higher one is refused.
    bool GravarEncomendaPagamento(int32_t pEncomenda_Id, const std::string& cTipo, Currency vValor);

    // ---- Shared ----
    // One line of the day's TEF log ("LogTEF/dd-mm-yy.txt"): time, the session's name in
    // 25 characters, the text.
    static void GravarLogTEF(const std::string& Texto);
    // The user's Nome, or "Usuário não encontrado".
    static std::string RetornarNomeUsuario(int32_t Usuario_Id);

private:
    // The published forms of the static look-ups.
    bool PublicadoVendaLinkDePagamento(int32_t iVenda_Id) { return VendaLinkDePagamento(iVenda_Id); }
    bool PublicadoVendaPIX(int32_t iVenda_Id) { return VendaPIX(iVenda_Id); }
    Variant PublicadoRetornarFormasDePagamento(int32_t pVenda_Id) { return RetornarFormasDePagamento(pVenda_Id); }

    enum class TModoRegistro { Simples, Empresa, EmpresaV2 };
    void Registrar(const boost::json::array& pPagamento, TModoRegistro modo);

    enum class TModoTEF { Terminal, TerminalEmpresa, Manual, ManualEmpresa };
    void GravarTEF(TVendaPagamentoEmpresa& p, TModoTEF modo);
    void GravarTEFManual(platform::Connection& c, TVendaPagamentoEmpresa& p, bool empresa);
    void GravarTEFTerminalEmpresa(platform::Connection& c, TVendaPagamentoEmpresa& p);
    void GravarArquivoPagamentoDuplicado(const TVendaPagamentoEmpresa& p);

    enum class TModoConfirmacao { Completa, SoPagamento, SoVenda };
    void Confirmar(TModoConfirmacao modo, int32_t Venda_Id, Currency ValorDesconto, Currency DescontoPercentual,
                   Currency ValorAcrescimo, bool MultiEmpresa, const std::string& EmpresaCodigo,
                   const std::string& DescontoMsg);
    void Ratear(platform::Connection& c, int32_t Venda_Id, Currency ValorDesconto, Currency DescontoPercentual,
                Currency ValorAcrescimo, bool MultiEmpresa, const std::string& EmpresaCodigo,
                const std::string& DescontoMsg);
    void AplicarResiduoPagamento(int32_t Venda_Id);

    bool PagamentoDinheiro(int32_t iVenda_Id, int32_t iUsuario_Id, std::optional<int32_t> iEmpresa_Id, Currency cValor);
};

// Locks the sale's row to the end of the caller's transaction and gives its agency's id
// and code; raises "Venda não encontrada: " + id when there is none.
struct TAgenciaVenda {
    int32_t Id = 0;
    std::string Codigo;
};
TAgenciaVenda TravarVendaPagamento(platform::Connection& c, int32_t Venda_Id);
// Refuses a payment of a sale that holds no ticket (of any item table): a payment pays
// tickets, so such a sale owes nothing.
void ExigirPassagemNaVenda(platform::Connection& c, int32_t Venda_Id);
