-- Lines, their itineraries, routes, stop times, prefixes, regulators and resources.

-- A line: its operating company (a person with a company row), the company that ran it
-- before, and its first and last agencies.
CREATE TABLE IF NOT EXISTS VRK.Linha (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NOT NULL,
  Pessoa_Id INT NULL,
  EmpresaAnterior_Id INT NULL,
  SeccionamentoOrigem_Id INT NULL,
  SeccionamentoDestino_Id INT NULL,
  Situacao VARCHAR(20) NOT NULL DEFAULT 'Normal',
  Tipo VARCHAR(20) NOT NULL DEFAULT 'Rodoviário',
  PoderConcedente_Id INT NULL,
  -- The way the line runs ("Norte" or "Sul"): a ticket's direction is told against it.
  Sentido VARCHAR(10) NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_Linha_Codigo (Codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The routes a line runs and the agencies of each route.
CREATE TABLE IF NOT EXISTS VRK.ItinerarioLinhaRota (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  Rota_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ItinerarioLinhaRota_Linha (Linha_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ComplementoRota (
  Id INT NOT NULL AUTO_INCREMENT,
  Rota_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ComplementoRota_Rota (Rota_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Distance of each agency of a route from the start, per direction ('1' outward, '2'
-- return).
CREATE TABLE IF NOT EXISTS VRK.LinhaKmTempo (
  Id INT NOT NULL AUTO_INCREMENT,
  ItinerarioLinhaRota_Id INT NOT NULL,
  ComplementoRota_Id INT NOT NULL,
  -- Written "Ida"/"Volta" by the reference look-ups and "1"/"2" by the monitor's: the
  -- column holds both.
  Sentido VARCHAR(5) NOT NULL,
  KmPercurso DECIMAL(10,2) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_LinhaKmTempo_Itinerario (ItinerarioLinhaRota_Id, Sentido)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The regulator a line answers to; UF_Id is set for a state regulator.
CREATE TABLE IF NOT EXISTS VRK.PoderConcedente (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NOT NULL,
  UF_Id INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The legal person (CNPJ) that stands for a granting authority.
CREATE TABLE IF NOT EXISTS VRK.PoderConcedenteEmpresa (
  Id INT NOT NULL AUTO_INCREMENT,
  PoderConcedente_Id INT NOT NULL,
  PessoaJuridica_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PoderConcedenteEmpresa_Poder (PoderConcedente_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The prefix (registration number) of a line for a vehicle type.
CREATE TABLE IF NOT EXISTS VRK.PrefixoLinha (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  VeiculoPoderConcedente_Id INT NOT NULL,
  Prefixo VARCHAR(15) NULL,
  PrefixoANTT VARCHAR(15) NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (Id),
  KEY IX_PrefixoLinha_Linha (Linha_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.LinhaVia (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_LinhaVia_Linha (Linha_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Route segments under which a line's stretches are sold.
CREATE TABLE IF NOT EXISTS VRK.LinhaRecurso (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  Seccionamento_Id_Origem INT NOT NULL,
  Seccionamento_Id_Destino INT NOT NULL,
  -- A line's route segment, both ways, with the fare type its discount is applied on.
  Seccionamento_Id_Embarque INT NULL,
  Seccionamento_Id_Desembarque INT NULL,
  Ativo TINYINT NOT NULL DEFAULT 1,
  TipoTarifa VARCHAR(20) NULL,
  PRIMARY KEY (Id),
  KEY IX_LinhaRecurso_Linha (Linha_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The first and last stops of a line, whatever the direction its schedules run.
CREATE TABLE IF NOT EXISTS VRK.ItinerarioLinha (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  SeccionamentoInicial_Id INT NULL,
  SeccionamentoFinal_Id INT NULL,
  -- The section's place along the line: the product list is ordered by it.
  Position INT NULL,
  PRIMARY KEY (Id),
  KEY IX_ItinerarioLinha_Linha (Linha_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.EstaduaisLinha (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  Linha_Id_Estadual INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_EstaduaisLinha_Linha (Linha_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Lines whose sales this system must not take.
CREATE TABLE IF NOT EXISTS VRK.LinhaBloqueadaVRK (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_LinhaBloqueadaVRK_Codigo (Codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The regulator's prefix of a line from a date on, for one vehicle category or (NULL) all.
CREATE TABLE IF NOT EXISTS VRK.LinhaPrefixoANTT (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  CategoriaSAT VARCHAR(3) NULL,
  VigenciaInicial DATETIME NOT NULL,
  Prefixo VARCHAR(15) NOT NULL,
  PRIMARY KEY (Id),
  KEY ix_LinhaPrefixoANTT_Linha (Linha_Id)
) ENGINE=InnoDB;

-- A line run together with another (simultaneous use) between two of its agencies.
CREATE TABLE IF NOT EXISTS VRK.LinhaAproveitamentoSimultaneo (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  LinhaSimultanea_Id INT NOT NULL,
  Seccionamento_Id_Origem INT NOT NULL,
  Seccionamento_Id_Destino INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_LinhaAproveitamentoSimultaneo_Linha (Linha_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Kilometres of the stretches of a line's itinerary (ItinerarioLinha); the parcel
-- distance look-up sums them.
CREATE TABLE IF NOT EXISTS VRK.KmPisoTrecho (
  Id INT NOT NULL AUTO_INCREMENT,
  ItinerarioLinha_Id INT NOT NULL,
  Km DOUBLE NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_KmPisoTrecho_Itinerario (ItinerarioLinha_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Kilometres of a line between two of its agencies, by codes, as Func_LinhaKmTotal
-- answers them (either direction).
CREATE TABLE IF NOT EXISTS VRK.LinhaKmTrecho (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Codigo VARCHAR(10) NOT NULL,
  Seccionamento_Codigo_Inicial VARCHAR(10) NOT NULL,
  Seccionamento_Codigo_Final VARCHAR(10) NOT NULL,
  Km DOUBLE NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_LinhaKmTrecho (Linha_Codigo, Seccionamento_Codigo_Inicial, Seccionamento_Codigo_Final)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
