/*
 * Builds the text of one SELECT over a trip's active stops and runs nothing itself. The innermost
 * query works out each stop's arrival on a common clock from the trip's departure, the middle one
 * adds the stop's waiting minutes to get its departure, and the outer one shifts both into the
 * stop's own local time and sorts the rows. The caller binds :Viagem_Id and whatever parameters
 * its own fragments bring in.
 */
#include "agency/uHorarioParadas.h"

namespace agencia {

// With a departure of 08:00 from a reference stop at TempoTotal 120 that waits 10 minutes, the
// start is 05:50, so a stop at 300 is reached at 10:50 and its TempoTotal column reads 180; these
// hours are before the shift to local time. The brackets around `filtro` keep an OR inside it from
// escaping the trip condition. Stops without a kilometre sort last.
std::string SqlParadasViagem(const std::string& filtro, const std::string& colunas, const std::string& juncoes) {
    // The reference stop is the trip's earliest stop at the schedule's reference agency;
    // without one the trip's departure is the route's start.
    return "SELECT p.id, p.Seccionamento_Id, p.CodigoSecc, p.NomeSecc, p.DigitacaoCarroRequerida, "
           "p.TempoTotal - p.TempoTotalRef AS TempoTotal, VRK.Func_FusoSeccPadrao(p.Seccionamento_Id, p.ChegadaPadrao) AS FusoChegada, "
           "p.ChegadaPadrao + INTERVAL VRK.Func_FusoSeccPadrao(p.Seccionamento_Id, p.ChegadaPadrao) MINUTE AS "
           "ChegadaLocal, p.TempoParada, VRK.Func_FusoSeccPadrao(p.Seccionamento_Id, p.SaidaPadrao) AS FusoSaida, "
           "p.SaidaPadrao + INTERVAL VRK.Func_FusoSeccPadrao(p.Seccionamento_Id, p.SaidaPadrao) MINUTE AS SaidaLocal" +
           colunas + " FROM (SELECT q.*, q.ChegadaPadrao + INTERVAL q.TempoParada MINUTE AS SaidaPadrao FROM ("
           "SELECT vi.Id AS id, s.Id AS Seccionamento_Id, s.Codigo AS CodigoSecc, s.Nome AS NomeSecc, "
           "s.DigitacaoCarroRequerida, vi.TempoTotal, IFNULL(ref.TempoTotal, 0) AS TempoTotalRef, "
           "IFNULL(vi.TempoParada, 0) AS TempoParada, "
           "VRK.Func_HoraPadraoSecc(h.Seccionamento_Id_Referencia, TIMESTAMP(v.DataSaida, v.HoraSaida)) "
           "- INTERVAL IFNULL(ref.TempoTotal, 0) MINUTE - INTERVAL IFNULL(ref.TempoParada, 0) MINUTE "
           "+ INTERVAL IFNULL(vi.TempoTotal, 0) MINUTE AS ChegadaPadrao, "
           "(SELECT MIN(k.KmPercurso) FROM VRK.LinhaKmTempo k JOIN VRK.ItinerarioLinhaRota i ON i.Id = "
           "k.ItinerarioLinhaRota_Id WHERE i.Linha_Id = h.Linha_Id AND k.ComplementoRota_Id = vi.ComplementoRota_Id "
           "AND k.Sentido = h.Sentido) AS KmPercurso "
           "FROM VRK.Viagem v JOIN VRK.Horario h ON h.Id = v.Horario_Id "
           "JOIN VRK.ViagemItem vi ON vi.Viagem_Id = v.Id AND vi.Ativa = 1 "
           "JOIN VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id "
           "JOIN VRK.Seccionamento s ON s.Id = cr.Seccionamento_Id "
           "LEFT JOIN VRK.ViagemItem ref ON ref.Id = (SELECT r.Id FROM VRK.ViagemItem r JOIN VRK.ComplementoRota rc "
           "ON rc.Id = r.ComplementoRota_Id WHERE r.Viagem_Id = v.Id AND rc.Seccionamento_Id = "
           "h.Seccionamento_Id_Referencia ORDER BY r.TempoTotal LIMIT 1) "
           "WHERE v.Id = :Viagem_Id" +
           (filtro.empty() ? std::string() : " AND (" + filtro + ")") +
           ") q) p " + juncoes + " ORDER BY p.KmPercurso IS NULL, p.KmPercurso, p.TempoTotal, p.id";
}

}  // namespace agencia
