-- The older print data's BP-e rows: the same answer (it carries the older issuer names too).
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsVendaBPe2(IN pVenda_Id VARCHAR(20))
READS SQL DATA
BEGIN
  CALL VRK.Proc_ConsDadosVendaBPe(pVenda_Id);
END //
DELIMITER ;
