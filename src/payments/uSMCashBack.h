// uSMCashBack: `TSMCashBack` (registration DSCashBack, login required), the cashback of
// tickets: the rule that applies to a trip, the credit of a ticket's cashback to the
// customer's wallet (at most once), the cashback given back when a refund or a reversed
// sale returns what a cashback credit paid, and a wallet's cashback history and balances.
// Its credit (GerarCredito) is the sales module's cashback hook, set at start by the
// composition root (src/uGanchos.cpp): sales credits the cashback of every sold ticket
// that carries a rule.
//
// Writers run on the session's write connection. With AtivarTransacao true (and always for
// GerarCreditoDigitalCashBack) a writer groups its statements in one transaction, a
// savepoint inside a caller's; with false it joins the caller's transaction. The credit
// locks the ticket's row before it looks for an existing credit, so two clients crediting
// one ticket make one item; the give-backs lock the spent credits before they sum what was
// already given back. One instance serves one session.
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Tarifa.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

namespace platform {
class Connection;
}

class TSMCashBack : public platform::rpc::ServerModule {
public:
    using Currency = platform::Currency;
    using TDateTime = platform::TDateTime;
    using Variant = platform::Variant;

    static void Publish(platform::rpc::MethodTable<TSMCashBack>& t);

    // The first rule of Proc_ConsCashback for the trip, when it is an agency's rule.
    bool ConsultarCashBack(TConsCashBak& pParam, TCashBack& CashBack);
    // The ticket's credit, at most once per ticket whatever the call says: the amount is the
    // rule's (Cashback_Id) on what was paid for the ticket and comes back in pParam.Valor;
    // the sent value is not read. A ticket already credited (also one whose credit was
    // spent, split or given back) gets nothing more and the answer is still true. Refused:
    // an unknown ticket, rule or wallet, a ticket that is not valid ("N", "E"), a wallet
    // that is neither the ticket's passenger's nor the customer's of a sale holding it; on
    // TCP another agency's ticket, user or agency.
    bool GerarCreditoDigitalCashBack(TGerarCashback& pParam);
    static bool GerarCredito(TGerarCashback& pParam);
    // A rule's cashback on what was paid: "Percentual" rules take that percentage to the
    // even cent, "Valor" rules their value; never more than what was paid, 0 when nothing
    // was. Any other rule type is refused.
    static Currency ValorCashback(const std::string& TipoRegra, Currency ValorRegra, Currency Pago);
    // What the refund's wallet payments took from cashback credits goes back to the wallet
    // as new credits "Cashback restituído"; the consumed items are marked reversed. Each
    // refund share gives back at most its value, and each spent credit at most what it
    // held, under the spent credit's lock: a refund given back again adds nothing. With
    // no transaction to join it opens its own, whatever AtivarTransacao says.
    void EstornarCashback(bool AtivarTransacao, int32_t pDevolucao_Id, int32_t pSeccionamento_Id,
                          int32_t pUsuario_Id);
    // The same for whole sales (rows with Venda_Id); an item already reversed is skipped.
    void EstornarCreditoDigitalCashBack(const Variant& cdsCashback, bool AtivarTransacao, int32_t pSeccionamento_Id,
                                        int32_t pUsuario_Id);
    Variant ConsultarHistoricoCashback(int32_t pCarteiraDigital_Id, TDateTime pDataInicial, TDateTime pDataFinal,
                                       Currency& pSaldoDisponivelAnterior, Currency& pSaldoBloqueadoAnterior);
    void ConsultarSaldoCashback(int32_t pCarteiraDigital_Id, TDateTime pDataInicial, TDateTime pDataFinal,
                                Currency& pValorUtilizado, Currency& pValorVencido, Currency& pValorBloqueado,
                                Currency& pValorDisponivel);

    // EstornarCashback on the caller's connection and transaction (the refund's).
    static void EstornarCashbackNaConexao(platform::Connection& c, int32_t pDevolucao_Id, int32_t pSeccionamento_Id,
                                          int32_t pUsuario_Id);

private:
    static bool GravarCredito(platform::Connection& c, TGerarCashback& pParam);
};
