-- Stands in for the company function: the part of a sale paid in cash or by card (0 when none).
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_VendaValor_Dinheiro(pVenda_Id INT)
RETURNS DECIMAL(12,2)
READS SQL DATA
BEGIN
  DECLARE v DECIMAL(12,2) DEFAULT 0;
  SELECT COALESCE(SUM(Valor), 0) INTO v FROM VRK.VendaPagamento
   WHERE Venda_Id = pVenda_Id AND Tipo IN ('Dinheiro');
  RETURN v;
END //
DELIMITER ;
