// uServicoFechamento: `TServicoFechamento`, how a recorded sale is closed, published on the
// sales module by Publish. A sale stays unconfirmed until its items, links and
// payments agree; the point of sale closes it through one of several methods, each with
// its own test, and asks whether a sale is confirmed or settled. A sale without BP-e items
// is confirmed at once; one with BP-e items only when its payments pass the method's test.
// A link payment is never taken as paid by the value methods (false, nothing changed).
//
// Connection: the write connection it is given, for every read and write. Transactions:
// none of its own; each statement commits alone or joins the caller's transaction, and
// only the Venda row is written. One instance serves one session.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TSMVendas;
namespace platform {
class Connection;
}

class TServicoFechamento {
public:
    using Variant = platform::Variant;
    using Currency = platform::Currency;
    using TDateTime = platform::TDateTime;
    // The agency's local date and time (the sales module's clock of an agency).
    using TDataHoraAgencia = std::function<TDateTime(int32_t Agencia_Id)>;

    TServicoFechamento(platform::Connection& Gravacao, TDataHoraAgencia DataHoraAgencia)
        : gravacao_(Gravacao), dataHoraAgencia_(std::move(DataHoraAgencia)) {}

    // The sale-closing methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // Confirmed, stamped with the agency's local date and time, unless the sale has BP-e
    // items and no payment (left open without a word). On TCP the agency and the sale must
    // be the principal's.
    void ConfirmarVendaSeccionamento(int32_t pVenda_Id, int32_t pAgencia_Id);
    // As above when the payments, none by link, cover at most pValor; more raises the
    // difference. On TCP the agency and the sale must be the principal's.
    bool ConfirmarVendaSeccionamentoValor(int32_t pVenda_Id, int32_t pAgencia_Id, Currency pValor);
    // Confirmed unless the sale has BP-e items, no reissued ticket and no payment; an
    // unknown sale raises "Venda não encontrada". On TCP the sale must be the principal's.
    void ConfirmarVenda_Id(int32_t pVenda_Id);
    // Confirmed when the payments, none by link, cover at most vValor. On TCP the sale must
    // be the principal's.
    bool ConfirmarVenda_Id_Valor(int32_t pVenda_Id, Currency vValor);
    // Confirms with no test but the payment of a sale of tickets (the excess-baggage
    // confirmation calls it too). On TCP the sale must be the principal's.
    void FinalizarVenda(int32_t Venda_Id);
    bool VendaConfirmada(int32_t iVenda_Id);
    // The confirmed sale's tickets in pPassagens.
    bool ExisteVendaConfirmada(int32_t pVenda_Id, Variant& pPassagens);
    // Whether the agency's sale was settled for the value (in cents), by its plans or else
    // its payments.
    bool VendaConfirmadaPlanoAcerto(int32_t pVenda_Id, int32_t pSeccionamento_Id, double pValorVenda);
    // The agency's sale's payments and their card items in pDados.
    bool VendaConfirmadaPlanoAcertoNEW(int32_t pVenda_Id, int32_t pSeccionamento_Id, double pValorVenda,
                                       Variant& pDados);
    // The ALP's card transactions, one per NSU, or else its settlement plans, in pDados.
    bool ALPTelevendaConfirmadaPlanoAcerto(int32_t pALP_Id, int32_t pSeccionamento_Id, double pValorVenda,
                                           Variant& pDados);
    // The sale of a ticket; 0 when none.
    int32_t Venda_Id(const std::string& pEmpresa, const std::string& pSerie, const std::string& pModelo,
                     const std::string& pBilhete);
    // True when the sale is paid; false for a web sale; an unpaid sale aborts (EAbort).
    bool ValidarVendaPagamento(int32_t pVenda_Id);

private:
    // Confirmed and, when an agency is given, stamped with that agency's local date and time.
    void Confirmar(int32_t venda, int32_t agencia, bool comDatas);
    // Confirmar run again after a lost lock when it is its own transaction; inside the
    // caller's it lets the conflict go up for the caller's round.
    void ConfirmarComRodadas(int32_t venda, int32_t agencia, bool comDatas);
    // The confirmation of the two plain methods, its failure logged and raised their way.
    void ConfirmarRegistrando(int32_t venda, int32_t agencia, bool comDatas);

    platform::Connection& gravacao_;
    TDataHoraAgencia dataHoraAgencia_;
};
