-- What the passengers of a sale pay: fare and components of its tickets that are neither
-- cancelled nor refunded (their money went back by their own rows), over every item table.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_VendaValorTotalPassagens(pVenda_Id INT)
RETURNS DECIMAL(12,2)
READS SQL DATA
BEGIN
  DECLARE v DECIMAL(12,2) DEFAULT 0;
  SELECT COALESCE(SUM(COALESCE(p.Tarifa, 0) + COALESCE(p.Seguro, 0) + COALESCE(p.TaxaEmb, 0) +
                      COALESCE(p.Pedagio, 0) + COALESCE(p.Balsa, 0)), 0) INTO v
    FROM DaROD.MSGPA50 p
    JOIN (SELECT MSGPA50_Id FROM VRK.VendaItem WHERE Venda_Id = pVenda_Id
          UNION SELECT MSGPA50_Id FROM VRK.VendaItemECF WHERE Venda_Id = pVenda_Id
          UNION SELECT MSGPA50_Id FROM VRK.VendaItemBPe WHERE Venda_Id = pVenda_Id) i ON i.MSGPA50_Id = p.Id
   WHERE p.SitBilh NOT IN ('C', 'D');
  RETURN v;
END //
DELIMITER ;
