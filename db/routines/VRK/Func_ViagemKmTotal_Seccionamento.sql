-- Kilometres of a trip from its start up to a stop (in the direction of its schedule);
-- NULL when the stop is not on the trip's line.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ViagemKmTotal_Seccionamento(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS DOUBLE
READS SQL DATA
BEGIN
  RETURN (SELECT MIN(k.KmPercurso)
            FROM VRK.Viagem v
            JOIN VRK.Horario h ON h.Id = v.Horario_Id
            JOIN VRK.ItinerarioLinhaRota ilr ON ilr.Linha_Id = h.Linha_Id
            JOIN VRK.LinhaKmTempo k ON k.ItinerarioLinhaRota_Id = ilr.Id
             AND k.Sentido = IF(h.Sentido = 'Ida', '1', '2')
            JOIN VRK.ComplementoRota c ON c.Id = k.ComplementoRota_Id AND c.Seccionamento_Id = pSeccionamento_Id
           WHERE v.Id = pViagem_Id);
END //
DELIMITER ;
