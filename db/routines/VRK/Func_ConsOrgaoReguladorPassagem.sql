-- Regulator of a ticket. Stands in for the company function: NULL for an id of 0 or
-- less (the caller reads it as empty), "ANTT" otherwise.
DELIMITER //
DROP FUNCTION IF EXISTS VRK.Func_ConsOrgaoReguladorPassagem //
CREATE FUNCTION VRK.Func_ConsOrgaoReguladorPassagem(pPassagem_Id INT)
RETURNS VARCHAR(20)
DETERMINISTIC
BEGIN
  IF pPassagem_Id IS NULL OR pPassagem_Id <= 0 THEN
    RETURN NULL;
  END IF;
  RETURN 'ANTT';
END //
DELIMITER ;
