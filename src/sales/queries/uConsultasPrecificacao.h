// uConsultasPrecificacao: the sale look-ups that need the pricing module: the trip reasons
// a ticket is written with, and the discounted fare of a stretch. They run in the calling
// session (the service object's connections of that session; the pricing services they
// build run on them and are freed before they return), join no transaction of their own
// and keep nothing between calls.
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Tarifa.h"  // TBuscaTarifaDesconto, TItinerarioTarifaDesconto
#include "platform/core/DateTime.h"

namespace consultasprecificacao {

// The trip reasons of the event module: the companion's, and the default one.
std::string ViagemMotivoTipo_Acompanhante_Descricao();
int32_t ViagemMotivoTipo_Acompanhante_Id();
std::string ViagemMotivoTipo_Descricao_Default();
int32_t ViagemMotivoTipo_Id_Default();

// The discounted fare of a stretch (base fare, effective rule, progressive discount), on
// the session's write connection. The fare record holds eleven additional fares; any
// further one is named in the service log.
TBuscaTarifaDesconto BuscarTarifaDesconto(const TItinerarioTarifaDesconto& pItinerario,
                                          const TItinerarioTarifaDesconto& pItinerarioConexao,
                                          const std::string& pLinha_Codigo, const std::string& pCategoriaSAT,
                                          const std::string& pSentido, int32_t pPoltrona,
                                          platform::TDateTime pDataOperacao, platform::TDateTime pDataViagem,
                                          platform::TDateTime pDataSaida, bool eExclusivoConexao,
                                          bool eIdosoParcial, int32_t pViagemConexao_Id);

}  // namespace consultasprecificacao
