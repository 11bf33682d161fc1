-- Scheduled local departure at a stop, of a regular trip (schedule and date) and of an
-- extra one (trip). Stand in for the company functions: the departure plus one minute
-- per kilometre (regular) or the stop's minutes from the departure (extra); NULL when
-- the stop is not on the route.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_HorarioSaidaLocal(pHorario_Id INT, pData DATE, pSeccionamento_Id INT)
RETURNS DATETIME
READS SQL DATA
BEGIN
  RETURN (SELECT TIMESTAMP(pData, h.HoraSaida) + INTERVAL ROUND(k.KmPercurso) MINUTE
            FROM VRK.Horario h
            JOIN VRK.ItinerarioLinhaRota ilr ON ilr.Linha_Id = h.Linha_Id
            JOIN VRK.LinhaKmTempo k ON k.ItinerarioLinhaRota_Id = ilr.Id
             AND k.Sentido = IF(h.Sentido = 'Ida', '1', '2')
            JOIN VRK.ComplementoRota c ON c.Id = k.ComplementoRota_Id AND c.Seccionamento_Id = pSeccionamento_Id
           WHERE h.Id = pHorario_Id
           ORDER BY k.Id LIMIT 1);
END //
DELIMITER ;
