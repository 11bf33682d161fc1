-- One more seat of a free or partial kind may be marked while the sold seats of that kind
-- stay below the offered quantity; nothing offered: never.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_VerificaPoltronaEspecial(pLinha VARCHAR(10), pSentido VARCHAR(5),
    pOrigem VARCHAR(10), pDestino VARCHAR(10), pDataSaida VARCHAR(10), pHoraSaida VARCHAR(5),
    pTipoGratuidade VARCHAR(40), pQtdOfertada INT)
RETURNS TINYINT
READS SQL DATA
BEGIN
  DECLARE vQtd INT DEFAULT 0;
  IF COALESCE(pQtdOfertada, 0) <= 0 THEN
    RETURN 0;
  END IF;
  CASE pTipoGratuidade
    WHEN 'Idoso' THEN SET vQtd = VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, '11', 0, pOrigem, pDestino);
    WHEN 'Idoso parcial' THEN SET vQtd = VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, '11', 1, pOrigem, pDestino);
    WHEN 'Jovem' THEN SET vQtd = VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, '10', 0, pOrigem, pDestino);
    WHEN 'Jovem e Estudante parcial' THEN
      SET vQtd = VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, '10', 1, pOrigem, pDestino)
               + VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, '18', 1, pOrigem, pDestino);
    WHEN 'Estudante parcial AM' THEN SET vQtd = VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, '18', 1, pOrigem, pDestino);
    WHEN 'Deficiente' THEN SET vQtd = VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, '06', 0, pOrigem, pDestino);
    ELSE SET vQtd = VRK.Func_QtdPoltronaEspecialVendida(pLinha, pSentido, pDataSaida, pHoraSaida, '16', 0, pOrigem, pDestino);
  END CASE;
  RETURN IF(vQtd < pQtdOfertada, 1, 0);
END //
DELIMITER ;
