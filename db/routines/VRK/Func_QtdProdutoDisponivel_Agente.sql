-- Stands in for the company's count of the forms of an interval that one agent may pass
-- on inside an agency: the product's forms in the interval lying at the agency in the
-- origin agent's hands (a NULL origin meaning the agency's own stock), neither in transit,
-- lost nor destroyed. The consumable flag and the destination agent are taken and not
-- read.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_QtdProdutoDisponivel_Agente(pProduto_Id INT, pConsumivel INT,
    pNumeroInicial INT, pNumeroFinal INT, pSeccionamento_Id INT, pAgenteOrigem_Id INT, pAgenteDestino_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE v INT DEFAULT 0;
  SELECT COUNT(*) INTO v FROM VRK.ProdutoIndividual
   WHERE Produto_Id = pProduto_Id AND Numero BETWEEN pNumeroInicial AND pNumeroFinal
     AND Seccionamento_Id = pSeccionamento_Id
     AND Pessoa_Id_Funcionario <=> pAgenteOrigem_Id
     AND NOT EmTransito AND NOT Extraviado AND NOT Destruido;
  RETURN v;
END //
DELIMITER ;
