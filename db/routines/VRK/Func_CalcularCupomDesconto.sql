-- Stand-in: a new discount-coupon code at every call: the next number of the coupon
-- sequence in base 36 (so no two calls share a code) followed by four random base-36
-- characters (so the next code cannot be guessed from the last one).
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_CalcularCupomDesconto() RETURNS VARCHAR(30)
NOT DETERMINISTIC
MODIFIES SQL DATA
BEGIN
  RETURN CONCAT(LPAD(CONV(NEXTVAL(VRK.SeqCupomDesconto), 10, 36), 6, '0'),
                LPAD(CONV(FLOOR(RAND() * 1679616), 10, 36), 4, '0'));
END //
DELIMITER ;
