-- Stands in for the company function: the date and time of the first sale of a ticket's
-- substitution chain (the sale date and time of the ticket Func_PassagemOriginal gives);
-- NULL when that ticket has no sale date.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_PassagemDataVendaOriginal(pPassagem_Id INT) RETURNS DATETIME
READS SQL DATA
BEGIN
  DECLARE d DATETIME DEFAULT NULL;
  SELECT TIMESTAMP(p.Venda, IFNULL(p.Hora, '00:00:00')) INTO d
    FROM DaROD.MSGPA50 p WHERE p.Id = VRK.Func_PassagemOriginal(pPassagem_Id) LIMIT 1;
  RETURN d;
END //
DELIMITER ;
