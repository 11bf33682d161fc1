-- Vehicles, vehicle types and seat maps.

-- Vehicle type; CategoriaSAT is the category code the tickets carry.
CREATE TABLE IF NOT EXISTS VRK.TipoVeiculo (
  Id INT NOT NULL AUTO_INCREMENT,
  CategoriaSAT VARCHAR(2) NOT NULL,
  Descricao_Empresa VARCHAR(60) NULL,
  Descricao_Reduzida VARCHAR(20) NULL,
  TipoServicoBPe_Id INT NULL,
  Convencional TINYINT(1) NOT NULL DEFAULT 0,
  -- The service type code the PAF-BPe registers print for tickets of this category.
  CategoriaPAF VARCHAR(2) NULL,
  PRIMARY KEY (Id),
  KEY IX_TipoVeiculo_CategoriaSAT (CategoriaSAT)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A vehicle type as a regulator knows it.
CREATE TABLE IF NOT EXISTS VRK.VeiculoPoderConcedente (
  Id INT NOT NULL AUTO_INCREMENT,
  TipoVeiculo_Id INT NOT NULL,
  PoderConcedente_Id INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Veiculo (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NOT NULL,
  Placa VARCHAR(10) NULL,
  AnoChassi VARCHAR(4) NULL,
  MapaPoltrona_Id INT NULL,
  ArCondicionado TINYINT(1) NOT NULL DEFAULT 0,
  Frigobar TINYINT(1) NOT NULL DEFAULT 0,
  Sanitario TINYINT(1) NOT NULL DEFAULT 0,
  Som TINYINT(1) NOT NULL DEFAULT 0,
  Video TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.MapaPoltrona (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NOT NULL,
  TipoVeiculoMisto TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.MapaPoltronaItem (
  Id INT NOT NULL AUTO_INCREMENT,
  MapaPoltrona_Id INT NOT NULL,
  Numero INT NOT NULL,
  Linha INT NOT NULL,
  Coluna INT NOT NULL,
  Andar INT NOT NULL DEFAULT 1,
  PRIMARY KEY (Id),
  KEY IX_MapaPoltronaItem_Mapa (MapaPoltrona_Id, Numero)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Vehicle-type blocks of a layout: the type that starts at a seat number.
CREATE TABLE IF NOT EXISTS VRK.MapaPoltronaTipoVeiculo (
  Id INT NOT NULL AUTO_INCREMENT,
  MapaPoltrona_Id INT NOT NULL,
  TipoVeiculo_Id INT NOT NULL,
  PoltronaInicial INT NOT NULL DEFAULT 1,
  PRIMARY KEY (Id),
  KEY IX_MapaPoltronaTipoVeiculo_Mapa (MapaPoltrona_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
