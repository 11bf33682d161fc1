-- The next form of a key: its counter row is moved on and the new number read back in one
-- statement (the number rides on a session variable, which no other session sees, and
-- not on the session's last insert id, which callers read for their own rows), so two
-- callers never get one number, inside a transaction or not. Inside one the
-- counter row stays locked to its end, and a rollback gives the number back. An unknown
-- key answers no row.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_CalcularSerieBilhete_DS(IN pAgencia VARCHAR(10), IN pEmpresa VARCHAR(10),
    IN pModelo VARCHAR(20))
BEGIN
  DECLARE vId INT DEFAULT NULL;
  DECLARE vSerie VARCHAR(5) DEFAULT NULL;
  SELECT c.Id, c.Serie INTO vId, vSerie FROM VRK.SerieBilheteContador c
   WHERE c.Agencia = pAgencia AND c.Empresa = pEmpresa AND c.Modelo = pModelo FOR UPDATE;
  IF vId IS NOT NULL THEN
    UPDATE VRK.SerieBilheteContador SET UltimoBilhete = (@SerieBilhete_Numero := UltimoBilhete + 1) WHERE Id = vId;
    SELECT vSerie AS Serie, LPAD(@SerieBilhete_Numero, 10, '0') AS Bilhete;
  ELSE
    SELECT NULL AS Serie, NULL AS Bilhete FROM DUAL WHERE FALSE;
  END IF;
END //
DELIMITER ;
