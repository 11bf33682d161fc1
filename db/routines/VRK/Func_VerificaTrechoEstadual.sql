-- 1 when the boarding and alighting agencies lie in the same state, 0 when not, NULL
-- when either is unknown.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_VerificaTrechoEstadual(pEmbarque VARCHAR(10), pDesembarque VARCHAR(10))
RETURNS TINYINT
READS SQL DATA
BEGIN
  DECLARE vOrigem INT DEFAULT NULL;
  DECLARE vDestino INT DEFAULT NULL;
  SELECT Localidade.Uf_Id INTO vOrigem FROM Seccionamento
    JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id
   WHERE Seccionamento.Codigo = pEmbarque ORDER BY Seccionamento.Id LIMIT 1;
  SELECT Localidade.Uf_Id INTO vDestino FROM Seccionamento
    JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id
   WHERE Seccionamento.Codigo = pDesembarque ORDER BY Seccionamento.Id LIMIT 1;
  IF vOrigem IS NULL OR vDestino IS NULL THEN
    RETURN NULL;
  END IF;
  RETURN IF(vOrigem = vDestino, 1, 0);
END //
DELIMITER ;
