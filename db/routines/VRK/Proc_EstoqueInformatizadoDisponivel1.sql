-- The computerised ticket forms in stock of an agent at an agency, of a company (an
-- empty code: every company) and subtype (empty: every subtype), first form first, with
-- the printer the terminal uses for the product.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_EstoqueInformatizadoDisponivel1(IN pSeccionamento VARCHAR(10),
    IN pFuncionario VARCHAR(10), IN pEmpresa VARCHAR(10), IN pSubTipo VARCHAR(30), IN pTerminal VARCHAR(20))
BEGIN
  SELECT PessoaEmpresa.Codigo AS Empresa_Codigo, ModeloImpresso.Codigo AS Modelo_Codigo,
         SerieImpresso.Codigo AS Serie_Codigo, ProdutoIndividual.Numero AS Bilhete_Numero,
         ProdutoImpresso.SubTipo, ProdutoImpressora.Impressora
    FROM VRK.ProdutoIndividual
    JOIN VRK.Produto ON Produto.Id = ProdutoIndividual.Produto_Id
    JOIN VRK.PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa
    JOIN VRK.ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id
    JOIN VRK.ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id
    JOIN VRK.SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id
    JOIN VRK.Seccionamento ON Seccionamento.Id = ProdutoIndividual.Seccionamento_Id
    JOIN VRK.PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = ProdutoIndividual.Pessoa_Id_Funcionario
    LEFT JOIN VRK.ProdutoImpressora ON ProdutoImpressora.Produto_Id = Produto.Id
         AND ProdutoImpressora.SeccionamentoPDV_Id = CAST(pTerminal AS SIGNED)
   WHERE ProdutoImpresso.Tipo = 'Passagem' AND ProdutoImpresso.Informatizado = 1
     AND ProdutoIndividual.Utilizado = 0 AND ProdutoIndividual.Cancelado = 0
     AND ProdutoIndividual.Destruido = 0 AND ProdutoIndividual.EmTransito = 0
     AND Seccionamento.Codigo = pSeccionamento AND PessoaFuncionario.Codigo = pFuncionario
     AND (pEmpresa = '' OR PessoaEmpresa.Codigo = pEmpresa)
     AND (pSubTipo = '' OR ProdutoImpresso.SubTipo = pSubTipo)
   ORDER BY PessoaEmpresa.Codigo, ModeloImpresso.Codigo, SerieImpresso.Codigo, ProdutoIndividual.Numero;
END //
DELIMITER ;
