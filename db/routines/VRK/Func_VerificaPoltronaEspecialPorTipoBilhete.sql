-- The same by ticket-type code, whatever the fare.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_VerificaPoltronaEspecialPorTipoBilhete(pLinha VARCHAR(10), pSentido VARCHAR(5),
    pOrigem VARCHAR(10), pDestino VARCHAR(10), pDataSaida VARCHAR(10), pHoraSaida VARCHAR(5),
    pTipoBilhete VARCHAR(20), pQtdOfertada INT)
RETURNS TINYINT
READS SQL DATA
BEGIN
  IF COALESCE(pQtdOfertada, 0) <= 0 THEN
    RETURN 0;
  END IF;
  RETURN IF(VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, pTipoBilhete, NULL, pOrigem, pDestino)
            < pQtdOfertada, 1, 0);
END //
DELIMITER ;
