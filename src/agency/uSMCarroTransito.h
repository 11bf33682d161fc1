// uSMCarroTransito: `TSMCarroTransito` (registration DSCCarroTransito), the bus-in-transit
// entry of a trip's stop: which stop an agency is, the saved entry, the proposed crew,
// vehicle and passenger counts, the checks against the stops before and after, saving and
// deleting; and the queries over entries (search, pending trips, trip times, trips of a
// trip map). It keeps no state between calls.
//
//   uSMCarroTransito.cpp          method table, the entry form, saving and deleting
//   uSMCarroTransitoConsultas.cpp the four queries
//   uHorarioParadas.*             the scheduled stop times the checks and queries share
//
// On a TCP session a save must come from the principal's user, agency and employee and
// name a stop at that agency; a delete must name an entry of a stop at the principal's
// agency.
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Agencia.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TSMCarroTransito : public platform::rpc::ServerModule {
public:
    using TDateTime = platform::TDateTime;
    using Variant = platform::Variant;

    static void Publish(platform::rpc::MethodTable<TSMCarroTransito>& t);

    // ---- The entry form of one stop ----
    void CarregarViagemItem(int32_t Viagem_Id, const std::string& Seccionamento_Codigo, int32_t& pViagemItem_Id,
                            int32_t& pViagemItem_TempoTotal, bool& pViagemItem_Primeiro, bool& pViagemItem_Ultimo);
    TDigitacaoCarro CarregarDigitacao(int32_t pViagemItem_Id, bool pViagemItem_Primeiro, bool pViagemItem_Ultimo,
                                      const std::string& ViagemIntermediaria);
    TDigitacaoCarro CarregarPassagens(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal,
                                      const std::string& pSeccionamento_Codigo);
    std::string CarregarMotoristaChegada(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal);
    std::string CarregarMotoristaSaida(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal,
                                       std::string& MotoristaSaidaCPF);
    std::string CarregarCobradorChegada(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal);
    std::string CarregarCobradorSaida(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal);
    void CarregarVeiculoChegada(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal, std::string& pVeiculoCodio,
                                std::string& pVeiculoPlaca);
    void CarregarVeiculoSaida(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal, std::string& pVeiculoCodigo,
                              std::string& pVeiculoPlaca);
    std::string CarregarProximaParada(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal);

    // ---- Checks (raise the text the agent sees; write nothing) ----
    void VerificarSeccAnterior(bool VerificarDataHora, bool VerificarEscala, int32_t pViagem_Id,
                               int32_t pViagemItem_TempoTotal, TDateTime DataChegada, TDateTime HoraChegada,
                               const std::string& Seccionamento_Codigo, const std::string& VeiculoChegada,
                               const std::string& MotoristaChegada);
    void VerificarSeccPosterior(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal, TDateTime pDataSaida,
                                TDateTime pHoraSaida, const std::string& pSeccionamento_Codigo,
                                const std::string& pVeiculoSaida, const std::string& pMotoristaSaida);
    void VerificarAdicional(int32_t pViagem_Id, const std::string& pSeccionamento_Codigo, TDateTime DataHoraSaida,
                            const std::string& Motivo);

    // ---- Saving and deleting ----
    // One entry per stop: saving again (from any terminal) updates it.
    void GravarDigitacao(TDigitacaoCarro& pDigitacaoCarro, const std::string& MotoristaChegada,
                         const std::string& MotoristaSaida, const std::string& CobradorChegada,
                         const std::string& CobradorSaida, int32_t Usuario_Id);
    // The entry of the packet's first row; a failure is rolled back and raised.
    void ExcluirDigitacao(const Variant& cds);
    void ExcluirDigitacaoPorId(int32_t CarroTransito_Id);

    // ---- Queries ----
    Variant CarregarCarroTransito(TConsultaCarroTransito& ConsultaCarroTransito);
    Variant ConsultarDigitacaoPendentte(int32_t pSeccionamento_Id);
    Variant ConsultarTemposDeViagem(int32_t pViagem_Id, bool DigitacaoRequerida);
    Variant MapaViagemSetText(int32_t MapaViagem_Id);

    // The pending list's statement (:Seccionamento_Id); the benchmark fetches it bare.
    static std::string SqlDigitacaoPendente();
};
