DELIMITER //

-- Stand-in: the ticket a chain of substitutions started from. Follows the substitution
-- links back from the ticket (at most 20 steps); a ticket without one is its own original.
CREATE OR REPLACE FUNCTION VRK.Func_PassagemOriginal(pPassagem_Id INT) RETURNS INT
READS SQL DATA
BEGIN
  DECLARE atual INT DEFAULT pPassagem_Id;
  DECLARE anterior INT DEFAULT NULL;
  DECLARE passos INT DEFAULT 0;
  laco: WHILE passos < 20 DO
    SET anterior = NULL;
    SELECT Passagem_Id_Principal INTO anterior FROM VRK.PassagemVinculo
      WHERE Passagem_Id_Vinculada = atual AND TipoSubstituicao IS NOT NULL
      ORDER BY Id LIMIT 1;
    IF anterior IS NULL OR anterior = atual THEN LEAVE laco; END IF;
    SET atual = anterior;
    SET passos = passos + 1;
  END WHILE;
  RETURN atual;
END //

DELIMITER ;

DELIMITER //

-- Stand-in: whether a sale rule applies on a date at an agency: the rule runs on that
-- weekday in a validity that holds the date and is not cancelled (holidays left aside).
CREATE OR REPLACE FUNCTION VRK.Func_VendaBilheteFrequencia(pVendaBilhete_Id INT, pData DATE,
  pSeccionamento_Codigo VARCHAR(10)) RETURNS INT
READS SQL DATA
BEGIN
  RETURN EXISTS (SELECT 1 FROM VRK.VendaBilheteFrequencia vbf
    JOIN VRK.Frequencia f ON f.Id = vbf.Frequencia_Id
    JOIN VRK.FrequenciaVigencia fv ON fv.Frequencia_Id = f.Id
    JOIN VRK.Vigencia v ON v.Id = fv.Vigencia_Id
   WHERE vbf.VendaBilhete_Id = pVendaBilhete_Id
     AND (v.DataInicial IS NULL OR v.DataInicial <= pData) AND (v.DataFinal IS NULL OR v.DataFinal >= pData)
     AND NOT EXISTS (SELECT 1 FROM VRK.VigenciaCancel c WHERE c.Vigencia_Id = v.Id)
     AND ELT(WEEKDAY(pData) + 1, f.Segunda, f.Terca, f.Quarta, f.Quinta, f.Sexta, f.Sabado, f.Domingo) = 1);
END //

DELIMITER ;
