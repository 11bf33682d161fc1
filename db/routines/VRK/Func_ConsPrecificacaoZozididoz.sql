-- Whether a rule of the outside service prices the stretch: 1 or NULL.
DELIMITER //
DROP FUNCTION IF EXISTS VRK.Func_ConsPrecificacaoZozididoz //
CREATE FUNCTION VRK.Func_ConsPrecificacaoZozididoz(
  pVendaData DATE, pViagemData DATE, pOrigem_Id INT, pDestino_Id INT, pEmbarque_Id INT, pDesembarque_Id INT,
  pAgencia_Id INT, pLinha_Id INT, pHorario_Id INT, pCategoria_Id INT, pCanalVenda VARCHAR(30))
RETURNS INT READS SQL DATA
BEGIN
  IF EXISTS (SELECT 1 FROM VRK.PrecificacaoZozididoz
              WHERE Ativo = 1 AND Origem_Id = pOrigem_Id AND Destino_Id = pDestino_Id
                AND (Linha_Id IS NULL OR Linha_Id = pLinha_Id)
                AND (Horario_Id IS NULL OR Horario_Id = pHorario_Id)) THEN
    RETURN 1;
  END IF;
  RETURN NULL;
END //
DELIMITER ;
