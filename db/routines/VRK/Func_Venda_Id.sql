-- Stands in for the company function: the sale of a ticket id (0 when no sale holds it).
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_Venda_Id(pPassagem_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE v INT DEFAULT 0;
  SELECT COALESCE(MAX(i.Venda_Id), 0) INTO v
    FROM (SELECT Venda_Id, MSGPA50_Id FROM VRK.VendaItemBPe
          UNION ALL SELECT Venda_Id, MSGPA50_Id FROM VRK.VendaItemECF
          UNION ALL SELECT Venda_Id, MSGPA50_Id FROM VRK.VendaItem) i
   WHERE i.MSGPA50_Id = pPassagem_Id;
  RETURN v;
END //
DELIMITER ;
