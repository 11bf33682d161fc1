-- Stand-ins: the platform and the time from the start of a trip at an agency, from the
-- trip's stop at that agency (the first one); NULL when the trip does not stop there.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ViagemItemPlataforma(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS VARCHAR(10)
READS SQL DATA
BEGIN
  RETURN (SELECT vi.Plataforma FROM VRK.ViagemItem vi
            JOIN VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id
           WHERE vi.Viagem_Id = pViagem_Id AND cr.Seccionamento_Id = pSeccionamento_Id ORDER BY vi.Id LIMIT 1);
END //
DELIMITER ;
