-- The item of a trip at an agency (its route stop); NULL when the trip does not stop there.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ViagemItem(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE v INT DEFAULT NULL;
  SELECT vi.Id INTO v FROM VRK.ViagemItem vi
    JOIN VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id
   WHERE vi.Viagem_Id = pViagem_Id AND cr.Seccionamento_Id = pSeccionamento_Id
   ORDER BY vi.Id LIMIT 1;
  RETURN v;
END //
DELIMITER ;
