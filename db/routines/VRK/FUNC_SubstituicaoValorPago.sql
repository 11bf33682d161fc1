-- What was paid for a ticket before it was substituted: its complement's total paid.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.FUNC_SubstituicaoValorPago(pPassagem_Id INT)
RETURNS DECIMAL(12,2)
READS SQL DATA
BEGIN
  DECLARE v DECIMAL(12,2) DEFAULT 0;
  SELECT COALESCE(MAX(c.ValorTotalPago), 0) INTO v
    FROM DaROD.MSGPA50Complemento c WHERE c.MSGPA50_Id = pPassagem_Id;
  RETURN v;
END //
DELIMITER ;
