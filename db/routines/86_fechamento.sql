-- Stand-ins of the company database's routines the sale closing checks call: only their
-- arguments and result are fixed; the inner working is this installation's.
DELIMITER //

-- What the passengers of a sale pay: fare and components of its tickets that are not
-- cancelled, over every item table.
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
   WHERE p.SitBilh <> 'C';
  RETURN v;
END //

DELIMITER ;

DELIMITER //

-- The regulator's prefix of a line for a category at a sale's date and time: the first
-- registered prefix of the line (its regulator's one when filled). NULL for an unknown
-- line. The category and the date do not change the answer in this installation.
CREATE OR REPLACE FUNCTION VRK.Func_LinhaPrefixoANTT(pLinha VARCHAR(10), pCategoria VARCHAR(10), pDataHora DATETIME)
RETURNS VARCHAR(15)
READS SQL DATA
BEGIN
  RETURN (SELECT COALESCE(NULLIF(pl.PrefixoANTT, ''), pl.Prefixo)
            FROM VRK.PrefixoLinha pl JOIN VRK.Linha l ON l.Id = pl.Linha_Id
           WHERE l.Codigo = pLinha ORDER BY pl.Id LIMIT 1);
END //

DELIMITER ;
