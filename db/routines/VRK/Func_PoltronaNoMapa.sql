-- Whether a seat number is on the seat map of a departure: the map of its trip row, else
-- of its schedule. 1 when it is, when no seat is named (0), or when neither names a map
-- (nothing to judge by).
-- One statement, as every seat check calls it: each statement of a routine's body costs
-- the database as much as a small query.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_PoltronaNoMapa(
  pLinha VARCHAR(10), pSentido VARCHAR(5), pDataSaida DATE, pHoraSaida TIME, pPoltrona INT)
RETURNS INT
READS SQL DATA
BEGIN
  RETURN IFNULL(pPoltrona, 0) <= 0 OR IFNULL((
    SELECT m.Mapa IS NULL
           OR EXISTS (SELECT 1 FROM VRK.MapaPoltronaItem i WHERE i.MapaPoltrona_Id = m.Mapa AND i.Numero = pPoltrona)
      FROM (SELECT COALESCE(
                     (SELECT v.MapaPoltrona_Id FROM VRK.Viagem v
                       WHERE v.Horario_Id = h.Id AND v.DataSaida = pDataSaida AND v.MapaPoltrona_Id IS NOT NULL
                       ORDER BY v.Id LIMIT 1),
                     h.MapaPoltrona_Id) AS Mapa
              FROM VRK.Horario h JOIN VRK.Linha l ON l.Id = h.Linha_Id
             WHERE l.Codigo = pLinha AND h.Sentido = IF(pSentido IN ('1', 'Ida'), 'Ida', 'Volta')
               AND h.HoraSaida = pHoraSaida
             ORDER BY h.Id LIMIT 1) m), 1);
END //
DELIMITER ;
