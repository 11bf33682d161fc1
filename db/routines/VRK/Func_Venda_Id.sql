-- Stands in for the company function: the sale a ticket belongs to (any item table), 0
-- when none.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_Venda_Id(pPassagem_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE v INT DEFAULT NULL;
  SELECT MIN(i.Venda_Id) INTO v FROM (
    SELECT Venda_Id FROM VRK.VendaItemBPe WHERE MSGPA50_Id = pPassagem_Id
    UNION ALL SELECT Venda_Id FROM VRK.VendaItem WHERE MSGPA50_Id = pPassagem_Id
    UNION ALL SELECT Venda_Id FROM VRK.VendaItemECF WHERE MSGPA50_Id = pPassagem_Id) i;
  RETURN COALESCE(v, 0);
END //
DELIMITER ;
