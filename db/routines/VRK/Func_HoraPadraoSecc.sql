-- Standard time of a stop's local moment, and the minutes a stop's local time lies ahead
-- of standard time at a standard moment: the place's offset, daylight saving included
-- (Func_FusoSeccLocal); an unknown stop has none.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_HoraPadraoSecc(pSeccionamento_Id INT, pDataHora DATETIME)
RETURNS DATETIME
READS SQL DATA
BEGIN
  RETURN pDataHora - INTERVAL IFNULL(VRK.Func_FusoSeccLocal(pSeccionamento_Id, pDataHora), 0) MINUTE;
END //
DELIMITER ;
