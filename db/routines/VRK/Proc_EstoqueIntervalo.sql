-- Stands in for the company's stock-interval procedure: fills the TEMPORARY table
-- Proc_EstoqueIntervalo of the calling connection with the runs of consecutive numbers of
-- the forms matching the filters (NULL = no filter; the flags 1 = with the state, 0 =
-- without), one row per product, agency and run: Produto_Id, Produto_Codigo,
-- Produto_Descricao, Empresa_Codigo, Modelo_Codigo, Serie_Codigo, NumeroInicial,
-- NumeroFinal, Agencia_Id, Agencia_Codigo, Agencia_Nome, DataValidade_AIDF (the latest
-- validity of the run's stock entries), in agency, product and number order.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_EstoqueIntervalo(pSeccionamento_Codigo VARCHAR(10),
    pFuncionario_Codigo VARCHAR(20), pProduto_Codigo VARCHAR(10), pEmpresa_Codigo VARCHAR(10),
    pModelo_Codigo VARCHAR(10), pSerie_Codigo VARCHAR(10), pUtilizado INT, pCancelado INT, pDestruido INT,
    pEmTransito INT, pExtraviado INT)
MODIFIES SQL DATA
BEGIN
  DROP TEMPORARY TABLE IF EXISTS Proc_EstoqueIntervalo;
  CREATE TEMPORARY TABLE Proc_EstoqueIntervalo (
    Ordem INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    Produto_Id INT, Produto_Codigo VARCHAR(6), Produto_Descricao VARCHAR(50), Empresa_Codigo VARCHAR(5),
    Modelo_Codigo VARCHAR(10), Serie_Codigo VARCHAR(5), NumeroInicial INT, NumeroFinal INT, Agencia_Id INT,
    Agencia_Codigo VARCHAR(10), Agencia_Nome VARCHAR(65), DataValidade_AIDF DATETIME);
  INSERT INTO Proc_EstoqueIntervalo (Produto_Id, Produto_Codigo, Produto_Descricao, Empresa_Codigo, Modelo_Codigo,
      Serie_Codigo, NumeroInicial, NumeroFinal, Agencia_Id, Agencia_Codigo, Agencia_Nome, DataValidade_AIDF)
  SELECT f.Produto_Id, MAX(f.Produto_Codigo), MAX(f.Produto_Descricao), MAX(f.Empresa_Codigo), MAX(f.Modelo_Codigo),
         MAX(f.Serie_Codigo), MIN(f.Numero), MAX(f.Numero), f.Agencia_Id, MAX(f.Agencia_Codigo), MAX(f.Agencia_Nome),
         MAX(VRK.Func_DataValidadeAIDF(f.EntradaEstoque_Id))
    FROM (SELECT pi.Produto_Id, p.Codigo AS Produto_Codigo, p.Descricao AS Produto_Descricao,
                 pe.Codigo AS Empresa_Codigo, mi.Codigo AS Modelo_Codigo, si.Codigo AS Serie_Codigo, pi.Numero,
                 pi.EntradaEstoque_Id, s.Id AS Agencia_Id, s.Codigo AS Agencia_Codigo, s.Nome AS Agencia_Nome,
                 pi.Numero - ROW_NUMBER() OVER (PARTITION BY pi.Produto_Id, pi.Seccionamento_Id ORDER BY pi.Numero) AS Grupo
            FROM VRK.ProdutoIndividual pi
            JOIN VRK.Produto p ON p.Id = pi.Produto_Id
            JOIN VRK.Seccionamento s ON s.Id = pi.Seccionamento_Id
            LEFT JOIN VRK.PessoaEmpresa pe ON pe.Pessoa_Id = p.Pessoa_Id_Empresa
            LEFT JOIN VRK.ProdutoImpresso pim ON pim.Produto_Id = p.Id
            LEFT JOIN VRK.ModeloImpresso mi ON mi.Id = pim.ModeloImpresso_Id
            LEFT JOIN VRK.SerieImpresso si ON si.Id = pim.SerieImpresso_Id
            LEFT JOIN VRK.PessoaFuncionario pf ON pf.Pessoa_Id = pi.Pessoa_Id_Funcionario
           WHERE (pSeccionamento_Codigo IS NULL OR s.Codigo = pSeccionamento_Codigo)
             AND (pFuncionario_Codigo IS NULL OR pf.Codigo = pFuncionario_Codigo)
             AND (pProduto_Codigo IS NULL OR p.Codigo = pProduto_Codigo)
             AND (pEmpresa_Codigo IS NULL OR pe.Codigo = pEmpresa_Codigo)
             AND (pModelo_Codigo IS NULL OR mi.Codigo = pModelo_Codigo)
             AND (pSerie_Codigo IS NULL OR si.Codigo = pSerie_Codigo)
             AND (pUtilizado IS NULL OR IF(pi.Utilizado, 1, 0) = pUtilizado)
             AND (pCancelado IS NULL OR IF(pi.Cancelado, 1, 0) = pCancelado)
             AND (pDestruido IS NULL OR IF(pi.Destruido, 1, 0) = pDestruido)
             AND (pEmTransito IS NULL OR IF(pi.EmTransito, 1, 0) = pEmTransito)
             AND (pExtraviado IS NULL OR IF(pi.Extraviado, 1, 0) = pExtraviado)) f
   GROUP BY f.Agencia_Id, f.Produto_Id, f.Grupo
   ORDER BY MAX(f.Agencia_Nome), f.Agencia_Id, MAX(f.Produto_Codigo), f.Produto_Id, MIN(f.Numero);
END //
DELIMITER ;
