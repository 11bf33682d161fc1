-- The progressive discount of a fare: the net fare (the fare less the resource discount)
-- less the rule's percentage, or the rule's own fare when it has one; the discount given
-- is what the receipt shows.
DELIMITER //
DROP PROCEDURE IF EXISTS VRK.Proc_ConsTarifaDesconto_DS //
CREATE PROCEDURE VRK.Proc_ConsTarifaDesconto_DS(
  IN pTarifa_Real DECIMAL(12,4), IN pTarifa_DesctoRecurso DECIMAL(12,4), IN pDescto_TipoTarifa VARCHAR(20),
  IN pDescto_Percentagem DECIMAL(10,4), IN pDescto_ValorTarifa DECIMAL(12,4), IN pDescto_ValorLiquido DECIMAL(12,4),
  IN pDescto_ValorCheio DECIMAL(12,4))
BEGIN
  DECLARE vBase DECIMAL(12,4) DEFAULT COALESCE(pTarifa_Real, 0) - COALESCE(pTarifa_DesctoRecurso, 0);
  DECLARE vTarifa DECIMAL(12,4);
  IF COALESCE(pDescto_ValorTarifa, 0) > 0 THEN
    SET vTarifa = pDescto_ValorTarifa;
  ELSE
    SET vTarifa = vBase - ROUND(vBase * COALESCE(pDescto_Percentagem, 0) / 100, 2);
  END IF;
  SELECT vTarifa AS Tarifa, vBase - vTarifa AS DesctoEfetivoRecibo, pTarifa_Real AS TarifaReal,
         vTarifa AS TarifaPromocional, vBase - vTarifa AS DesctoEfetivoValor;
END //
DELIMITER ;
