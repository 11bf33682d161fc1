-- Whether a BP-e is issued: the most specific configuration row wins; a NULL argument, like
-- a NULL column, matches anything.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ConsConfigEmitirBPe(pAgencia_Id INT, pViagem_Id INT, pEmbarque_Id INT,
    pTipoBilhete_Codigo VARCHAR(2), pTarifa DECIMAL(12,2))
RETURNS TINYINT
READS SQL DATA
BEGIN
  DECLARE v TINYINT DEFAULT 0;
  SELECT c.EmitirBPe INTO v FROM VRK.ConfigEmitirBPe c
   WHERE (c.Seccionamento_Id IS NULL OR pAgencia_Id IS NULL OR c.Seccionamento_Id = pAgencia_Id)
     AND (c.Viagem_Id IS NULL OR pViagem_Id IS NULL OR c.Viagem_Id = pViagem_Id)
     AND (c.Embarque_Id IS NULL OR pEmbarque_Id IS NULL OR c.Embarque_Id = pEmbarque_Id)
     AND (c.TipoBilhete_Codigo IS NULL OR pTipoBilhete_Codigo IS NULL OR c.TipoBilhete_Codigo = pTipoBilhete_Codigo)
     AND (c.TarifaMinima IS NULL OR pTarifa IS NULL OR pTarifa >= c.TarifaMinima)
   ORDER BY (c.Seccionamento_Id IS NOT NULL) + (c.Viagem_Id IS NOT NULL) + (c.Embarque_Id IS NOT NULL)
            + (c.TipoBilhete_Codigo IS NOT NULL) DESC, c.Id
   LIMIT 1;
  RETURN v;
END //
DELIMITER ;
