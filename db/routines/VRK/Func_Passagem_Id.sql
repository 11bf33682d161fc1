-- Stands in for the company function: a ticket of a sale (the first item's, BP-e items
-- first), 0 when the sale has none.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_Passagem_Id(pVenda_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE p INT DEFAULT NULL;
  SELECT MSGPA50_Id INTO p FROM VRK.VendaItemBPe WHERE Venda_Id = pVenda_Id AND MSGPA50_Id IS NOT NULL
   ORDER BY Id LIMIT 1;
  IF p IS NULL THEN
    SELECT MSGPA50_Id INTO p FROM VRK.VendaItemECF WHERE Venda_Id = pVenda_Id AND MSGPA50_Id IS NOT NULL
     ORDER BY Id LIMIT 1;
  END IF;
  IF p IS NULL THEN
    SELECT MSGPA50_Id INTO p FROM VRK.VendaItem WHERE Venda_Id = pVenda_Id AND MSGPA50_Id IS NOT NULL
     ORDER BY Id LIMIT 1;
  END IF;
  RETURN COALESCE(p, 0);
END //
DELIMITER ;
