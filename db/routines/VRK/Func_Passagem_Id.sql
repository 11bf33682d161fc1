-- The ticket of a sale: the lowest ticket id among its items (pre-printed, fiscal-printer
-- and BP-e), 0 when it has none.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_Passagem_Id(pVenda_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  RETURN IFNULL((SELECT MIN(Itens.MSGPA50_Id) FROM (
            SELECT MSGPA50_Id FROM VRK.VendaItem WHERE Venda_Id = pVenda_Id
            UNION ALL SELECT MSGPA50_Id FROM VRK.VendaItemECF WHERE Venda_Id = pVenda_Id
            UNION ALL SELECT MSGPA50_Id FROM VRK.VendaItemBPe WHERE Venda_Id = pVenda_Id) AS Itens), 0);
END //
DELIMITER ;
