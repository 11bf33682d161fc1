-- The occupancy class of every seat of a trip on a stretch (mlAprovOtimo, mlAprovBom,
-- mlAprovMedio, mlAprovMinimo; mlLivre for a seat without one), left in the temporary
-- table.
DELIMITER //
DROP PROCEDURE IF EXISTS VRK.Proc_ConsAproveitamentoPoltrona2 //
CREATE PROCEDURE VRK.Proc_ConsAproveitamentoPoltrona2(IN pViagem_Id INT, IN pOrigem VARCHAR(10), IN pDestino VARCHAR(10))
BEGIN
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsAproveitamentoPoltrona2;
  CREATE TEMPORARY TABLE Proc_ConsAproveitamentoPoltrona2 (
    Poltrona INT NOT NULL,
    Classificacao VARCHAR(20) NOT NULL,
    KEY IX_Poltrona (Poltrona)
  );
  INSERT INTO Proc_ConsAproveitamentoPoltrona2 (Poltrona, Classificacao)
    SELECT i.Numero,
           COALESCE((SELECT a.Classificacao FROM VRK.ViagemAproveitamentoPoltrona a
                      WHERE a.Viagem_Id = v.Id AND a.Poltrona = i.Numero ORDER BY a.Id LIMIT 1), 'mlLivre')
      FROM VRK.Viagem v
      JOIN VRK.MapaPoltronaItem i ON i.MapaPoltrona_Id = v.MapaPoltrona_Id
     WHERE v.Id = pViagem_Id
     GROUP BY i.Numero;
END //
DELIMITER ;
