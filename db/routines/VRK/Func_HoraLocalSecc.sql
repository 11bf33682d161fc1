-- Local date and time of an agency at a moment of the database server's clock, which
-- keeps standard time: the moment plus the offset of the agency's place, daylight saving
-- included (Func_FusoSeccLocal). An unknown agency, or a place without an offset, keeps
-- the moment as it is.
DELIMITER //
DROP FUNCTION IF EXISTS VRK.Func_HoraLocalSecc //
CREATE FUNCTION VRK.Func_HoraLocalSecc(pSeccionamento_Id INT, pDataHora DATETIME)
RETURNS DATETIME
READS SQL DATA
BEGIN
  RETURN pDataHora + INTERVAL IFNULL(VRK.Func_FusoSeccLocal(pSeccionamento_Id, pDataHora), 0) MINUTE;
END //
DELIMITER ;
