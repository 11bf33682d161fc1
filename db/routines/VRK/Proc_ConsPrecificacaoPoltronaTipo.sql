-- The space type of every seat of a trip's layout, in seat order: the trip's own row, else
-- the layout's, else "Normal". Left in the temporary table and also returned.
DELIMITER //
DROP PROCEDURE IF EXISTS VRK.Proc_ConsPrecificacaoPoltronaTipo //
CREATE PROCEDURE VRK.Proc_ConsPrecificacaoPoltronaTipo(IN pViagem_Id INT, IN pSeccionamento_Id_Embarque INT)
BEGIN
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsPrecificacaoPoltronaTipo;
  CREATE TEMPORARY TABLE Proc_ConsPrecificacaoPoltronaTipo (
    Poltrona INT NOT NULL,
    Tipo VARCHAR(30) NOT NULL
  );
  INSERT INTO Proc_ConsPrecificacaoPoltronaTipo (Poltrona, Tipo)
    SELECT i.Numero,
           COALESCE((SELECT e.Tipo FROM VRK.PrecificacaoPoltronaEspaco e
                      WHERE e.Poltrona = i.Numero
                        AND (e.Viagem_Id = v.Id OR (e.Viagem_Id IS NULL AND e.MapaPoltrona_Id = v.MapaPoltrona_Id))
                      ORDER BY e.Viagem_Id IS NULL, e.Id LIMIT 1), 'Normal')
      FROM VRK.Viagem v
      JOIN VRK.MapaPoltronaItem i ON i.MapaPoltrona_Id = v.MapaPoltrona_Id
     WHERE v.Id = pViagem_Id
     GROUP BY i.Numero
     ORDER BY i.Numero;
  SELECT Poltrona, Tipo FROM Proc_ConsPrecificacaoPoltronaTipo ORDER BY Poltrona;
END //
DELIMITER ;
