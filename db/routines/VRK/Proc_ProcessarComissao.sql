-- Commissions of a period. Stands in for the company procedure: every normal ticket sold
-- (sale date in the period) at a partner agency, or only at pSeccionamento_Id when given,
-- earns the lowest-id rule at a fixed 10 % of the fare, ICMS deducted from the base;
-- the answer table keeps the agency argument in Seccionamento_Argumento.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ProcessarComissao(
  IN pSeccionamento_Id INT, IN pDataInicial DATE, IN pDataFinal DATE)
BEGIN
  DROP TEMPORARY TABLE IF EXISTS Proc_ProcessarComissao;
  CREATE TEMPORARY TABLE Proc_ProcessarComissao (
    Empresa_Id INT NULL,
    Seccionamento_Id INT NULL,
    Passagem_Id INT NULL,
    Comissao_Id INT NULL,
    TipoOperacao VARCHAR(20) NULL,
    DataOperacao DATETIME NULL,
    DeduzirIcms TINYINT NOT NULL DEFAULT 0,
    TipoCalculo VARCHAR(20) NULL,
    ValorTarifa DECIMAL(12,2) NOT NULL DEFAULT 0,
    ValorAdicionais DECIMAL(12,2) NOT NULL DEFAULT 0,
    ValorTaxas DECIMAL(12,2) NOT NULL DEFAULT 0,
    ValorIcms DECIMAL(12,2) NOT NULL DEFAULT 0,
    ValorBaseCalculo DECIMAL(12,2) NOT NULL DEFAULT 0,
    TipoRegra VARCHAR(20) NULL,
    ValorRegra DECIMAL(12,2) NOT NULL DEFAULT 0,
    ValorComissao DECIMAL(12,2) NOT NULL DEFAULT 0,
    Seccionamento_Argumento INT NULL
  );
  INSERT INTO Proc_ProcessarComissao
  SELECT E.Pessoa_Id, S.Id, P.Id, (SELECT MIN(C.Id) FROM VRK.Comissao C), 'Venda',
         TIMESTAMP(P.Venda, IFNULL(P.Hora, '00:00:00')), 1, 'Tarifa',
         IFNULL(P.Tarifa, 0), IFNULL(P.Pedagio, 0) + IFNULL(P.Seguro, 0), IFNULL(P.TaxaEmb, 0),
         IFNULL(PC.ICMSValor, 0), IFNULL(P.Tarifa, 0) - IFNULL(PC.ICMSValor, 0), 'Percentual', 10,
         ROUND((IFNULL(P.Tarifa, 0) - IFNULL(PC.ICMSValor, 0)) * 0.10, 2), pSeccionamento_Id
  FROM DaROD.MSGPA50 P
  LEFT JOIN DaROD.MSGPA50Complemento PC ON PC.MSGPA50_Id = P.Id
  JOIN VRK.Seccionamento S ON S.Codigo = P.CodAgExt AND S.GlobusCodigoParceiro IS NOT NULL
  JOIN VRK.PessoaEmpresa E ON E.Codigo = P.Codigo
  WHERE P.SitBilh = 'N' AND P.Venda BETWEEN pDataInicial AND pDataFinal
    AND (pSeccionamento_Id IS NULL OR S.Id = pSeccionamento_Id);
END //
DELIMITER ;
