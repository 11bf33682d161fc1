-- The discount recorded on a sold ticket: header, one item per kind, cash discount.

CREATE TABLE IF NOT EXISTS DaROD.Desconto (
  Id INT NOT NULL AUTO_INCREMENT,
  Agencia VARCHAR(10) NULL,
  UsuarioSAT VARCHAR(10) NULL,
  Nome VARCHAR(60) NULL,
  Telefone VARCHAR(20) NULL,
  CPF VARCHAR(14) NULL,
  DataGravacao DATE NULL,
  HoraGravacao TIME NULL,
  ReciboManual TINYINT NOT NULL DEFAULT 0,
  -- Discount rows.
  DataImpressao DATE NULL,
  HoraImpressao TIME NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- DataCaixa is set once the item went into a cash closing: its amount is final then.
CREATE TABLE IF NOT EXISTS DaROD.DescontoItem (
  Id INT NOT NULL AUTO_INCREMENT,
  Desconto_Id INT NOT NULL,
  Empresa VARCHAR(5) NOT NULL,
  Modelo VARCHAR(10) NOT NULL,
  Serie VARCHAR(5) NOT NULL,
  Bilhete VARCHAR(10) NOT NULL,
  Tipo VARCHAR(20) NOT NULL,
  ValorDesconto DECIMAL(12,2) NOT NULL DEFAULT 0,
  DataCaixa DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_DescontoItem_Bilhete (Empresa, Modelo, Serie, Bilhete, Tipo),
  KEY IX_DescontoItem_Desconto (Desconto_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS DaROD.DescontoLiquido (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  ValorDesconto DECIMAL(12,2) NOT NULL DEFAULT 0.00,
  PRIMARY KEY (Id),
  KEY IX_DescontoLiquido_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
