-- Whether a promotional sale is in force on a date. Stands in for the company function:
-- 1 inside the sale's dates, else 0.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_VendaBilheteFrequencia(
  pVendaBilhete_Id INT, pData DATE, pAgencia_Codigo VARCHAR(10))
RETURNS INT
READS SQL DATA
BEGIN
  RETURN EXISTS (SELECT 1 FROM VRK.VendaBilhete vb WHERE vb.Id = pVendaBilhete_Id
                 AND (vb.DataInicial IS NULL OR vb.DataInicial <= pData)
                 AND (vb.DataFinal IS NULL OR vb.DataFinal >= pData));
END //
DELIMITER ;
