-- Company contracts and the agencies they serve.

CREATE TABLE IF NOT EXISTS VRK.Contrato (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id_Cliente INT NOT NULL,
  TipoContrato VARCHAR(40) NOT NULL,
  StatusContrato VARCHAR(20) NOT NULL,
  -- Contracts under which a customer buys: requisitioned tickets and discount customers,
  -- the agencies that may use one, its value, its surcharge and discount and how they apply.
  Numero INT NULL,
  ValidoAte DATE NULL,
  Complemento VARCHAR(255) NULL,
  CupomDesctoUnico TINYINT(1) NOT NULL DEFAULT 0,
  TotalContrato DECIMAL(12,2) NOT NULL DEFAULT 0,
  TipoAcrescimo VARCHAR(20) NULL,
  Acrescimo DECIMAL(10,4) NOT NULL DEFAULT 0,
  TipoDesconto VARCHAR(20) NULL,
  Desconto DECIMAL(10,4) NOT NULL DEFAULT 0,
  AssumeRegraDescto TINYINT(1) NOT NULL DEFAULT 0,
  -- The company whose vouchers serve the contract's requisitions.
  Pessoa_Id_Empresa INT NULL,
  PRIMARY KEY (Id),
  KEY IX_Contrato_Cliente (Pessoa_Id_Cliente)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ContratoSeccionamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Contrato_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ContratoSeccionamento_Contrato (Contrato_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
