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
  -- The issuing company's person (its PessoaEmpresa.Codigo is the company code).
  Pessoa_Id INT NULL,
  Serial VARCHAR(20) NULL,
  Porta VARCHAR(5) NULL,
  -- Point of sale within the agency, and the printer's sequence there (the ticket model
  -- is "ECF" + agency code + sequence).
  PDV INT NULL,
  Sequencial INT NULL,
  Serie VARCHAR(5) NULL,
  NumeroBilhete INT NULL,
  TipoECF VARCHAR(20) NULL,
  ModeloECF VARCHAR(40) NULL,
  MarcaECF VARCHAR(40) NULL,
  NumeroOrdemUsuarioECF INT NULL,
  MFAdicional VARCHAR(1) NULL,
  NSerieCrip VARCHAR(100) NULL,
  GTCrip VARCHAR(100) NULL,
  ICMS DECIMAL(10,2) NULL,
  PRIMARY KEY (Id),
  KEY IX_ECFItem_ECF (ECF_Id),
  KEY IX_ECFItem_Serial (Serial, PDV)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
