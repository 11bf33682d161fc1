-- Stands in for the company's count of the forms of an interval that may leave an agency
-- with a conductor: the product's forms in the interval lying at the agency in its
-- own stock (no holder), neither in transit, lost nor destroyed. Used and cancelled forms
-- (stubs) count: the shipment's own check judges them. The consumable flag is taken and
-- not read.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_QtdProdutoDisponivel_Cobrador(pProduto_Id INT, pConsumivel INT,
    pNumeroInicial INT, pNumeroFinal INT, pSeccionamento_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE v INT DEFAULT 0;
  SELECT COUNT(*) INTO v FROM VRK.ProdutoIndividual
   WHERE Produto_Id = pProduto_Id AND Numero BETWEEN pNumeroInicial AND pNumeroFinal
     AND Seccionamento_Id = pSeccionamento_Id AND Pessoa_Id_Funcionario IS NULL
     AND NOT EmTransito AND NOT Extraviado AND NOT Destruido;
  RETURN v;
END //
DELIMITER ;
