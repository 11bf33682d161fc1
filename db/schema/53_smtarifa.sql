-- The fare module's tables: which price components form a state's ICMS base, travel
-- insurance certificates and the tickets they went to, the fare classes applied to a
-- ticket, and the tolls and insurance prices the stand-in routines answer from. Only the
-- columns the server uses.

ALTER TABLE VRK.Uf ADD COLUMN IF NOT EXISTS ICMSSaida DECIMAL(5,2) NULL;

-- The price components (flags) that form the ICMS base of a state's tickets.
CREATE TABLE IF NOT EXISTS VRK.UFBaseICMS (
  Id INT NOT NULL AUTO_INCREMENT,
  UF_Id INT NOT NULL,
  eTarifa TINYINT(1) NOT NULL DEFAULT 1,
  eTaxaEmbarque TINYINT(1) NOT NULL DEFAULT 0,
  eSeguro TINYINT(1) NOT NULL DEFAULT 0,
  ePedagio TINYINT(1) NOT NULL DEFAULT 0,
  eBalsa TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_UFBaseICMS_UF (UF_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A travel-insurance certificate bought by a company; free until a ticket takes it.
CREATE TABLE IF NOT EXISTS VRK.SeguroViagemCertificado (
  Id INT NOT NULL AUTO_INCREMENT,
  EmpresaCodigo VARCHAR(10) NOT NULL,
  Numero VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_SeguroViagemCertificado_Empresa (EmpresaCodigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.SeguroViagemPassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  SeguroViagemCertificado_Id INT NOT NULL,
  Passagem_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_SeguroViagemPassagem_Certificado (SeguroViagemCertificado_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Fare classes and the ones applied to a ticket (DaROD.MSGPA50.Id), each with its kind
-- and percentage.
CREATE TABLE IF NOT EXISTS VRK.ClasseTarifaria (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ClasseTarifariaPassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  Passagem_Id INT NOT NULL,
  ClasseTarifaria_Id INT NOT NULL,
  Tipo VARCHAR(20) NULL,
  Percentual DECIMAL(10,4) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_ClasseTarifariaPassagem_Passagem (Passagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Toll of a stretch of a line for a vehicle type in one direction ("Ida"/"Volta"), from a
-- date on; read only by the stand-in of Func_ConsPedagio.
CREATE TABLE IF NOT EXISTS VRK.PedagioTrecho (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  TipoVeiculo_Id INT NOT NULL,
  Embarque_Id INT NOT NULL,
  Desembarque_Id INT NOT NULL,
  Sentido VARCHAR(5) NOT NULL,
  DataInicial DATE NOT NULL,
  Valor DECIMAL(12,2) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_PedagioTrecho_Linha (Linha_Id, TipoVeiculo_Id, Sentido)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Travel-insurance price of a stretch (origin and destination agencies), for one issuing
-- agency or for any (NULL); read only by the stand-in of Func_ConsSeguroViagemPreco.
CREATE TABLE IF NOT EXISTS VRK.SeguroViagemPreco (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id_Emitente INT NULL,
  Origem_Id INT NOT NULL,
  Destino_Id INT NOT NULL,
  Preco DECIMAL(12,2) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_SeguroViagemPreco_Trecho (Origem_Id, Destino_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
