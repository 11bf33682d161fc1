-- Stands in for the company's inventory movement of a numbered product's interval at an
-- agency ("Saída" when forms leave it, "Entrada" when they come back): one row per call
-- in VRK.ProdutoInventario, inside the caller's transaction.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ProdutoInventario(IN Tipo VARCHAR(10), IN Seccionamento_Id INT,
    IN Produto_Id INT, IN Numero_Inicial INT, IN Numero_Final INT)
MODIFIES SQL DATA
BEGIN
  INSERT INTO VRK.ProdutoInventario (Tipo, Seccionamento_Id, Produto_Id, NumeroInicial, NumeroFinal)
  VALUES (Tipo, Seccionamento_Id, Produto_Id, Numero_Inicial, Numero_Final);
END //
DELIMITER ;
