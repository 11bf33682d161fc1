-- Release of a hold. Stands in for the company procedure: removes the holds of that
-- agency and operator on that seat and stretch of the departure.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_DesmarcarPoltrona(
  IN pAgencia VARCHAR(10), IN pAgente VARCHAR(10), IN pLinha VARCHAR(10), IN pDataSaida DATE,
  IN pHoraSaida TIME, IN pSentido VARCHAR(5), IN pEmbarque VARCHAR(10), IN pDesembarque VARCHAR(10),
  IN pPoltrona INT)
BEGIN
  DELETE FROM DaROD.MSGPA90
   WHERE Agencia = pAgencia AND Agente <=> pAgente AND Linha = pLinha AND DataSaida = pDataSaida
     AND HoraSaida = pHoraSaida AND Sentido = pSentido AND Embarque = pEmbarque
     AND Desembarque = pDesembarque AND Poltrona = pPoltrona;
END //
DELIMITER ;
