-- The valid tickets of a departure (line, direction, date, "hh:mm") whose ticket type
-- and fare make them a special seat of the given ticket type, on a stretch that shares
-- road with origin to destination (a seat freed before the origin counts no more).
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_QtdPoltronaEspecialVendida(pLinha VARCHAR(10), pSentido VARCHAR(5),
    pDataSaida VARCHAR(10), pHoraSaida VARCHAR(5), pTipoBilh VARCHAR(20), pTarifaPaga TINYINT,
    pOrigem VARCHAR(10), pDestino VARCHAR(10))
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE vQtd INT DEFAULT 0;
  SELECT COUNT(*) INTO vQtd FROM DaROD.MSGPA50 p
   WHERE p.CodLin = pLinha AND p.Sentido = pSentido AND p.Saida = pDataSaida AND p.HorInic = pHoraSaida
     AND p.SitBilh = 'N' AND p.Viagem IS NOT NULL AND p.Poltrona > 0 AND p.TipoBilh = pTipoBilh
     AND (pTarifaPaga IS NULL OR (pTarifaPaga = 1 AND p.Tarifa > 0) OR (pTarifaPaga = 0 AND p.Tarifa = 0))
     AND VRK.Func_TrechoSobrepoe(pLinha, pSentido, pOrigem, pDestino, p.CodEmb, p.Desemb);
  RETURN vQtd;
END //
DELIMITER ;
