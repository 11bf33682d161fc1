// uDescontoRegra: `TDescontoRegra`, the rule searches of the discount module (TSMDesconto,
// uSMDesconto.h): the discount rule of a kind, the priced fare of the own pricing rules,
// the progressive discount, the fare type of a line's route segment and the discount items
// recorded on a ticket. Every value the caller sends is bound; nothing is written.
//
// Connection: the write connection it is built with (the recorded items: its read
// connection; uConexaoPrecificacao.h).
// Transactions: the priced-fare searches read in a level of their own (a savepoint inside
// the caller's transaction, never committing it); the rest joins whatever the caller has
// open. It keeps nothing between calls.
#pragma once

#include <string>

#include "base/uTipo_Tarifa.h"
#include "platform/core/Currency.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"
#include "pricing/uConexaoPrecificacao.h"

class TDescontoRegra : public TConexaoPrecificacao {
public:
    using TConexaoPrecificacao::TConexaoPrecificacao;


    // The priced fare of the own pricing rules into DescBusca.Efetivo (Limite cleared,
    // Autorizado 0, Tipos not looked at); true when it is above 0.
    bool Buscar(TDescontoBusca& DescBusca);
    // The rule of the kind Tipo into DescBusca.Efetivo ("Efetivo" exactly) or
    // DescBusca.Limite (any other kind); the routine's "no rule" row changes nothing.
    // Desconto is neither read nor written.
    void BuscarRegra(const std::string& Tipo, TKaDescontoRegra& Desconto, TDescontoBusca& DescBusca);
    // The kinds DescontoBusca.Tipos names ("dtEfetivo", "dtLimite", "dtAutorizado",
    // "dtEfetivo,dtLimite"); never raises: any failure answers false.
    bool BuscarDescontoTarifa(TTarifaDesconto& DescBusca);
    bool BuscarDescontoTarifa_v2(TTarifaDesconto_v2& DescBusca);
    // The priced fare: read in a transaction level of its own (a savepoint inside the
    // caller's transaction, never committing it); a failure rolls back that level alone
    // and raises "Error Message: " and the cause.
    void BuscarRegraPrecificacao(TKaDescontoRegra& Desconto, TDescontoBusca& DescBusca);
    platform::Currency TarifaPrecificacao(TDescontoBusca& DescBusca);
    // Whether the active route segment of the line with these stations (either way) has
    // the net ("Líquida", eLiquida) or the full ("Cheia") fare type.
    bool LinhaDescontoRecurso(const std::string& pLinha, const std::string& pOrigem, const std::string& pDestino,
                              const std::string& pEmbarque, const std::string& pDesembarque, bool eLiquida);
    // The progressive discount of Desconto.Tarifa under the rule DesctoEfetivo: with an
    // answer, Tarifa and DescEfetivo (and in _v2 TarifaReal, TarifaPromocional,
    // DesctoEfetivoValor) become the routine's; without one nothing changes.
    void CalcularDesconto(TDesctoProgressivo& Desconto);
    void CalcularDesconto_v2(TDesctoProgressivo_v2& Desconto);
    // The per-seat discounts ("Efetivo") of the search's trip, as a data packet.
    platform::Variant ListaDescontoPorPoltrona(TDescontoBusca& pDesconto);
    // The discount items recorded on a ticket, on the read connection.
    platform::Variant VerificarCarregarDesconto(const std::string& Empresa, const std::string& Modelo,
                                                const std::string& Serie, const std::string& Bilhete);

private:
    void ConsultarRegra(const std::string& Tipo, const TDescontoBusca& b, bool privada, TKaDescontoRegra& destino);
    platform::Currency PrecoPrecificado(const TDescontoBusca& b);
};
