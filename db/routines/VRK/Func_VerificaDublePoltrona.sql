-- Another occupant of the ticket's seat on its departure: a text naming it, else NULL. The
-- occupants are the seats the seat guard protects (VRK.PoltronaTomada: valid tickets and
-- live reservations) on a stretch that overlaps the ticket's, as the seat check reads
-- them. A child on a lap ("08") shares the seat of its adult and is no other occupant.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_VerificaDublePoltrona(pPassagem_Id INT, pPoltrona VARCHAR(3))
RETURNS VARCHAR(255)
READS SQL DATA
BEGIN
  DECLARE vOutra INT DEFAULT NULL;
  SELECT t.Id INTO vOutra
    FROM DaROD.MSGPA50 p
    JOIN VRK.PoltronaTomada t ON t.CodLin = p.CodLin AND t.Sentido = p.Sentido AND t.Saida = p.Saida
     AND t.HorInic = p.HorInic AND t.Id <> p.Id AND t.Poltrona = CAST(TRIM(pPoltrona) AS UNSIGNED)
    JOIN DaROD.MSGPA50 o ON o.Id = t.Id AND IFNULL(o.TipoBilh, '') <> '08'
   WHERE p.Id = pPassagem_Id
     AND VRK.Func_TrechoSobrepoe(p.CodLin, p.Sentido, p.CodEmb, p.Desemb, t.CodEmb, t.Desemb)
   ORDER BY t.Id LIMIT 1;
  IF vOutra IS NULL THEN
    RETURN NULL;
  END IF;
  RETURN CONCAT('Poltrona ', pPoltrona, ' já ocupada pela passagem Id ', vOutra, '.');
END //
DELIMITER ;
