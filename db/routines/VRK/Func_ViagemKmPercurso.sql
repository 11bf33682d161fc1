-- Stand-in: kilometres a trip runs between two agencies of its route (ids): the distance
-- between their marks on the line's route in the trip's direction (the marks' direction
-- written either 'Ida'/'Volta' or '1'/'2'). NULL when the trip is unknown or either agency
-- is not on its route; the insurance and boarding callers read NULL as no distance.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ViagemKmPercurso(pViagem_Id INT, pEmbarque_Id INT, pDesembarque_Id INT)
RETURNS DOUBLE
READS SQL DATA
BEGIN
  DECLARE vEmb DOUBLE DEFAULT NULL;
  DECLARE vDes DOUBLE DEFAULT NULL;
  SELECT MIN(K.KmPercurso) INTO vEmb
    FROM VRK.Viagem V
    JOIN VRK.Horario H ON H.Id = V.Horario_Id
    JOIN VRK.ItinerarioLinhaRota I ON I.Linha_Id = H.Linha_Id
    JOIN VRK.LinhaKmTempo K ON K.ItinerarioLinhaRota_Id = I.Id
     AND K.Sentido IN (H.Sentido, IF(H.Sentido = 'Ida', '1', '2'))
    JOIN VRK.ComplementoRota C ON C.Id = K.ComplementoRota_Id AND C.Seccionamento_Id = pEmbarque_Id
   WHERE V.Id = pViagem_Id;
  SELECT MIN(K.KmPercurso) INTO vDes
    FROM VRK.Viagem V
    JOIN VRK.Horario H ON H.Id = V.Horario_Id
    JOIN VRK.ItinerarioLinhaRota I ON I.Linha_Id = H.Linha_Id
    JOIN VRK.LinhaKmTempo K ON K.ItinerarioLinhaRota_Id = I.Id
     AND K.Sentido IN (H.Sentido, IF(H.Sentido = 'Ida', '1', '2'))
    JOIN VRK.ComplementoRota C ON C.Id = K.ComplementoRota_Id AND C.Seccionamento_Id = pDesembarque_Id
   WHERE V.Id = pViagem_Id;
  IF vEmb IS NULL OR vDes IS NULL THEN
    RETURN NULL;
  END IF;
  RETURN ABS(vDes - vEmb);
END //
DELIMITER ;
