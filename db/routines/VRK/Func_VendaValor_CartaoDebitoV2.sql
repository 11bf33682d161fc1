-- Stands in for the company function: what the sale received in debit card (the sum of its
-- payments of that form, 0 when none).
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_VendaValor_CartaoDebitoV2(pVenda_Id INT)
RETURNS DECIMAL(12,2)
READS SQL DATA
BEGIN
  DECLARE v DECIMAL(12,2) DEFAULT 0;
  SELECT COALESCE(SUM(Valor), 0) INTO v FROM VRK.VendaPagamento WHERE Venda_Id = pVenda_Id AND Tipo = 'Cartão de débito';
  RETURN v;
END //
DELIMITER ;
