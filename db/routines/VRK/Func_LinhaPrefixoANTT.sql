-- Stand-in: the regulator's prefix of a line (by code) for a category at a moment, as the
-- ECF items, the boarding ticket and the sale's print data show it. The registry of
-- regulator prefixes (VRK.LinhaPrefixoANTT) wins: its row in force at the moment for the
-- category, else its row without category. A line not in that registry answers from its
-- prefixes per vehicle category (VRK.PrefixoLinha): the category's row, else the line's
-- first; of a row, the regulator's prefix when filled, else the company's. NULL for a
-- line with no prefix at all.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_LinhaPrefixoANTT(pLinha VARCHAR(10), pCategoria VARCHAR(3), pMomento DATETIME)
RETURNS VARCHAR(15)
READS SQL DATA
BEGIN
  DECLARE vPrefixo VARCHAR(15) DEFAULT NULL;
  SELECT lp.Prefixo INTO vPrefixo
    FROM VRK.LinhaPrefixoANTT lp JOIN VRK.Linha l ON l.Id = lp.Linha_Id
   WHERE l.Codigo = pLinha AND (lp.CategoriaSAT IS NULL OR lp.CategoriaSAT = pCategoria)
     AND lp.VigenciaInicial <= pMomento
   ORDER BY lp.CategoriaSAT IS NULL, lp.VigenciaInicial DESC, lp.Id DESC LIMIT 1;
  IF vPrefixo IS NOT NULL THEN
    RETURN vPrefixo;
  END IF;
  SELECT COALESCE(NULLIF(pl.PrefixoANTT, ''), pl.Prefixo) INTO vPrefixo
    FROM VRK.PrefixoLinha pl
    JOIN VRK.Linha l ON l.Id = pl.Linha_Id
    LEFT JOIN VRK.VeiculoPoderConcedente vpc ON vpc.Id = pl.VeiculoPoderConcedente_Id
    LEFT JOIN VRK.TipoVeiculo tv ON tv.Id = vpc.TipoVeiculo_Id
   WHERE l.Codigo = pLinha AND COALESCE(NULLIF(pl.PrefixoANTT, ''), pl.Prefixo) IS NOT NULL
   ORDER BY IFNULL(tv.CategoriaSAT = pCategoria, 0) DESC, pl.Id LIMIT 1;
  RETURN vPrefixo;
END //
DELIMITER ;
