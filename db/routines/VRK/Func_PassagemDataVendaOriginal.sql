-- Stands in for the company function: the date and time of the first sale of a ticket's
-- substitution chain (the sale date and time of the ticket Func_PassagemOriginal gives);
-- NULL when that ticket has no sale date.
-- The original is found first and then read by its key: Func_PassagemOriginal is not
-- deterministic, and called in the WHERE it would run once per ticket of the table.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_PassagemDataVendaOriginal(pPassagem_Id INT) RETURNS DATETIME
READS SQL DATA
BEGIN
  DECLARE vOriginal INT DEFAULT VRK.Func_PassagemOriginal(pPassagem_Id);
  DECLARE d DATETIME DEFAULT NULL;
  SELECT TIMESTAMP(p.Venda, IFNULL(p.Hora, '00:00:00')) INTO d
    FROM DaROD.MSGPA50 p WHERE p.Id = vOriginal;
  RETURN d;
END //
DELIMITER ;
