-- Stand-in: the ticket a chain of substitutions started from. Follows the substitution
-- links back from the ticket (at most 20 steps); a ticket without one is its own original.
DELIMITER //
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
