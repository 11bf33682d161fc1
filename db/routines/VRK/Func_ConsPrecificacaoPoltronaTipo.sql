-- The space type of one seat of a trip, as the list above names it (NULL for a seat the
-- trip's layout does not have).
DELIMITER //
DROP FUNCTION IF EXISTS VRK.Func_ConsPrecificacaoPoltronaTipo //
CREATE FUNCTION VRK.Func_ConsPrecificacaoPoltronaTipo(pViagem_Id INT, pSeccionamento_Id_Embarque INT, pPoltrona INT)
RETURNS VARCHAR(30) READS SQL DATA
BEGIN
  DECLARE vTipo VARCHAR(30) DEFAULT NULL;
  SELECT COALESCE((SELECT e.Tipo FROM VRK.PrecificacaoPoltronaEspaco e
                    WHERE e.Poltrona = i.Numero
                      AND (e.Viagem_Id = v.Id OR (e.Viagem_Id IS NULL AND e.MapaPoltrona_Id = v.MapaPoltrona_Id))
                    ORDER BY e.Viagem_Id IS NULL, e.Id LIMIT 1), 'Normal')
    INTO vTipo
    FROM VRK.Viagem v
    JOIN VRK.MapaPoltronaItem i ON i.MapaPoltrona_Id = v.MapaPoltrona_Id
   WHERE v.Id = pViagem_Id AND i.Numero = pPoltrona
   LIMIT 1;
  RETURN vTipo;
END //
DELIMITER ;
