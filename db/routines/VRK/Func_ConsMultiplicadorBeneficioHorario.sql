-- Benefit multiplier of a schedule for a stretch. Stands in for the company function:
-- 2 on a schedule that runs simultaneous operation, 1 on any other, NULL when the
-- schedule or a stop is unknown.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ConsMultiplicadorBeneficioHorario(
  pHorario_Id INT, pOrigem_Id INT, pDestino_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  IF pOrigem_Id IS NULL OR pDestino_Id IS NULL THEN
    RETURN NULL;
  END IF;
  RETURN (SELECT IF(AproveitamentoSimultaneo, 2, 1) FROM VRK.Horario WHERE Id = pHorario_Id);
END //
DELIMITER ;
