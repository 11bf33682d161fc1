-- Stands in for the company function: the back-office sale code of a ticket, its kind
-- letter ("N" normal) followed by the sale id; empty when the ticket has no sale.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ConsCodigoVendaRetaguarda(pPassagem_Id INT, pTipo VARCHAR(1))
RETURNS VARCHAR(20)
READS SQL DATA
BEGIN
  DECLARE v INT DEFAULT 0;
  SET v = VRK.Func_Venda_Id(pPassagem_Id);
  RETURN IF(v = 0, '', CONCAT(pTipo, v));
END //
DELIMITER ;
