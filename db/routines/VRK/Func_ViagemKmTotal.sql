-- Total kilometres of a trip: the farthest stop of its line in its direction. Stands in
-- for the company function; NULL for an unknown trip.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ViagemKmTotal(pViagem_Id INT)
RETURNS DOUBLE
READS SQL DATA
BEGIN
  RETURN (SELECT MAX(k.KmPercurso)
            FROM VRK.Viagem v
            JOIN VRK.Horario h ON h.Id = v.Horario_Id
            JOIN VRK.ItinerarioLinhaRota ilr ON ilr.Linha_Id = h.Linha_Id
            JOIN VRK.LinhaKmTempo k ON k.ItinerarioLinhaRota_Id = ilr.Id
             AND k.Sentido = IF(h.Sentido = 'Ida', '1', '2')
           WHERE v.Id = pViagem_Id);
END //
DELIMITER ;
