-- Stands in for the company function: the payment forms of a sale, distinct, in order,
-- joined by ", "; empty when the sale has no payment.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_FormasDePagamento_Concat(pVenda_Id INT)
RETURNS VARCHAR(255)
READS SQL DATA
BEGIN
  DECLARE v VARCHAR(255) DEFAULT NULL;
  SELECT GROUP_CONCAT(DISTINCT Tipo ORDER BY Tipo SEPARATOR ', ') INTO v
    FROM VRK.VendaPagamento WHERE Venda_Id = pVenda_Id;
  RETURN COALESCE(v, '');
END //
DELIMITER ;
