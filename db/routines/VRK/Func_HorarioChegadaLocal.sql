-- Local date and time at an agency of a schedule's trip that leaves on a date. Every
-- agency here shares the server's time zone and no running times are kept, so it is the
-- schedule's departure on that date; the date alone when the schedule is unknown.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_HorarioChegadaLocal(pSaida DATE, pHorario_Id INT, pSeccionamento_Id INT)
RETURNS DATETIME
READS SQL DATA
BEGIN
  DECLARE vHora TIME DEFAULT NULL;
  IF pSaida IS NULL THEN
    RETURN NULL;
  END IF;
  SELECT HoraSaida INTO vHora FROM VRK.Horario WHERE Id = pHorario_Id;
  RETURN TIMESTAMP(pSaida, COALESCE(vHora, '00:00:00'));
END //
DELIMITER ;
