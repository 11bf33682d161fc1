-- Whether the boarding of a trip at a stop has been typed in. Stands in for the company
-- function.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ExisteDigitacaoCarro(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  RETURN EXISTS (SELECT 1 FROM VRK.ViagemDigitacaoCarro d
                 WHERE d.Viagem_Id = pViagem_Id AND d.Seccionamento_Id = pSeccionamento_Id);
END //
DELIMITER ;
