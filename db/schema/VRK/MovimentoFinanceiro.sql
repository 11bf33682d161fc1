-- Cash movements and their items.

-- An agent's cash movement and its items.
CREATE TABLE IF NOT EXISTS VRK.MovimentoFinanceiro (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Usuario_Id INT NOT NULL,
  Observacao VARCHAR(255) NULL,
  DataHoraAbertura DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  DataHoraFechamento DATETIME NULL,
  PRIMARY KEY (Id),
  KEY IX_MovimentoFinanceiro_Agente (Seccionamento_Id, Usuario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.MovimentoFinanceiroItem (
  Id INT NOT NULL AUTO_INCREMENT,
  MovimentoFinanceiro_Id INT NOT NULL,
  DocumentoFinanceiro_Id INT NULL,
  DocumentoFinanceiro_Documento_Id INT NULL,
  ValorEntrada DECIMAL(12,4) NULL,
  ValorSaida DECIMAL(12,4) NULL,
  PRIMARY KEY (Id),
  KEY IX_MovimentoFinanceiroItem_Movimento (MovimentoFinanceiro_Id),
  KEY IX_MovimentoFinanceiroItem_Documento (DocumentoFinanceiro_Id, DocumentoFinanceiro_Documento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The kinds of document a cash movement item points to (rows 1 to 10, fixed).
CREATE TABLE IF NOT EXISTS VRK.DocumentoFinanceiro (
  Id INT NOT NULL,
  Descricao VARCHAR(60) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
