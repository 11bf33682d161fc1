-- Stands in for the company function: the ALP a ticket was issued from, 0 when none.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ALP_Id(pPassagem_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE v INT DEFAULT NULL;
  SELECT MIN(ap.ALP_Id) INTO v FROM VRK.ALPPassagemEmitida e
    JOIN VRK.ALPPassagem ap ON ap.Id = e.ALPPassagem_Id WHERE e.MSGPA50_Id = pPassagem_Id;
  RETURN COALESCE(v, 0);
END //
DELIMITER ;
