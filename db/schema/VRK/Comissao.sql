-- Commissions of partner agencies: the rules, the processing runs of a movement date with
-- the agencies each run covered, the commission of each ticket and its payments.

CREATE TABLE IF NOT EXISTS VRK.Comissao (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(50) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ComissaoProcessamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Usuario_Id INT NULL,
  DataMovimento DATETIME NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ComissaoProcessamento_Data (DataMovimento)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ComissaoProcessamentoSeccionamento (
  Id INT NOT NULL AUTO_INCREMENT,
  ComissaoProcessamento_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_ComissaoProcessamentoSeccionamento_Processamento (ComissaoProcessamento_Id),
  KEY IX_ComissaoProcessamentoSeccionamento_Seccionamento (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Consolidado: 0 while the movement is still to be paid, 1 once its payments add up to it.
CREATE TABLE IF NOT EXISTS VRK.ComissaoMovimento (
  Id INT NOT NULL AUTO_INCREMENT,
  Usuario_Id INT NULL,
  Empresa_Id INT NULL,
  Seccionamento_Id INT NULL,
  Passagem_Id INT NULL,
  Comissao_Id INT NULL,
  Tipo VARCHAR(20) NULL,
  DeduzirICMS TINYINT(1) NOT NULL DEFAULT 0,
  TipoCalculo VARCHAR(20) NULL,
  ValorBaseCalculo DECIMAL(18,4) NULL,
  TipoRegra VARCHAR(20) NULL,
  ValorRegra DECIMAL(18,4) NULL,
  ValorComissao DECIMAL(18,4) NOT NULL DEFAULT 0,
  Consolidado TINYINT(1) NOT NULL DEFAULT 0,
  DataMovimento DATE NULL,
  DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_ComissaoMovimento_Data (DataMovimento),
  KEY IX_ComissaoMovimento_Seccionamento (Seccionamento_Id),
  KEY IX_ComissaoMovimento_Passagem (Passagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ComissaoMovimentoPagamento (
  Id INT NOT NULL AUTO_INCREMENT,
  ComissaoMovimento_Id INT NOT NULL,
  FechamentoParceiroItem_Id INT NULL,
  Usuario_Id INT NULL,
  Valor DECIMAL(18,4) NOT NULL DEFAULT 0,
  DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_ComissaoMovimentoPagamento_Movimento (ComissaoMovimento_Id),
  KEY IX_ComissaoMovimentoPagamento_Item (FechamentoParceiroItem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
