// uTarifaPartidas: the departure look-ups of the fare module (see uTarifaPartidas.h): the
// departure times of a line on a date and the schedule, trip, seat-map and vehicle type
// ids of one departure, named as the point-of-sale operator names it. One query each on the
// session's read connection; line and direction compare in upper case and the departure
// time is bound as text.
#include <exception>

#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/Query.h"
#include "pricing/uTarifaPartidas.h"

namespace {

// Only lines with both end agencies, only schedules with a trip on the date.
constexpr const char* kPartidas =
    " from vrk.horario"
    " join vrk.linha on linha.id = horario.linha_id"
    " join vrk.seccionamento secIni on secIni.id = linha.SeccionamentoOrigem_id"
    " join vrk.seccionamento secFim on secFim.id = linha.SeccionamentoDestino_id"
    " join vrk.viagem on viagem.Horario_ID = horario.id"
    " where upper(linha.codigo) = upper(:pLinha)"
    " and viagem.datasaida = :pDataSaida"
    " and upper(horario.sentido) = upper(:pSentido)";

}  // namespace

std::string TTarifaPartidas::getHorarios(const std::string& pLinha, const std::string& pSentido,
                                         TDateTime pDataSaida) {
    if (pLinha.empty()) return {};
    try {
        auto q = QueryLeitura(std::string("select group_concat(horario.horasaida order by horario.horasaida)") +
                              kPartidas);
        q->ParamByName("pLinha").SetAsString(pLinha);
        q->ParamByName("pDataSaida").SetAsDate(platform::DateOf(pDataSaida));
        q->ParamByName("pSentido").SetAsString(pSentido);
        q->Open();
        return q->IsEmpty() || q->Fields(0).IsNull() ? std::string() : q->Fields(0).AsString();
    } catch (const std::exception& e) {
        throw platform::Exception("Erro ao consultar horários: " + platform::MessageOf(e));
    }
}

int32_t TTarifaPartidas::IdPartida(const char* coluna, const char* prefixo, const std::string& pLinha,
                                   const std::string& pSentido, const std::string& pHorario, TDateTime pDataSaida) {
    if (pLinha.empty() || pSentido.empty() || pHorario.empty()) return 0;
    try {
        // Several trips of one departure: the lowest trip id answers, the same every time.
        auto q = QueryLeitura(std::string("select ") + coluna + kPartidas +
                              " and horario.horasaida = :pHorario order by viagem.id limit 1");
        q->ParamByName("pLinha").SetAsString(pLinha);
        q->ParamByName("pDataSaida").SetAsDate(platform::DateOf(pDataSaida));
        q->ParamByName("pSentido").SetAsString(pSentido);
        q->ParamByName("pHorario").SetAsString(pHorario);
        q->Open();
        return q->IsEmpty() || q->Fields(0).IsNull() ? 0 : q->Fields(0).AsInteger();
    } catch (const std::exception& e) {
        if (!prefixo) throw;
        throw platform::Exception(prefixo + platform::MessageOf(e));
    }
}

int32_t TTarifaPartidas::getHorario_id(const std::string& pLinha, const std::string& pSentido,
                                       const std::string& pHorario, TDateTime pDataSaida) {
    return IdPartida("horario.id", "Erro ao consultar id do horário: ", pLinha, pSentido, pHorario, pDataSaida);
}

int32_t TTarifaPartidas::getViagem_id(const std::string& pLinha, const std::string& pSentido,
                                      const std::string& pHorario, TDateTime pDataSaida) {
    return IdPartida("viagem.id", "Erro ao consultar id da viagem: ", pLinha, pSentido, pHorario, pDataSaida);
}

int32_t TTarifaPartidas::getMapaPoltrona_id(const std::string& pLinha, const std::string& pSentido,
                                            const std::string& pHorario, TDateTime pDataSaida) {
    // The database's error reaches the caller as it is.
    return IdPartida("viagem.MapaPoltrona_id", nullptr, pLinha, pSentido, pHorario, pDataSaida);
}

int32_t TTarifaPartidas::getVeiculo(const std::string& pLinha, const std::string& pSentido,
                                    const std::string& pHorario, TDateTime pDataSaida) {
    return IdPartida("horario.TipoVeiculo_id", "Erro ao consultar tipo do veiculo: ", pLinha, pSentido, pHorario,
                     pDataSaida);
}
