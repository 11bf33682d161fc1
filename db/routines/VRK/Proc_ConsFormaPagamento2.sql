-- The payment forms of Proc_ConsFormaPagamento for a sale of a given value, left in the
-- temporary table Proc_ConsFormaPagamento2 (Forma, Valor): the same rows, less the forms
-- whose discount would be larger than the sale itself.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsFormaPagamento2(
  IN pDataVenda DATE, IN pSeccionamento_Id INT, IN pSistema VARCHAR(30), IN pOperacao VARCHAR(30),
  IN pValor DECIMAL(15,2))
BEGIN
  CALL VRK.Proc_ConsFormaPagamento(pDataVenda, pSeccionamento_Id, pSistema, pOperacao);
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsFormaPagamento2;
  CREATE TEMPORARY TABLE Proc_ConsFormaPagamento2 (
    Forma VARCHAR(30) NOT NULL,
    Valor DECIMAL(15,2) NOT NULL DEFAULT 0
  );
  INSERT INTO Proc_ConsFormaPagamento2 (Forma, Valor)
  SELECT Forma, Valor FROM Proc_ConsFormaPagamento WHERE Valor <= IFNULL(pValor, 0);
END //
DELIMITER ;
