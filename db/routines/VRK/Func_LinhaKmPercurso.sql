-- Kilometre of a stop along a line in a direction ('1' or 'Ida' outbound, anything else
-- return). Stands in for the company function; NULL when the stop is not on the line.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_LinhaKmPercurso(
  pLinha_Codigo VARCHAR(10), pSeccionamento_Codigo VARCHAR(10), pSentido VARCHAR(5))
RETURNS DOUBLE
READS SQL DATA
BEGIN
  RETURN (SELECT k.KmPercurso
            FROM VRK.Linha l
            JOIN VRK.ItinerarioLinhaRota ilr ON ilr.Linha_Id = l.Id
            JOIN VRK.LinhaKmTempo k ON k.ItinerarioLinhaRota_Id = ilr.Id
             AND k.Sentido = IF(pSentido IN ('1', 'Ida'), '1', '2')
            JOIN VRK.ComplementoRota c ON c.Id = k.ComplementoRota_Id
            JOIN VRK.Seccionamento s ON s.Id = c.Seccionamento_Id AND s.Codigo = pSeccionamento_Codigo
           WHERE l.Codigo = pLinha_Codigo
           ORDER BY k.Id LIMIT 1);
END //
DELIMITER ;
