-- The next form of a key: its counter row is locked, moved on and read; an unknown key
-- answers no row.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_CalcularSerieBilhete_DS(IN pAgencia VARCHAR(10), IN pEmpresa VARCHAR(10),
    IN pModelo VARCHAR(20))
BEGIN
  DECLARE vId INT DEFAULT NULL;
  SELECT c.Id INTO vId FROM VRK.SerieBilheteContador c
   WHERE c.Agencia = pAgencia AND c.Empresa = pEmpresa AND c.Modelo = pModelo FOR UPDATE;
  IF vId IS NOT NULL THEN
    UPDATE VRK.SerieBilheteContador SET UltimoBilhete = UltimoBilhete + 1 WHERE Id = vId;
    SELECT c.Serie, LPAD(c.UltimoBilhete, 10, '0') AS Bilhete FROM VRK.SerieBilheteContador c WHERE c.Id = vId;
  ELSE
    SELECT NULL AS Serie, NULL AS Bilhete FROM DUAL WHERE FALSE;
  END IF;
END //
DELIMITER ;
