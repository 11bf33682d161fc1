-- Cash movements and their items.

-- An agent's cash movement and its items.
CREATE TABLE IF NOT EXISTS VRK.MovimentoFinanceiro (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Usuario_Id INT NOT NULL,
  DataHoraAbertura DATETIME NULL,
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
  KEY IX_MovimentoFinanceiroItem_Movimento (MovimentoFinanceiro_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
