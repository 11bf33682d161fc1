-- Whether a valid reservation still takes its seat: until its boarding moment at the
-- boarding stop's local time, or, for an ALP reservation, until the trip is typed in at
-- that stop; never once its ALP authorisation was withdrawn.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ReservaVigente(pMSGPA50_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE vViagem DATE;
  DECLARE vHorPart TIME;
  DECLARE vLinha VARCHAR(10);
  DECLARE vSentido VARCHAR(5);
  DECLARE vSaida DATE;
  DECLARE vHorInic TIME;
  DECLARE vEmbarque INT;
  DECLARE vAlp INT;
  SELECT CAST(p.Viagem AS DATE), p.HorPart, p.CodLin, p.Sentido, p.Saida, p.HorInic,
         (SELECT s.Id FROM VRK.Seccionamento s WHERE s.Codigo = p.CodEmb LIMIT 1)
    INTO vViagem, vHorPart, vLinha, vSentido, vSaida, vHorInic, vEmbarque
    FROM DaROD.MSGPA50 p WHERE p.Id = pMSGPA50_Id;
  IF NOT VRK.Func_RetornarReservaAlp(pMSGPA50_Id) THEN
    RETURN 0;
  END IF;
  IF vViagem IS NULL OR vHorPart IS NULL
     OR TIMESTAMP(vViagem, vHorPart) >= VRK.Func_HoraLocalSecc(vEmbarque, CURRENT_TIMESTAMP) THEN
    RETURN 1;
  END IF;
  SET vAlp = EXISTS (SELECT 1 FROM VRK.ALPPassagemReserva a WHERE a.MSGPA50_Id = pMSGPA50_Id);
  RETURN vAlp AND NOT VRK.Func_ExisteDigitacaoCarro(
    IFNULL((SELECT v.Id FROM VRK.Viagem v
             JOIN VRK.Horario h ON h.Id = v.Horario_Id
             JOIN VRK.Linha l ON l.Id = h.Linha_Id
            WHERE l.Codigo = vLinha AND h.Sentido = IF(vSentido = '1', 'Ida', 'Volta')
              AND v.DataSaida = vSaida AND v.HoraSaida = vHorInic
            ORDER BY v.Id LIMIT 1), 0),
    vEmbarque);
END //
DELIMITER ;
