-- The tickets of a sale that may still be cancelled (normal or issued).
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsPassagemCancelamento(IN pVenda_Id VARCHAR(20))
READS SQL DATA
BEGIN
  SELECT p.Id, p.Codigo, p.Modelo, p.Serie, p.Bilhete, p.SitBilh, p.TipoBilh, p.Tarifa, p.NomePass
    FROM (SELECT MSGPA50_Id FROM VRK.VendaItem WHERE Venda_Id = pVenda_Id
          UNION SELECT MSGPA50_Id FROM VRK.VendaItemECF WHERE Venda_Id = pVenda_Id
          UNION SELECT MSGPA50_Id FROM VRK.VendaItemBPe WHERE Venda_Id = pVenda_Id
          UNION SELECT MSGPA50_Id FROM VRK.VendaItemTerceiro WHERE Venda_Id = pVenda_Id) i
    JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id
   WHERE p.SitBilh IN ('N', 'E')
   ORDER BY p.Id;
END //
DELIMITER ;
