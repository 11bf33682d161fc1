// uTarifaPartidas: `TTarifaPartidas`, the departure look-ups of the fare module (TSMTarifa,
// uSMTarifa.h): the ids of a departure as the operator names it (line, direction, date,
// time).
//
// Connection: the read connection it is built with (uConexaoPrecificacao.h). It writes
// nothing and opens no transaction. It keeps nothing between calls.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/rpc/Module.h"
#include "pricing/uConexaoPrecificacao.h"

class TTarifaPartidas : public TConexaoPrecificacao {
public:
    using TDateTime = platform::TDateTime;
    using TConexaoPrecificacao::TConexaoPrecificacao;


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

private:
    int32_t IdPartida(const char* coluna, const char* prefixo, const std::string& pLinha,
                      const std::string& pSentido, const std::string& pHorario, TDateTime pDataSaida);
};
