-- Seat check before a sale. Stands in for the company procedure: leaves in its answer
-- table one row with the reason the seat may not be used, or no row.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_VerificarPoltrona(
  IN pAgencia VARCHAR(10), IN pAgente VARCHAR(10), IN pLinha VARCHAR(10), IN pDataSaida DATE,
  IN pHoraSaida TIME, IN pSentido VARCHAR(5), IN pEmbarque VARCHAR(10), IN pDesembarque VARCHAR(10),
  IN pPoltrona INT, IN pPodeSobreporReserva INT, IN pPassagem_Id INT, IN pSemaforo_Id INT)
BEGIN
  -- Emptied rather than dropped and made again, and kept in memory: every ticket written
  -- checks its seat, and making an InnoDB temporary table costs twice the check itself.
  BEGIN
    DECLARE CONTINUE HANDLER FOR 1146
      CREATE TEMPORARY TABLE Proc_VerificarPoltrona (Mensagem VARCHAR(255) NULL) ENGINE=MEMORY;
    DELETE FROM Proc_VerificarPoltrona;
  END;
  INSERT INTO Proc_VerificarPoltrona (Mensagem)
  SELECT v.Mensagem
    FROM (SELECT VRK.Func_PoltronaOcupada(pLinha, pDataSaida, pHoraSaida, pSentido, pEmbarque, pDesembarque,
                                          pPoltrona, pPodeSobreporReserva, pPassagem_Id, pSemaforo_Id) AS Mensagem) v
   WHERE v.Mensagem IS NOT NULL;
END //
DELIMITER ;
