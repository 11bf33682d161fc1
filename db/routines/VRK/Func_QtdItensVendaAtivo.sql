DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_QtdItensVendaAtivo(pVenda_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  RETURN (SELECT COUNT(*)
            FROM (SELECT MSGPA50_Id FROM VRK.VendaItem WHERE Venda_Id = pVenda_Id
                  UNION ALL SELECT MSGPA50_Id FROM VRK.VendaItemECF WHERE Venda_Id = pVenda_Id
                  UNION ALL SELECT MSGPA50_Id FROM VRK.VendaItemBPe WHERE Venda_Id = pVenda_Id
                  UNION ALL SELECT MSGPA50_Id FROM VRK.VendaItemTerceiro WHERE Venda_Id = pVenda_Id) i
            JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id
           WHERE p.SitBilh IN ('N', 'E'));
END //
DELIMITER ;
