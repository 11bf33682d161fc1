DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ConsConfigEmitirBPeTipoBilhete(pAgencia_Id INT, pViagem_Id INT,
    pTipoBilhete_Codigo VARCHAR(2), pTarifa DECIMAL(12,2))
RETURNS TINYINT
READS SQL DATA
BEGIN
  RETURN VRK.Func_ConsConfigEmitirBPe(pAgencia_Id, pViagem_Id, NULL, pTipoBilhete_Codigo, pTarifa);
END //
DELIMITER ;
