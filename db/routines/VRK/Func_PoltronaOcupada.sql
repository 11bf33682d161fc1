-- Why a seat may not be taken on a stretch, NULL when it may: a seat not on the
-- departure's seat map (Func_PoltronaNoMapa), a valid ticket (a
-- reservation too, unless the caller may take reserved seats) other than the one being
-- changed, or a hold other than the caller's own semaphore, on an overlapping stretch.
-- One statement whose tests run in that order, each stopping the others: every sale and
-- hold runs it per seat, and each statement of a routine's body costs the database as
-- much as a small query. The tickets and holds are read by the seat's index.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_PoltronaOcupada(
  pLinha VARCHAR(10), pDataSaida DATE, pHoraSaida TIME, pSentido VARCHAR(5), pEmbarque VARCHAR(10),
  pDesembarque VARCHAR(10), pPoltrona INT, pPodeSobreporReserva INT, pPassagem_Id INT, pSemaforo_Id INT)
RETURNS VARCHAR(255)
READS SQL DATA
BEGIN
  RETURN CASE
    WHEN NOT VRK.Func_PoltronaNoMapa(pLinha, pSentido, pDataSaida, pHoraSaida, pPoltrona) THEN
      CONCAT('Poltrona ', pPoltrona, ' não existe no mapa de poltronas desta partida.')
    WHEN EXISTS (SELECT 1 FROM VRK.PoltronaTomada p
                  WHERE p.CodLin = pLinha AND p.Sentido = IF(pSentido IN ('1', 'Ida'), '1', '2')
                    AND p.Saida = pDataSaida AND p.HorInic = pHoraSaida AND p.Poltrona = pPoltrona
                    AND p.Id <> IFNULL(pPassagem_Id, 0)
                    AND (IFNULL(pPodeSobreporReserva, 0) = 0 OR NOT p.Reserva)
                    AND VRK.Func_TrechoSobrepoe(pLinha, pSentido, pEmbarque, pDesembarque, p.CodEmb, p.Desemb)) THEN
      CONCAT('Poltrona ', pPoltrona, ' já vendida ou reservada neste trecho.')
    WHEN EXISTS (SELECT 1 FROM DaROD.MSGPA90 h
                  WHERE h.Linha = pLinha AND h.DataSaida = pDataSaida AND h.HoraSaida = pHoraSaida
                    AND h.Sentido = pSentido AND h.Poltrona = pPoltrona AND h.Id <> IFNULL(pSemaforo_Id, 0)
                    AND VRK.Func_TrechoSobrepoe(pLinha, pSentido, pEmbarque, pDesembarque, h.Embarque, h.Desembarque)) THEN
      CONCAT('Poltrona ', pPoltrona, ' marcada por outro terminal neste trecho.')
  END;
END //
DELIMITER ;
