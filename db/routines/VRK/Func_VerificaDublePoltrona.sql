-- Another active ticket of the same trip on that seat: a text naming it, else NULL. A
-- child on a lap ("08") shares the seat of its adult and is no other occupant.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_VerificaDublePoltrona(pPassagem_Id INT, pPoltrona VARCHAR(3))
RETURNS VARCHAR(255)
READS SQL DATA
BEGIN
  DECLARE vOutra INT DEFAULT NULL;
  SELECT o.Id INTO vOutra
    FROM DaROD.MSGPA50 p
    JOIN DaROD.MSGPA50 o ON o.CodLin = p.CodLin AND o.Sentido = p.Sentido AND o.Saida = p.Saida
     AND o.HorInic = p.HorInic AND o.Id <> p.Id AND o.SitBilh = 'N' AND IFNULL(o.TipoBilh, '') <> '08'
     AND LPAD(TRIM(o.Poltrona), 2, '0') = LPAD(TRIM(pPoltrona), 2, '0')
   WHERE p.Id = pPassagem_Id
   ORDER BY o.Id LIMIT 1;
  IF vOutra IS NULL THEN
    RETURN NULL;
  END IF;
  RETURN CONCAT('Poltrona ', pPoltrona, ' já ocupada pela passagem Id ', vOutra, '.');
END //
DELIMITER ;
