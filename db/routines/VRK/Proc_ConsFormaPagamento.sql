-- Discount percentages of the payment forms for a sale date and agency, left in the
-- temporary table Proc_ConsFormaPagamento (Forma, Valor): the agency's own row of a form
-- wins over the one for every agency.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsFormaPagamento(
  IN pDataVenda DATE, IN pSeccionamento_Id INT, IN pSistema VARCHAR(30), IN pOperacao VARCHAR(30))
BEGIN
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsFormaPagamento;
  CREATE TEMPORARY TABLE Proc_ConsFormaPagamento (
    Forma VARCHAR(30) NOT NULL,
    Valor DECIMAL(15,2) NOT NULL DEFAULT 0
  );
  INSERT INTO Proc_ConsFormaPagamento (Forma, Valor)
  SELECT f.Forma, f.Valor
    FROM VRK.FormaPagamentoDesconto f
   WHERE f.Id = (SELECT f2.Id FROM VRK.FormaPagamentoDesconto f2
                  WHERE f2.Forma = f.Forma AND f2.DataInicial <= pDataVenda
                    AND (f2.DataFinal IS NULL OR f2.DataFinal >= pDataVenda)
                    AND (f2.Seccionamento_Id IS NULL OR f2.Seccionamento_Id = pSeccionamento_Id)
                  ORDER BY f2.Seccionamento_Id IS NULL, f2.Id DESC LIMIT 1);
END //
DELIMITER ;
