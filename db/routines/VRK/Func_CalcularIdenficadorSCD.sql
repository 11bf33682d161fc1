-- The next SCD identifier: a new number of the sequence, zero-filled to 12.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_CalcularIdenficadorSCD()
RETURNS VARCHAR(12)
MODIFIES SQL DATA
BEGIN
  INSERT INTO VRK.IdentificadorSCD () VALUES ();
  RETURN LPAD(LAST_INSERT_ID(), 12, '0');
END //
DELIMITER ;
