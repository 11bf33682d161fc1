-- The validity of the printing authorisation of a stock entry: the latest validity date of
-- its items; NULL when the entry has none.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_DataValidadeAIDF(pEntradaEstoque_Id INT)
RETURNS DATETIME
READS SQL DATA
BEGIN
  RETURN (SELECT MAX(i.DataValidade) FROM VRK.EntradaEstoqueItem i WHERE i.EntradaEstoque_Id = pEntradaEstoque_Id);
END //
DELIMITER ;
