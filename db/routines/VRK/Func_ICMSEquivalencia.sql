-- ICMS rate (percent) of a trip from one state to another: the origin state's rate of
-- sales leaving it. NULL when the origin state is unknown or has no rate.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ICMSEquivalencia(pUF_Origem VARCHAR(2), pUF_Destino VARCHAR(2))
RETURNS DECIMAL(5,2)
READS SQL DATA
BEGIN
  RETURN (SELECT ICMSSaida FROM Uf WHERE Sigla = pUF_Origem ORDER BY Id LIMIT 1);
END //
DELIMITER ;
