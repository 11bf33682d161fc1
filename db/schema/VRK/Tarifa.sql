-- Fares of a stretch, additional fares, fare classes, tolls, boarding fees, the ICMS base
-- and fare rules by date.

CREATE TABLE IF NOT EXISTS VRK.TaxaEmbarque (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Valor DECIMAL(10,2) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_TaxaEmbarque_Secc (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Date rules: a kind (6: elderly sale rule, 2: sale by travel date), where it blocks
-- (1 "Norte", 2 "Sul", 3 everywhere) and its validity periods.
CREATE TABLE IF NOT EXISTS VRK.RegrasPorData (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(100) NULL,
  Tipo INT NOT NULL,
  TipoBloqueio INT NOT NULL DEFAULT 3,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.RegrasPorDataVigencia (
  Id INT NOT NULL AUTO_INCREMENT,
  RegrasPorData_Id INT NOT NULL,
  Vigencia_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_RegrasPorDataVigencia_Regra (RegrasPorData_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Fare of a stretch (boarding to alighting agency) of a line for a vehicle type, from a
-- date on; the newest row in force counts. Read only by the fare routine, which answers
-- the row's Mensagem ("OK", or the text that refuses the stretch).
CREATE TABLE IF NOT EXISTS VRK.TarifaTrecho (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  Embarque_Id INT NOT NULL,
  Desembarque_Id INT NOT NULL,
  TipoVeiculo_Id INT NOT NULL,
  DataInicial DATE NOT NULL,
  Mensagem VARCHAR(200) NOT NULL DEFAULT 'OK',
  TarifaCalc DECIMAL(12,2) NOT NULL DEFAULT 0,
  Tarifa DECIMAL(12,2) NOT NULL DEFAULT 0,
  TarifaReferencial DECIMAL(12,2) NOT NULL DEFAULT 0,
  Seguro DECIMAL(12,2) NOT NULL DEFAULT 0,
  TaxaEmbarque DECIMAL(12,2) NOT NULL DEFAULT 0,
  Adicional DECIMAL(12,2) NOT NULL DEFAULT 0,
  Pedagio DECIMAL(12,2) NOT NULL DEFAULT 0,
  Balsa DECIMAL(12,2) NOT NULL DEFAULT 0,
  DescontoRecurso DECIMAL(12,2) NOT NULL DEFAULT 0,
  KmTotal DECIMAL(10,2) NOT NULL DEFAULT 0,
  KmRecurso DECIMAL(10,2) NOT NULL DEFAULT 0,
  TarifaAntesDoRecurso DECIMAL(12,2) NOT NULL DEFAULT 0,
  TipoRecurso VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_TarifaTrecho_Linha (Linha_Id, Embarque_Id, Desembarque_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Additional fares of a stretch of a line for a vehicle type, from a date on.
CREATE TABLE IF NOT EXISTS VRK.TarifaAdicional (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  Embarque_Id INT NOT NULL,
  Desembarque_Id INT NOT NULL,
  TipoVeiculo_Id INT NOT NULL,
  DataInicial DATE NOT NULL,
  Descricao VARCHAR(60) NOT NULL,
  Valor DECIMAL(12,2) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_TarifaAdicional_Linha (Linha_Id, Embarque_Id, Desembarque_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- TipoTrecho: 'Ambos' (any stop pair), 'Estadual' (both stops in one state), anything
-- else (stops in different states). A class with line rows serves those lines only; one
-- with itinerary rows serves those stop pairs only, in either direction.
-- A class without its dates is never in force.
CREATE TABLE IF NOT EXISTS VRK.ClasseTarifaria (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NOT NULL,
  TipoTrecho VARCHAR(20) NOT NULL DEFAULT 'Ambos',
  PercentualLight DECIMAL(10,4) NOT NULL DEFAULT 0,
  PercentualStandard DECIMAL(10,4) NOT NULL DEFAULT 0,
  PercentualPremium DECIMAL(10,4) NOT NULL DEFAULT 0,
  Confirmado TINYINT(1) NOT NULL DEFAULT 1,
  DataVigenciaInicial DATE NULL,
  DataVigenciaFinal DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_ClasseTarifaria_Vigencia (DataVigenciaInicial, DataVigenciaFinal)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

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

CREATE TABLE IF NOT EXISTS VRK.ClasseTarifariaPassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  Passagem_Id INT NOT NULL,
  ClasseTarifaria_Id INT NOT NULL,
  Tipo VARCHAR(20) NULL,
  Percentual DECIMAL(10,4) NOT NULL DEFAULT 0,
  ValorAcrescimo DECIMAL(12,4) NOT NULL DEFAULT 0,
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

-- Kinds of fare addition (3 ferry, 4, 5 and 7 tolls), named in the ALP itineraries' additions.
CREATE TABLE IF NOT EXISTS VRK.TipoAdicionalTarifa (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
