-- The tickets of a sale (every item table), with the outward-and-return pairing.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsVendaItem1(IN pVenda_Id VARCHAR(20))
READS SQL DATA
BEGIN
  SELECT p.Id, p.Codigo, p.Modelo, p.Serie, p.Bilhete, p.TipoBilh, p.SitBilh, p.CodOrig, p.CodDes,
         p.CodEmb, p.Desemb, p.Tarifa,
         COALESCE((SELECT MIN(c.Id) FROM VRK.PassagemVendaCasada c
                    WHERE c.Passagem_Id_Ida = p.Id OR c.Passagem_Id_Volta = p.Id), 0) AS PassagemVendaCasada
    FROM (SELECT MSGPA50_Id, Id FROM VRK.VendaItem WHERE Venda_Id = pVenda_Id
          UNION ALL SELECT MSGPA50_Id, Id FROM VRK.VendaItemECF WHERE Venda_Id = pVenda_Id
          UNION ALL SELECT MSGPA50_Id, Id FROM VRK.VendaItemBPe WHERE Venda_Id = pVenda_Id
          UNION ALL SELECT MSGPA50_Id, Id FROM VRK.VendaItemTerceiro WHERE Venda_Id = pVenda_Id) i
    JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id
   ORDER BY i.Id, p.Id;
END //
DELIMITER ;
