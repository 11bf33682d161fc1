DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ViagemItem_TempoTotal(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  RETURN (SELECT vi.TempoTotal FROM VRK.ViagemItem vi
            JOIN VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id
           WHERE vi.Viagem_Id = pViagem_Id AND cr.Seccionamento_Id = pSeccionamento_Id ORDER BY vi.Id LIMIT 1);
END //
DELIMITER ;
