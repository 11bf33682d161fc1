-- The progressive discount of a rule on a fare, left in the session's temporary table of
-- the routine's name (Tarifa, TarifaLiquida, DesctoEfetivoRecibo): the rule's own fare when
-- it has one, else the net fare (fare less the resource discount); the receipt's discount
-- is the rule's percentage of the net fare, rounded to cents.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsTarifaDesconto(
  IN pTarifa_Real DECIMAL(12,4), IN pTarifa_DesctoRecurso DECIMAL(12,4), IN pDescto_TipoTarifa VARCHAR(20),
  IN pDescto_Percentagem DECIMAL(10,4), IN pDescto_ValorTarifa DECIMAL(12,4), IN pDescto_ValorLiquido DECIMAL(12,4),
  IN pDescto_ValorCheio DECIMAL(12,4))
BEGIN
  DECLARE vBase DECIMAL(12,4) DEFAULT COALESCE(pTarifa_Real, 0) - COALESCE(pTarifa_DesctoRecurso, 0);
  DECLARE vTarifa DECIMAL(12,4) DEFAULT IF(COALESCE(pDescto_ValorTarifa, 0) > 0, pDescto_ValorTarifa, vBase);
  DECLARE vRecibo DECIMAL(12,4) DEFAULT ROUND(vBase * COALESCE(pDescto_Percentagem, 0) / 100, 2);
  DROP TEMPORARY TABLE IF EXISTS VRK.Proc_ConsTarifaDesconto;
  CREATE TEMPORARY TABLE VRK.Proc_ConsTarifaDesconto (
    Tarifa DECIMAL(12,4), TarifaLiquida DECIMAL(12,4), DesctoEfetivoRecibo DECIMAL(12,4));
  INSERT INTO VRK.Proc_ConsTarifaDesconto VALUES (vTarifa, vTarifa - vRecibo, vRecibo);
END //
DELIMITER ;
