-- Stand-ins of company routines the travel-insurance recording calls. Each honours the
-- contract the server relies on with the least logic that makes the callers' paths
-- real; the company's own routines replace them in production.

DELIMITER //

-- Kilometres a trip runs between a boarding and an alighting agency (ids): the distance
-- between their marks on the line's route in the trip's direction; 0 when either agency
-- is not on that route or the trip is unknown.
CREATE OR REPLACE FUNCTION VRK.Func_ViagemKmPercurso(pViagem_Id INT, pEmbarque_Id INT, pDesembarque_Id INT)
RETURNS DECIMAL(12,2)
READS SQL DATA
BEGIN
  DECLARE vEmb DECIMAL(12,2) DEFAULT NULL;
  DECLARE vDes DECIMAL(12,2) DEFAULT NULL;
  SELECT MIN(K.KmPercurso) INTO vEmb
    FROM VRK.Viagem V
    JOIN VRK.Horario H ON H.Id = V.Horario_Id
    JOIN VRK.ItinerarioLinhaRota I ON I.Linha_Id = H.Linha_Id
    JOIN VRK.ComplementoRota C ON C.Rota_Id = I.Rota_Id AND C.Seccionamento_Id = pEmbarque_Id
    JOIN VRK.LinhaKmTempo K ON K.ItinerarioLinhaRota_Id = I.Id AND K.ComplementoRota_Id = C.Id
     AND K.Sentido IN (H.Sentido, IF(H.Sentido = 'Ida', '1', '2'))
   WHERE V.Id = pViagem_Id;
  SELECT MIN(K.KmPercurso) INTO vDes
    FROM VRK.Viagem V
    JOIN VRK.Horario H ON H.Id = V.Horario_Id
    JOIN VRK.ItinerarioLinhaRota I ON I.Linha_Id = H.Linha_Id
    JOIN VRK.ComplementoRota C ON C.Rota_Id = I.Rota_Id AND C.Seccionamento_Id = pDesembarque_Id
    JOIN VRK.LinhaKmTempo K ON K.ItinerarioLinhaRota_Id = I.Id AND K.ComplementoRota_Id = C.Id
     AND K.Sentido IN (H.Sentido, IF(H.Sentido = 'Ida', '1', '2'))
   WHERE V.Id = pViagem_Id;
  IF vEmb IS NULL OR vDes IS NULL THEN
    RETURN 0;
  END IF;
  RETURN ABS(vDes - vEmb);
END //

-- Local date and time at an agency of a schedule's trip that leaves on a date. Every
-- agency here shares the server's time zone and no running times are kept, so it is the
-- schedule's departure on that date; the date alone when the schedule is unknown.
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
