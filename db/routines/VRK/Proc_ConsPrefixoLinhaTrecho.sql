-- The line and prefix of a trip's leg: the trip's line and its first prefix, left in a
-- temporary table of the procedure's name.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsPrefixoLinhaTrecho(IN pViagem_Id INT, IN pOrigem_Id INT,
    IN pDestino_Id INT, IN pCategoria_Codigo VARCHAR(10), IN pPassagem_Tipo VARCHAR(30))
MODIFIES SQL DATA
BEGIN
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsPrefixoLinhaTrecho;
  CREATE TEMPORARY TABLE Proc_ConsPrefixoLinhaTrecho (Linha_Id INT, Linha_Prefixo VARCHAR(15));
  INSERT INTO Proc_ConsPrefixoLinhaTrecho (Linha_Id, Linha_Prefixo)
    SELECT h.Linha_Id,
           (SELECT pl.Prefixo FROM VRK.PrefixoLinha pl WHERE pl.Linha_Id = h.Linha_Id ORDER BY pl.Id LIMIT 1)
      FROM VRK.Viagem v JOIN VRK.Horario h ON h.Id = v.Horario_Id
     WHERE v.Id = pViagem_Id;
END //
DELIMITER ;
