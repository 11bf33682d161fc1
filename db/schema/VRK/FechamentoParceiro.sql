-- Partner-agency closings (one per agency, period and company) and their days.

-- FechamentoParceiro_Id: the later closing that absorbed this one's negative balance
-- (NULL or 0 while free). A remittance number belongs to one closing only.
CREATE TABLE IF NOT EXISTS VRK.FechamentoParceiro (
  Id INT NOT NULL AUTO_INCREMENT,
  Empresa_Id INT NULL,
  Seccionamento_Id INT NOT NULL,
  TipoDocumento VARCHAR(20) NULL,
  CodigoReceita VARCHAR(20) NULL,
  DataFechamentoInicial DATE NOT NULL,
  DataFechamentoFinal DATE NOT NULL,
  DataEmissao DATETIME NULL,
  DataVencimento DATETIME NULL,
  ValorSaldoAnterior DECIMAL(18,4) NOT NULL DEFAULT 0,
  ValorEmDinheiro DECIMAL(18,4) NOT NULL DEFAULT 0,
  ValorEmComissao DECIMAL(18,4) NOT NULL DEFAULT 0,
  ValorDoBoleto DECIMAL(18,4) NOT NULL DEFAULT 0,
  ValorOcorrencia DECIMAL(18,4) NULL DEFAULT 0,
  NumeroDaRemessaBoleto INT NULL,
  CodigoDeBarrasBoleto VARCHAR(60) NULL,
  FechamentoParceiro_Id INT NULL,
  DataHoraRegistro DATETIME(3) NULL DEFAULT CURRENT_TIMESTAMP(3),
  PRIMARY KEY (Id),
  UNIQUE KEY UK_FechamentoParceiro_Remessa (NumeroDaRemessaBoleto),
  KEY IX_FechamentoParceiro_Periodo (Seccionamento_Id, DataFechamentoInicial, DataFechamentoFinal),
  KEY IX_FechamentoParceiro_Absorvido (FechamentoParceiro_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.FechamentoParceiroItem (
  Id INT NOT NULL AUTO_INCREMENT,
  FechamentoParceiro_Id INT NOT NULL,
  DataFechamento DATE NOT NULL,
  ValorEmDinheiro DECIMAL(18,4) NOT NULL DEFAULT 0,
  ValorEmComissao DECIMAL(18,4) NOT NULL DEFAULT 0,
  ValorSaldo DECIMAL(18,4) NOT NULL DEFAULT 0,
  ValorOcorrencia DECIMAL(18,4) NULL DEFAULT 0,
  ValorSaldoAnterior DECIMAL(18,4) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_FechamentoParceiroItem_Fechamento (FechamentoParceiro_Id, DataFechamento)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
