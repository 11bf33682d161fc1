DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ViagemSaidaLocal(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS DATETIME
READS SQL DATA
BEGIN
  RETURN (SELECT TIMESTAMP(v.DataSaida, v.HoraSaida) + INTERVAL vi.TempoTotal MINUTE
            FROM VRK.Viagem v
            JOIN VRK.ViagemItem vi ON vi.Viagem_Id = v.Id
            JOIN VRK.ComplementoRota c ON c.Id = vi.ComplementoRota_Id AND c.Seccionamento_Id = pSeccionamento_Id
           WHERE v.Id = pViagem_Id
           ORDER BY vi.Id LIMIT 1);
END //
DELIMITER ;
