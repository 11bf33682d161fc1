-- The outside service's rule of the stretch (a schedule's own rule first), with whether it
-- is restricted to listed seats or to occupancy classes; no row without a rule.
DELIMITER //
DROP PROCEDURE IF EXISTS VRK.Proc_ConsPrecificacaoZozididoz //
CREATE PROCEDURE VRK.Proc_ConsPrecificacaoZozididoz(
  IN pVendaData DATE, IN pViagemData DATE, IN pLinha_Id INT, IN pHorario_Id INT, IN pViagem_Id INT,
  IN pOrigem_Id INT, IN pDestino_Id INT, IN pEmbarque_Id INT, IN pDesembarque_Id INT, IN pCategoria_Id INT,
  IN pAgencia_Id INT, IN pFuncionario_Id INT)
BEGIN
  -- Most stretches have no rule: a look at the stretch's rules finds that for a fraction
  -- of the choice among them, and the answer is then the same columns without a row.
  IF EXISTS (SELECT 1 FROM VRK.PrecificacaoZozididoz
              WHERE Origem_Id = pOrigem_Id AND Destino_Id = pDestino_Id AND Ativo = 1) THEN
    SELECT Id, ExisteRegraDePoltrona, ExisteRegraDeAproveitamento, pHorario_Id AS Param_Horario_Id
      FROM VRK.PrecificacaoZozididoz
     WHERE Ativo = 1 AND Origem_Id = pOrigem_Id AND Destino_Id = pDestino_Id
       AND (Linha_Id IS NULL OR Linha_Id = pLinha_Id)
       AND (Horario_Id IS NULL OR Horario_Id = pHorario_Id)
     ORDER BY Horario_Id IS NULL, Id LIMIT 1;
  ELSE
    SELECT Id, ExisteRegraDePoltrona, ExisteRegraDeAproveitamento, pHorario_Id AS Param_Horario_Id
      FROM VRK.PrecificacaoZozididoz WHERE FALSE;
  END IF;
END //
DELIMITER ;
