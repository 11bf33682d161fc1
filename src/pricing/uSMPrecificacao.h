// uSMPrecificacao: `TSMPrecificacao` (registration DSPrecificacao), the pricing module: the
// company's own pricing rules, the check whether a rule of the outside dynamic-pricing
// service applies, the seat spaces of a trip, the calculation memory of a sold ticket and
// the two fare pipelines that price a seat or a whole seat map. Clients call the published
// methods; the seat map, seat confirmation and sale recording create it in process
// (ServerModule::Create<TSMPrecificacao>(): no owner, bound to the calling session).
// Every value is bound; the pipelines write nothing.
//
// One class, several files:
//   uSMPrecificacao.cpp          method table, rule look-ups, seat spaces, calculation
//                                memory, the error log and the shared helpers
//   uSMPrecificacaoPipeline.cpp  BuscarTarifaDescontoV1: base fare, request, the outside
//                                service's and the own rule's paths
//   uSMPrecificacaoForma2.cpp    BuscarTarifaDesconto (the second form, TTarifaV2)
//   uSMPrecificacaoRegra.cpp     the discount-rule path
//   uSMPrecificacaoBeneficio.cpp passenger benefits and the promotional action
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/uTipo_Tarifa.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

namespace platform {
class Connection;
class Query;
}  // namespace platform

class TSMPrecificacao : public platform::rpc::ServerModule {
public:
    using TDateTime = platform::TDateTime;
    using Currency = platform::Currency;

    // The form holds no datasets: the destruction handler has nothing to close.
    void OnDestroy() override {}

    static void Publish(platform::rpc::MethodTable<TSMPrecificacao>& t);

    // In process: run every statement on this connection instead of the session's write
    // and read connections (a caller's transaction, a test's own connection). Not owned.
    void SetConexao(platform::Connection* c) { FConexao = c; }

    // ---- Own pricing rules ----
    // The applicable own rule into the answer fields of vConsPrecificacao, its prices
    // normalised so that TarifaPrecificada is the base and the class prices surcharges.
    void BuscarRegraPrecificacao(TConsPrecificacaoV2& vConsPrecificacao);
    bool VerificaSeExistePrecificacao(TConsPrecificacaoV2& vConsPrecificacao);
    // The space type of one seat of a trip ("Normal", "Espaço panorâmico", ...).
    std::string ConsPrecificacaoPoltronaTipo(int32_t iViagem_Id, int32_t iSeccionamento_Id_Embarque,
                                             int32_t iPoltrona);
    // The seat types of a trip (Poltrona, Tipo) as a data packet.
    platform::Variant PrecificacaoPoltronaTipo(int32_t iViagem_Id, int32_t iSeccionamento_Id_Embarque);
    // Stores the calculation memory of a ticket in the caller's transaction, if any.
    bool GravarMemoriaDeCalculo(int32_t iPassagem_Id, int32_t iPrecificacao_Id, Currency dTarifaPraticada,
                                Currency dTarifaPrecificada, const std::string& sTexto);
    // The same for a client: on TCP only for a ticket of the principal's agency (the
    // recording code calls the one above for the tickets it has just written).
    bool GravarMemoriaDeCalculoRemoto(int32_t iPassagem_Id, int32_t iPrecificacao_Id, Currency dTarifaPraticada,
                                      Currency dTarifaPrecificada, const std::string& sTexto);

    // ---- Fare pipelines ----
    // Prices one seat (Poltrona > 0) or the whole map of a trip segment. A base-fare
    // failure raises the base-fare component's error; a later failure is logged and ends
    // the call with the silent abort. bPrecificacaoZozididoz allows the outside service.
    bool BuscarTarifaDescontoV1(TTarifaV1& TarifaV1, bool bPrecificacaoZozididoz);
    bool BuscarTarifaDesconto(TTarifaV2& TarifaV2);

    // ---- Helpers the pipelines use (public for the seat confirmation and the tests) ----
    bool VerificaSeExistePrecificacaoZozidIdoz(TConsPrecificacaoV2& vConsPrecificacao);
    void VerificaSeExistePrecificacaoZozidIdozV1(TConsPrecificacaoV2& vConsPrecificacao);
    bool VerificarVendaMelhorIdade(const std::string& sLinha_Codigo, int32_t iAgencia_Id, TDateTime dHorario,
                                   TDateTime dData);
    // The combined effect of two successive percentage discounts, truncated to cents.
    static Currency CalcularPercentualAcumulado(Currency a, Currency b);
    // Appends a dated line to "error_precificacao.log" next to the executable.
    static void GravarLogErro(const std::string& sTexto);

private:
    platform::Connection* Gravacao();
    platform::Connection* Leitura();
    int32_t SeccionamentoId(const std::string& codigo, bool limite);

    // Pipeline pieces. One code path serves both forms: v1 is the first form's fare object
    // (nullptr in the second form, whose TTarifaV2 lacks the V1 fields).
    bool Pipeline(TTarifaV2& t, TTarifaV1* v1, bool permitirZozidIdoz);
    void TarifaBase(TTarifaV2& t);
    int32_t TipoVeiculoId(const std::string& categoria);
    void SeatTypeRoutine(int32_t viagem, const std::string& embarque);
    Currency PrecoZozidIdoz(TTarifaV2& t, const TConsPrecificacaoV2& c, TTarifaV1* v1);
    Currency PrecoProprio(TTarifaV2& t, const TConsPrecificacaoV2& c, bool forma2);
    void PercentuaisPoltrona(TTarifaV2& t, const TConsPrecificacaoV2& c);
    void CaminhoRegraDesconto(TTarifaV2& t, bool forma2);
    // Passenger benefits after a priced fare: `dinamico` takes the outside-service variant's
    // percentage bases, `dispensas` waives the charges a promotional action includes.
    void BeneficiosDO(TTarifaV2& t, bool dinamico, bool dispensas);
    void BeneficiosR(TTarifaV2& t, bool forma2);
    bool BercoElegivel(const TTarifaV2& t, const TConsPrecificacaoV2& c, int32_t embarque, int32_t desembarque);
    int32_t PoltronaInicial(int32_t viagem, int32_t tipoVeiculo, int32_t padrao);

    platform::Connection* FConexao = nullptr;
    // During one pipeline call: the agency ids and vehicle types already looked up, so each
    // code is read once per call (the existence checks ask for the same four codes).
    bool FMemorizar = false;
    std::map<std::string, int32_t> FIdsSeccionamento, FIdsTipoVeiculo;
};
