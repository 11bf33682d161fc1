// uHorarioParadas: the scheduled times of a trip's stops, computed in the database from
// the trip's departure at its schedule's reference agency. Shared by the driver's trip
// sheet, the bus-in-transit checks and the trip-times query, so that all three place a
// stop at the same local moment.
#pragma once

#include <string>

namespace agencia {

// A statement over the trip bound to :Viagem_Id whose rows are its active stops in
// kilometre order (then by TempoTotal) with the columns id, Seccionamento_Id, CodigoSecc,
// NomeSecc, DigitacaoCarroRequerida, TempoTotal (minutes from the reference stop),
// FusoChegada, ChegadaLocal, TempoParada,
// FusoSaida and SaidaLocal. `filtro` is ANDed into the stops' WHERE (columns of the stop
// `vi` and its agency `s`); `colunas` (each starting with a comma) and `juncoes` add to
// the outer SELECT, whose stop row is `p`.
std::string SqlParadasViagem(const std::string& filtro = {}, const std::string& colunas = {},
                             const std::string& juncoes = {});

}  // namespace agencia
