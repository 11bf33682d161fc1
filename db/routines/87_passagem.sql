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

-- Stand-ins: the platform and the time from the start of a trip at an agency, from the
-- trip's stop at that agency (the first one); NULL when the trip does not stop there.
CREATE OR REPLACE FUNCTION VRK.Func_ViagemItemPlataforma(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS VARCHAR(10)
READS SQL DATA
BEGIN
  RETURN (SELECT vi.Plataforma FROM VRK.ViagemItem vi
            JOIN VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id
           WHERE vi.Viagem_Id = pViagem_Id AND cr.Seccionamento_Id = pSeccionamento_Id ORDER BY vi.Id LIMIT 1);
END //

CREATE OR REPLACE FUNCTION VRK.Func_ViagemItem_TempoTotal(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  RETURN (SELECT vi.TempoTotal FROM VRK.ViagemItem vi
            JOIN VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id
           WHERE vi.Viagem_Id = pViagem_Id AND cr.Seccionamento_Id = pSeccionamento_Id ORDER BY vi.Id LIMIT 1);
END //

DELIMITER ;
