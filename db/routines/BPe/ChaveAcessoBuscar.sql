-- The id of an access key in an environment (1 production, 2 homologation); NULL when the
-- service has not recorded it.
DELIMITER //
CREATE OR REPLACE FUNCTION BPe.ChaveAcessoBuscar(pTipoAmbiente INT, pChave VARCHAR(44))
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE vId INT DEFAULT NULL;
  SELECT Id INTO vId FROM BPe.ChaveAcesso WHERE Chave = pChave AND TipoAmbiente = pTipoAmbiente LIMIT 1;
  RETURN vId;
END //
DELIMITER ;
