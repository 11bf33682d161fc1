-- Tickets of the on-board system.

CREATE TABLE IF NOT EXISTS Embarcado.Passagem (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Venda_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_Passagem_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A bus's import of its conductor's sales for one trip, and the conductor sales in it.
CREATE TABLE IF NOT EXISTS Embarcado.Importacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Viagem_Id INT NULL,
  DataHoraImportacao DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_Importacao_Viagem (Viagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS Embarcado.Venda (
  Id INT NOT NULL AUTO_INCREMENT,
  Importacao_Id INT NOT NULL,
  DataVenda DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_Venda_Importacao (Importacao_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
