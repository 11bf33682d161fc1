DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ConsConfigEmitirBPeEmbarque(pAgencia_Id INT, pViagem_Id INT, pEmbarque_Id INT)
RETURNS TINYINT
READS SQL DATA
BEGIN
  RETURN VRK.Func_ConsConfigEmitirBPe(pAgencia_Id, pViagem_Id, pEmbarque_Id, NULL, NULL);
END //
DELIMITER ;
