-- The part of a sale paid by payment rows of one type, under either of its two spellings
-- (0 when none). The three Func_VendaValor_* name the types.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_VendaValorTipo(pVenda_Id INT, pTipo VARCHAR(50), pTipoCurto VARCHAR(50))
RETURNS DECIMAL(12,2)
READS SQL DATA
BEGIN
  DECLARE v DECIMAL(12,2) DEFAULT 0;
  SELECT COALESCE(SUM(Valor), 0) INTO v FROM VRK.VendaPagamento
   WHERE Venda_Id = pVenda_Id AND Tipo IN (pTipo, pTipoCurto);
  RETURN v;
END //
DELIMITER ;
