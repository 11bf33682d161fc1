-- Items of a sale, and those whose ticket is still valid.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_QtdItensVenda(pVenda_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  RETURN (SELECT COUNT(*) FROM VRK.VendaItem WHERE Venda_Id = pVenda_Id)
       + (SELECT COUNT(*) FROM VRK.VendaItemECF WHERE Venda_Id = pVenda_Id)
       + (SELECT COUNT(*) FROM VRK.VendaItemBPe WHERE Venda_Id = pVenda_Id)
       + (SELECT COUNT(*) FROM VRK.VendaItemTerceiro WHERE Venda_Id = pVenda_Id);
END //
DELIMITER ;
