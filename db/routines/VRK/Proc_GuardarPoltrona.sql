-- The seat guard. Locks the departure's seat row (made on first use) to the end of the
-- caller's transaction: a second caller on the same seat waits here until the first has
-- committed or rolled back, so its seat check, made after, sees the first one's ticket or
-- hold. Outside a transaction the lock would end with the statement, so that is refused.
-- The direction may come as '1'/'2' or 'Ida'/'Volta'; the departure time counts to the
-- minute, as the seat check compares it.
DELIMITER //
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
DELIMITER ;
