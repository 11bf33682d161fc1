// uTarifaCalculo: `TTarifaCalculo`, the fare forms of the fare module (TSMTarifa,
// uSMTarifa.h): the price of a trip segment without the pricing pipeline (the base fare of
// TKaTarifa and, when the case calls for it, the effective discount rule and the
// progressive discount of the discount services), and the rule that dates a fare by the
// travel date.
//
// Connection: the write connection it is built with (its read connection for the date
// rule; uConexaoPrecificacao.h); the discount
// steps run on the same. It writes nothing and opens no transaction: inside a caller's
// transaction it reads what that transaction sees. One instance serves one session and
// keeps nothing between calls.
#pragma once

#include <memory>

#include "base/uTipo_Tarifa.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Module.h"
#include "pricing/uConexaoPrecificacao.h"

class TTarifaCalculo : public TConexaoPrecificacao {
public:
    using TDateTime = platform::TDateTime;
    using TConexaoPrecificacao::TConexaoPrecificacao;


    // The classic fare: a new TarifaOut with the base fare of TarifaIn's segment. Never
    // raises: any failure answers false (the component's refusal in FMsgErro, or the
    // exception's message when nothing else said why).
    bool BuscarTarifa(const TTarifaClass& TarifaIn, std::unique_ptr<TTarifaClass>& TarifaOut);
    // The fare with discounts, filled in place: base fare (unless a connection), the
    // effective rule of the discount search, the progressive discount. False when the
    // base fare ran and found none; errors of the base fare and of the calculation are
    // raised with their own text, those of the discount search are swallowed.
    bool BuscarTarifaDesconto(TTarifaDesconto& pTarifaDesconto);
    // The second form: also the resource fare's real and promotional values and the
    // effective rule's values; the discount search's errors are raised.
    bool BuscarTarifaDesconto_v2(TTarifaDesconto_v2& pTarifaDesconto);
    // The progressive-discount routine for Desconto.Tarifa under DesctoEfetivo: with an
    // answer Tarifa and DescEfetivo become the routine's, without one nothing changes.
    void CalcularTarifaDesconto(TDesctoProgressivo& Desconto);

    // Not published: whether a sale-by-travel-date rule (RegrasPorData of type 2) is in
    // force on the travel date's day.
    bool VendaPorDataViagemVigencia(TDateTime DataViagem);

private:
    // The travel date when it is set and a type-2 rule is in force for it, else the sale date.
    TDateTime DataOperacao(TDateTime DataViagem, TDateTime DataVenda);
};
