// uSMTarifa: `TSMTarifa` (registration DSCTarifa), the fare module: the price of a trip
// segment without the pricing pipeline (the base fare of TKaTarifa and, when the case
// calls for it, the effective discount rule and the progressive discount of TSMDesconto),
// the ids of a departure as the operator names it (line, direction, date, time), and the
// small questions of the sale paths about taxes, toll, travel insurance and fare classes.
// Clients call the published methods; the seat confirmation, open-ticket completion,
// schedule search, sale recording and ALP create it in process
// (ServerModule::Create<TSMTarifa>(): no owner, bound to the calling session). It keeps
// nothing between calls. Every value a caller sends is bound; the SQL texts a
// TTarifaClass carries (FCallTarifa, FSelect...) are never run.
//
// One class, several files:
//   uSMTarifaDesconto.cpp  method table, the three fare forms, the progressive discount
//                          and the operation-date rule
//   uSMTarifaViagem.cpp    departure times and the ids of one departure
//   uSMTarifaTributos.cpp  ICMS, other taxes, toll, travel insurance, fare classes
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/uTipo_Tarifa.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

namespace platform {
class Connection;
class Query;
}

class TSMTarifa : public platform::rpc::ServerModule {
public:
    using TDateTime = platform::TDateTime;
    using Currency = platform::Currency;

    // DSServerModuleDestroy: the form holds no datasets, so there is nothing to close.
    void OnDestroy() override {}

    static void Publish(platform::rpc::MethodTable<TSMTarifa>& t);
    static void PublishViagem(platform::rpc::MethodTable<TSMTarifa>& t);
    static void PublishTributos(platform::rpc::MethodTable<TSMTarifa>& t);

    // In process: run every statement (read and write side alike) on this connection
    // instead of the session's (the caller's transaction, a test's own connection). The
    // discount module created for a fare form gets it too. Not owned.
    void SetConexao(platform::Connection* c) { FConexao = c; }

    // ---- Fares ----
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

    // ---- Departures ----
    // The departure times (comma-joined) of a line and direction that have a trip on the
    // date; "" for an empty line.
    std::string getHorarios(const std::string& pLinha, const std::string& pSentido, TDateTime pDataSaida);
    // The schedule id, trip id, seat-map id and vehicle type id of one departure; 0 when
    // any of line, direction or time is empty or no trip leaves then (the lowest trip id
    // decides among several).
    int32_t getHorario_id(const std::string& pLinha, const std::string& pSentido, const std::string& pHorario,
                          TDateTime pDataSaida);
    int32_t getViagem_id(const std::string& pLinha, const std::string& pSentido, const std::string& pHorario,
                         TDateTime pDataSaida);
    int32_t getMapaPoltrona_id(const std::string& pLinha, const std::string& pSentido, const std::string& pHorario,
                               TDateTime pDataSaida);
    int32_t getVeiculo(const std::string& pLinha, const std::string& pSentido, const std::string& pHorario,
                       TDateTime pDataSaida);

    // ---- Taxes, toll, insurance, fare classes ----
    // The outgoing ICMS rate (percent) of the state of the agency whose code is pAgencia
    // padded with "0" to 4 characters (a longer code cut to 4); 0 when none.
    double ICMSAgencia(const std::string& pAgencia);
    // The ICMS base of a fare under the state's UFBaseICMS flags; the fare alone when the
    // state has no row.
    Currency ICMSBaseCalculoTarifario(const std::string& sUF_Sigla, Currency cTarifa, Currency cTaxaEmbarque,
                                      Currency cSeguro, Currency cPedagio, Currency cBalsa);
    // Parametro.Valor of that name as a number in the process format (decimal comma); 0
    // without a row. A parameter that holds a secret reads as no row.
    double OutrosTributos(const std::string& pParametro);
    // The toll of a stretch: direction "1" is "Ida", anything else "Volta".
    Currency Func_ConsPedagio(const std::string& pLinha_Codigo, const std::string& pTipoVeiculo_Codigo,
                              const std::string& pEmbarque_Codigo, const std::string& pDesembarque_Codigo,
                              const std::string& pSentido, TDateTime pDataOperacao);
    // The travel-insurance price of a trip for an issuing agency and a stretch (ids).
    Currency ConsultarSeguroViagem(int32_t pViagem_Id, int32_t pAgenciaEmitente_Id, int32_t pOrigem_Id,
                                   int32_t pDestino_Id);
    // Whether the company still has an insurance certificate tied to no ticket.
    bool ExisteSeguroViagemCertificado(const std::string& Empresa_Codigo);
    // The fare classes applied to a ticket, as a data packet.
    platform::Variant ConsClasseTarifariaPassagem(int32_t iPassagem_Id);

    // Not published: whether a sale-by-travel-date rule (RegrasPorData of type 2) is in
    // force on the travel date's day.
    bool VendaPorDataViagemVigencia(TDateTime DataViagem);

private:
    platform::Connection* ConexaoGravacao();
    std::unique_ptr<platform::Query> QueryGravacao(const std::string& sql);
    std::unique_ptr<platform::Query> QueryLeitura(const std::string& sql);
    // The travel date when it is set and a type-2 rule is in force for it, else the sale date.
    TDateTime DataOperacao(TDateTime DataViagem, TDateTime DataVenda);
    int32_t IdPartida(const char* coluna, const char* prefixo, const std::string& pLinha,
                      const std::string& pSentido, const std::string& pHorario, TDateTime pDataSaida);

    platform::Connection* FConexao = nullptr;
};
