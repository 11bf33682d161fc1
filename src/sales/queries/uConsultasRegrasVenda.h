// uConsultasRegrasVenda: the look-ups and small writes the sale's own rules make on a
// ticket and its sale, asked by the recording, confirmation, reversal and refund code of
// sales and of the modules above it (payments, alp): the ticket's total and its
// intermediation and service fee, the refund identifier, the promotional seats of a trip,
// the sale-by-travel-date rule and the outside insurer's gateway settings. Free functions on
// the connection the caller passes (a write inside a recording's transaction joins it);
// each runs its own statements and keeps nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace platform {
class Connection;
}

namespace consultasregrasvenda {

// ---- Ticket amounts ----
// The next refund identifier of the database routine.
std::string CalcularIdentificadorSCD(platform::Connection& c);
// Fare, boarding fee, insurance, toll and ferry of the ticket; 0 when a component is NULL.
platform::Currency ValorTotalPassagem(platform::Connection& c, int32_t iPassagem_Id);
// Intermediation: the agency's percentage, else the company's (each step logged to the
// day's LogIntermedicao file).
platform::Currency SeccionamentoPercentualIntermediacao(platform::Connection& c,
                                                        const std::string& sSeccionamento_Codigo);
platform::Currency EmpresaPercentualIntermediacao(platform::Connection& c, const std::string& sEmpres_Codigo);
platform::Currency EmpresaSeccionamentoPercentualIntermediacao(platform::Connection& c,
                                                               const std::string& sEmpresa_Codigo,
                                                               const std::string& sSeccionamento_Codigo);
// The ticket's fare and its intermediation (or service fee) amount and percentage; true.
bool AtualizarIntermediacaoPassagem(platform::Connection& c, int32_t iPassagem_Id, platform::Currency vTarifa,
                                    platform::Currency vIntermedicao, platform::Currency vPercentual);
bool AtualizarTaxaServicoPassagem(platform::Connection& c, int32_t iPassagem_Id, platform::Currency vTarifa,
                                  platform::Currency vTaxaServico, platform::Currency vPercentual);

// ---- Promotional seats ----
// The promotional seats of a trip for a ticket type, two digits each, one per line or joined
// by ", "; and the quantity of the trip's first promotional block of the rule's ticket type.
std::string ListaPoltronaEspecial_AcaoPromocional(platform::Connection& c, int32_t Viagem_Id,
                                                  const std::string& Agencia_Codigo,
                                                  const std::string& TipoBilhete_Codigo,
                                                  platform::TDateTime Viagem_Data, bool RetornarStringList);
int32_t QtdPoltronaEspecial_AcaoPromocional(platform::Connection& c, int32_t Viagem_Id,
                                            const std::string& Agencia_Codigo, int32_t VendaBilhete_Id,
                                            platform::TDateTime Viagem_Data);

// ---- Sale by travel date ----
// True when a sale-by-travel-date rule is in force on the travel day.
bool VendaPorDataViagemVigencia(platform::Connection& c, platform::TDateTime DataViagem);

// ---- Insurer gateway ----
// A setting of the outside insurer's gateway (the newest "VaiSeguro"/"insurance" row of
// KaPassagem.Gateway): the value of Index_Key, "" when unset; raises when there is no such
// gateway.
std::string VaiSeguroInsurenceGatewayParam(platform::Connection& c, const std::string& Index_Key);

}  // namespace consultasregrasvenda
