-- Whether a seat number is on the seat map of a departure: the map of its trip row, else
-- of its schedule. 1 when it is, when no seat is named (0), or when neither names a map
-- (nothing to judge by).
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_PoltronaNoMapa(
  pLinha VARCHAR(10), pSentido VARCHAR(5), pDataSaida DATE, pHoraSaida TIME, pPoltrona INT)
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE vMapa INT;
  IF IFNULL(pPoltrona, 0) <= 0 THEN
    RETURN 1;
  END IF;
  SELECT COALESCE(
           (SELECT v.MapaPoltrona_Id FROM VRK.Viagem v
             WHERE v.Horario_Id = h.Id AND v.DataSaida = pDataSaida AND v.MapaPoltrona_Id IS NOT NULL
             ORDER BY v.Id LIMIT 1),
           h.MapaPoltrona_Id)
    INTO vMapa
    FROM VRK.Horario h JOIN VRK.Linha l ON l.Id = h.Linha_Id
   WHERE l.Codigo = pLinha AND h.Sentido = IF(pSentido IN ('1', 'Ida'), 'Ida', 'Volta')
     AND h.HoraSaida = pHoraSaida
   ORDER BY h.Id LIMIT 1;
  IF vMapa IS NULL THEN
    RETURN 1;
  END IF;
  RETURN EXISTS (SELECT 1 FROM VRK.MapaPoltronaItem i WHERE i.MapaPoltrona_Id = vMapa AND i.Numero = pPoltrona);
END //
DELIMITER ;
