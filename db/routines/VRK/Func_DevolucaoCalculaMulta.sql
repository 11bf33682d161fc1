-- Stands in for the company function: the refund fine of a fare, 5 % rounded to the cent
-- with halves to the even cent (0 for NULL).
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_DevolucaoCalculaMulta(pValor DECIMAL(12,4)) RETURNS DECIMAL(12,2)
DETERMINISTIC
BEGIN
  RETURN VRK.Func_ArredondarPar(IFNULL(pValor, 0) * 5 / 100);
END //
DELIMITER ;
