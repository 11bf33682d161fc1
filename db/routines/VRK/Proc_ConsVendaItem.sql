-- Stands in for the company procedure: the tickets of a sale's older items (VendaItem and
-- VendaItemECF), left in a temporary table of the procedure's name for the caller to read
-- on the same connection.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsVendaItem(IN pVenda_Id VARCHAR(20))
MODIFIES SQL DATA
BEGIN
  DROP TEMPORARY TABLE IF EXISTS VRK.Proc_ConsVendaItem;
  CREATE TEMPORARY TABLE VRK.Proc_ConsVendaItem AS
    SELECT p.Id, p.Codigo, p.Modelo, p.Serie, p.Bilhete, p.Empresa, p.TipoBilh, p.SitBilh, p.CodOrig, p.CodDes,
           p.Poltrona, p.Viagem, p.Tarifa, p.NomePass
      FROM (SELECT MSGPA50_Id, Id FROM VRK.VendaItem WHERE Venda_Id = pVenda_Id
            UNION ALL SELECT MSGPA50_Id, Id FROM VRK.VendaItemECF WHERE Venda_Id = pVenda_Id) i
      JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id
     ORDER BY i.Id;
END //
DELIMITER ;
