-- Tickets of the on-board system.

CREATE TABLE IF NOT EXISTS Embarcado.Passagem (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Venda_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_Passagem_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
