-- Whether the bus-in-transit entry of a trip has been typed at an agency: an entry on one
-- of the trip's stops at that agency. Stands in for the company function.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ExisteDigitacaoCarro(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  RETURN EXISTS (SELECT 1 FROM VRK.ViagemItem vi
                   JOIN VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id
                   JOIN VRK.CarroTransito ct ON ct.ViagemItem_Id = vi.Id
                  WHERE vi.Viagem_Id = pViagem_Id AND cr.Seccionamento_Id = pSeccionamento_Id);
END //
DELIMITER ;
