-- The sale of a ticket key (company code, trimmed model and series, number).
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_BilheteVenda_Id(pCodigo VARCHAR(5), pModelo VARCHAR(10),
    pSerie VARCHAR(5), pBilhete VARCHAR(10))
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE v INT DEFAULT 0;
  SELECT COALESCE(MAX(i.Venda_Id), 0) INTO v
    FROM DaROD.MSGPA50 p
    JOIN (SELECT Venda_Id, MSGPA50_Id FROM VRK.VendaItem
          UNION ALL SELECT Venda_Id, MSGPA50_Id FROM VRK.VendaItemECF
          UNION ALL SELECT Venda_Id, MSGPA50_Id FROM VRK.VendaItemBPe
          UNION ALL SELECT Venda_Id, MSGPA50_Id FROM VRK.VendaItemTerceiro) i ON i.MSGPA50_Id = p.Id
   WHERE p.Codigo = pCodigo AND TRIM(p.Modelo) = pModelo AND TRIM(p.Serie) = pSerie AND p.Bilhete = pBilhete;
  RETURN v;
END //
DELIMITER ;
