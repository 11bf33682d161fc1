-- Whether an own pricing rule prices the stretch (the same choice as Proc_ConsPrecificacao):
-- 1 or NULL.
DELIMITER //
DROP FUNCTION IF EXISTS VRK.Func_ConsPrecificacaoAtiva //
CREATE FUNCTION VRK.Func_ConsPrecificacaoAtiva(
  pVendaData DATE, pViagemData DATE, pOrigem_Id INT, pDestino_Id INT, pEmbarque_Id INT, pDesembarque_Id INT,
  pAgencia_Id INT, pLinha_Id INT, pHorario_Id INT, pViagem_Id INT, pCategoria_Id INT, pCanalVenda VARCHAR(30))
RETURNS INT READS SQL DATA
BEGIN
  IF EXISTS (SELECT 1 FROM VRK.PrecificacaoRegra
              WHERE Ativo = 1 AND Origem_Id = pOrigem_Id AND Destino_Id = pDestino_Id
                AND (Viagem_Id IS NULL OR Viagem_Id = pViagem_Id)
                AND (Categoria_Id IS NULL OR Categoria_Id = pCategoria_Id)) THEN
    RETURN 1;
  END IF;
  RETURN NULL;
END //
DELIMITER ;
