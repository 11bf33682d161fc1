-- Whether a stop of a trip may be used: it is an active stop of the trip.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ViagemItemOk(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS TINYINT
READS SQL DATA
BEGIN
  RETURN EXISTS (SELECT 1 FROM VRK.ViagemItem vi
                   JOIN VRK.ComplementoRota c ON c.Id = vi.ComplementoRota_Id
                  WHERE vi.Viagem_Id = pViagem_Id AND c.Seccionamento_Id = pSeccionamento_Id AND vi.Ativa = 1);
END //
DELIMITER ;
