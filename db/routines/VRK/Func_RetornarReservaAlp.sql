-- Whether a reservation still holds as far as ALP goes. Stands in for the company
-- function: false only for a reservation whose ALP authorisation was withdrawn.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_RetornarReservaAlp(pMSGPA50_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  RETURN NOT EXISTS (SELECT 1 FROM VRK.ALPPassagemReserva a
                     WHERE a.MSGPA50_Id = pMSGPA50_Id AND a.Ativo = 0);
END //
DELIMITER ;
