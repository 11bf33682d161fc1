-- Seat hold. Stands in for the company procedure: one row (Mensagem, Semaforo_Id), the
-- refusal text with no semaphore, or no text and the new semaphore's id. The hold takes
-- the seat guard (Proc_GuardarPoltrona) before its check, so it must run inside a
-- transaction; two terminals asking together get one semaphore and one refusal, and a
-- sale of the seat under way elsewhere is waited for.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_MarcarPoltrona1(
  IN pAgencia VARCHAR(10), IN pAgente VARCHAR(10), IN pLinha VARCHAR(10), IN pDataSaida DATE,
  IN pHoraSaida TIME, IN pSentido VARCHAR(5), IN pOrigem VARCHAR(10), IN pDestino VARCHAR(10),
  IN pEmbarque VARCHAR(10), IN pDesembarque VARCHAR(10), IN pTipoVeiculo_Id INT, IN pPoltrona INT,
  IN pPodeSobreporReserva INT, IN pPassagem_Id INT, IN pDataViagem DATE, IN pHoraViagem TIME,
  IN pReservado1 VARCHAR(255), IN pReservado2 VARCHAR(255))
BEGIN
  DECLARE vMensagem VARCHAR(255) DEFAULT NULL;
  DECLARE vId INT DEFAULT NULL;
  CALL VRK.Proc_GuardarPoltrona(pLinha, pSentido, pDataSaida, pHoraSaida, pPoltrona);
  SET vMensagem = VRK.Func_PoltronaOcupada(pLinha, pDataSaida, pHoraSaida, pSentido, pEmbarque,
                                           pDesembarque, pPoltrona, pPodeSobreporReserva, pPassagem_Id, 0);
  IF vMensagem IS NULL THEN
    INSERT INTO DaROD.MSGPA90 (Agencia, Agente, Linha, DataSaida, HoraSaida, Sentido, Origem, Destino,
                               Embarque, Desembarque, TipoVeiculo_Id, Poltrona, PodeSobreporReserva,
                               Passagem_Id, DataViagem, HoraViagem)
    VALUES (pAgencia, pAgente, pLinha, pDataSaida, pHoraSaida, pSentido, pOrigem, pDestino, pEmbarque,
            pDesembarque, pTipoVeiculo_Id, pPoltrona, IFNULL(pPodeSobreporReserva, 0), pPassagem_Id,
            pDataViagem, pHoraViagem);
    SET vId = LAST_INSERT_ID();
  END IF;
  SELECT vMensagem AS Mensagem, vId AS Semaforo_Id;
END //
DELIMITER ;
