-- Seat holds, fare classes, the bus-in-transit record, trip revenue and the look-up views'
-- extra columns. A seat hold is a row of the legacy semaphore table DaRod.MSGPA90 that
-- the marking procedure writes when the seat is free for the stretch; other subsystems
-- release a hold by deleting its row by Id. Loaded after the pricing files, whose ticket
-- complement and discount tables it extends.

-- ---- Seat holds --------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS DaROD.MSGPA90 (
  Id INT NOT NULL AUTO_INCREMENT,
  Agencia VARCHAR(10) NOT NULL,
  Agente VARCHAR(10) NULL,
  Linha VARCHAR(10) NOT NULL,
  DataSaida DATE NOT NULL,
  HoraSaida TIME NOT NULL,
  Sentido VARCHAR(5) NOT NULL,
  Origem VARCHAR(10) NULL,
  Destino VARCHAR(10) NULL,
  Embarque VARCHAR(10) NOT NULL,
  Desembarque VARCHAR(10) NOT NULL,
  TipoVeiculo_Id INT NULL,
  Poltrona INT NOT NULL,
  PodeSobreporReserva TINYINT(1) NOT NULL DEFAULT 0,
  Passagem_Id INT NULL,
  DataViagem DATE NULL,
  HoraViagem TIME NULL,
  DataHoraMarcacao DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_MSGPA90_Poltrona (Linha, DataSaida, HoraSaida, Sentido, Poltrona)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Fare classes ------------------------------------------------------------------------
-- TipoTrecho: 'Ambos' (any stop pair), 'Estadual' (both stops in one state), anything
-- else (stops in different states). A class with line rows serves those lines only; one
-- with itinerary rows serves those stop pairs only, in either direction.

-- The fare module's file creates the class with its description too: whichever loads
-- first, the columns below are there. A class without its dates is never in force.
CREATE TABLE IF NOT EXISTS VRK.ClasseTarifaria (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.ClasseTarifaria ADD COLUMN IF NOT EXISTS TipoTrecho VARCHAR(20) NOT NULL DEFAULT 'Ambos';
ALTER TABLE VRK.ClasseTarifaria ADD COLUMN IF NOT EXISTS PercentualLight DECIMAL(10,4) NOT NULL DEFAULT 0;
ALTER TABLE VRK.ClasseTarifaria ADD COLUMN IF NOT EXISTS PercentualStandard DECIMAL(10,4) NOT NULL DEFAULT 0;
ALTER TABLE VRK.ClasseTarifaria ADD COLUMN IF NOT EXISTS PercentualPremium DECIMAL(10,4) NOT NULL DEFAULT 0;
ALTER TABLE VRK.ClasseTarifaria ADD COLUMN IF NOT EXISTS Confirmado TINYINT(1) NOT NULL DEFAULT 1;
ALTER TABLE VRK.ClasseTarifaria ADD COLUMN IF NOT EXISTS DataVigenciaInicial DATE NULL;
ALTER TABLE VRK.ClasseTarifaria ADD COLUMN IF NOT EXISTS DataVigenciaFinal DATE NULL;
ALTER TABLE VRK.ClasseTarifaria ADD INDEX IF NOT EXISTS IX_ClasseTarifaria_Vigencia (DataVigenciaInicial, DataVigenciaFinal);

CREATE TABLE IF NOT EXISTS VRK.ClasseTarifariaLinha (
  Id INT NOT NULL AUTO_INCREMENT,
  ClasseTarifaria_Id INT NOT NULL,
  Linha_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ClasseTarifariaLinha_Classe (ClasseTarifaria_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ClasseTarifariaItinerario (
  Id INT NOT NULL AUTO_INCREMENT,
  ClasseTarifaria_Id INT NOT NULL,
  Seccionamento_Id_Inicial INT NOT NULL,
  Seccionamento_Id_Final INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ClasseTarifariaItinerario_Classe (ClasseTarifaria_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Bus in transit ----------------------------------------------------------------------
-- The recorded departure of a trip's bus from one of its stops; Importado: the record
-- came from the bus's telemetry rather than from an operator.

CREATE TABLE IF NOT EXISTS VRK.CarroTransito (
  Id INT NOT NULL AUTO_INCREMENT,
  ViagemItem_Id INT NOT NULL,
  DataSaida DATE NOT NULL,
  HoraSaida TIME NOT NULL,
  Importado TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_CarroTransito_Item (ViagemItem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Columns other files' tables gain ----------------------------------------------------

ALTER TABLE VRK.Viagem ADD COLUMN IF NOT EXISTS Intermediaria TINYINT(1) NOT NULL DEFAULT 0;

-- Amounts of a ticket that make up the trip's revenue.
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Seguro DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Pedagio DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Balsa DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS TaxaEmb DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS IntermediacaoValor DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS TaxaServicoValor DECIMAL(12,2) NULL;
