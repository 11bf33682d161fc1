-- The amount paid for a ticket: its fare and the components charged with it.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_PassagemValorPago(pPassagem_Id INT)
RETURNS DECIMAL(12,2)
READS SQL DATA
BEGIN
  DECLARE v DECIMAL(12,2) DEFAULT 0;
  SELECT IFNULL(Tarifa, 0) + IFNULL(TaxaEmb, 0) + IFNULL(Seguro, 0) + IFNULL(Pedagio, 0) INTO v
    FROM DaROD.MSGPA50 WHERE Id = pPassagem_Id;
  RETURN IFNULL(v, 0);
END //
DELIMITER ;
