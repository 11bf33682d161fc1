-- The seat guard every route that writes a seat takes, and the one reading of which seats
-- a departure has taken that both the seat check and the seat maps use.

DELIMITER //

-- The seat guard. Locks the departure's seat row (made on first use) to the end of the
-- caller's transaction: a second caller on the same seat waits here until the first has
-- committed or rolled back, so its seat check, made after, sees the first one's ticket or
-- hold. Outside a transaction the lock would end with the statement, so that is refused.
-- The direction may come as '1'/'2' or 'Ida'/'Volta'; the departure time counts to the
-- minute, as the seat check compares it.
CREATE OR REPLACE PROCEDURE VRK.Proc_GuardarPoltrona(
  IN pLinha VARCHAR(10), IN pSentido VARCHAR(5), IN pDataSaida DATE, IN pHoraSaida TIME, IN pPoltrona INT)
MODIFIES SQL DATA
BEGIN
  IF @@in_transaction = 0 AND @@autocommit = 1 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'A trava da poltrona exige uma transação aberta.';
  END IF;
  INSERT INTO VRK.PoltronaGuarda (Linha, Sentido, DataSaida, HoraSaida, Poltrona)
  VALUES (pLinha, IF(pSentido IN ('1', 'Ida'), '1', '2'), pDataSaida,
          SEC_TO_TIME(TIME_TO_SEC(pHoraSaida) DIV 60 * 60), pPoltrona)
  ON DUPLICATE KEY UPDATE Vezes = Vezes + 1;
END //

-- Whether a seat number is on the seat map of a departure: the map of its trip row, else
-- of its schedule. 1 when it is, when no seat is named (0), or when neither names a map
-- (nothing to judge by).
CREATE OR REPLACE FUNCTION VRK.Func_PoltronaNoMapa(
  pLinha VARCHAR(10), pSentido VARCHAR(5), pDataSaida DATE, pHoraSaida TIME, pPoltrona INT)
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE vMapa INT;
  IF IFNULL(pPoltrona, 0) <= 0 THEN
    RETURN 1;
  END IF;
  SELECT COALESCE(
           (SELECT v.MapaPoltrona_Id FROM VRK.Viagem v
             WHERE v.Horario_Id = h.Id AND v.DataSaida = pDataSaida AND v.MapaPoltrona_Id IS NOT NULL
             ORDER BY v.Id LIMIT 1),
           h.MapaPoltrona_Id)
    INTO vMapa
    FROM VRK.Horario h JOIN VRK.Linha l ON l.Id = h.Linha_Id
   WHERE l.Codigo = pLinha AND h.Sentido = IF(pSentido IN ('1', 'Ida'), 'Ida', 'Volta')
     AND h.HoraSaida = pHoraSaida
   ORDER BY h.Id LIMIT 1;
  IF vMapa IS NULL THEN
    RETURN 1;
  END IF;
  RETURN EXISTS (SELECT 1 FROM VRK.MapaPoltronaItem i WHERE i.MapaPoltrona_Id = vMapa AND i.Numero = pPoltrona);
END //

-- Whether a valid reservation still takes its seat: until its boarding moment at the
-- boarding stop's local time, or, for an ALP reservation, until the trip is typed in at
-- that stop; never once its ALP authorisation was withdrawn.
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

-- The seats a departure has taken: every valid ticket on a seat, and every reservation
-- while it holds, with or without a trip row. The seat check refuses exactly these (on an
-- overlapping stretch) and the seat maps, the free-seat count and the seat question show
-- exactly these, so a terminal is never offered a seat recording would refuse.
CREATE OR REPLACE VIEW VRK.PoltronaTomada AS
SELECT p.Id, p.CodLin, p.Sentido, p.Saida, p.HorInic, CAST(p.Poltrona AS UNSIGNED) AS Poltrona,
       p.CodEmb, p.Desemb, TRIM(p.Modelo) = 'RESERVA' AS Reserva
  FROM DaROD.MSGPA50 p
 WHERE p.SitBilh = 'N' AND p.Saida IS NOT NULL AND p.HorInic IS NOT NULL
   AND p.Poltrona > 0 AND CAST(p.Poltrona AS UNSIGNED) > 0
   AND (TRIM(p.Modelo) <> 'RESERVA' OR VRK.Func_ReservaVigente(p.Id));
