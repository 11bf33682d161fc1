-- Stands in for the company's Func_LinhaKmTotal: the kilometres of a line (by code)
-- between two of its agencies (by codes), in either direction; 0 when the line data
-- holds no such stretch.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_LinhaKmTotal(pLinha_Codigo VARCHAR(10), pSecc_Inicial VARCHAR(10),
                                                 pSecc_Final VARCHAR(10))
RETURNS DOUBLE
READS SQL DATA
BEGIN
  DECLARE v DOUBLE DEFAULT NULL;
  SELECT Km INTO v FROM VRK.LinhaKmTrecho
   WHERE Linha_Codigo = pLinha_Codigo
     AND ((Seccionamento_Codigo_Inicial = pSecc_Inicial AND Seccionamento_Codigo_Final = pSecc_Final)
       OR (Seccionamento_Codigo_Inicial = pSecc_Final AND Seccionamento_Codigo_Final = pSecc_Inicial))
   ORDER BY Id LIMIT 1;
  RETURN IFNULL(v, 0);
END //
DELIMITER ;
