-- Fiscal printers and their items.

-- Fiscal printers (ECF) of an agency, the fiscal counters of a ticket printed on one, and
-- the address its receipt heads with.
CREATE TABLE IF NOT EXISTS VRK.ECF (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ECF_Seccionamento (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ECFItem (
  Id INT NOT NULL AUTO_INCREMENT,
  ECF_Id INT NOT NULL,
  Serial VARCHAR(20) NULL,
  PDV INT NULL,
  Pessoa_Id_Empresa INT NULL,
  Sequencia INT NULL,
  SerieBilhete VARCHAR(5) NULL,
  PortaSerial VARCHAR(20) NULL,
  NumeroBilhete INT NULL,
  PRIMARY KEY (Id),
  KEY IX_ECFItem_ECF (ECF_Id),
  KEY IX_ECFItem_Serial (Serial, PDV)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
