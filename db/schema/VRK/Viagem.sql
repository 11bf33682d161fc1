-- Trips: items, situations, vehicles, special seats, sale restrictions, the bus in transit
-- and the seat guard.

CREATE TABLE IF NOT EXISTS VRK.Viagem (
  Id INT NOT NULL AUTO_INCREMENT,
  MapaViagem INT NULL,
  Horario_Id INT NULL,
  DataSaida DATE NULL,
  HoraSaida TIME NULL,
  Tipo VARCHAR(20) NOT NULL DEFAULT 'Normal',
  TipoVeiculo_Id INT NULL,
  MapaPoltrona_Id INT NULL,
  Confirmado TINYINT(1) NOT NULL DEFAULT 1,
  Intermediaria TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_Viagem_Horario (Horario_Id, DataSaida),
  KEY IX_Viagem_Saida (DataSaida, HoraSaida)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The stops of a trip in travelling order (TempoTotal: minutes from the departure).
CREATE TABLE IF NOT EXISTS VRK.ViagemItem (
  Id INT NOT NULL AUTO_INCREMENT,
  Viagem_Id INT NOT NULL,
  ComplementoRota_Id INT NOT NULL,
  TempoTotal INT NOT NULL DEFAULT 0,
  Ativa TINYINT(1) NOT NULL DEFAULT 1,
  -- Minutes the bus stands at a stop (NULL: not known).
  TempoParada INT NULL,
  -- The platform a trip leaves from at an agency.
  Plataforma VARCHAR(10) NULL,
  PRIMARY KEY (Id),
  KEY IX_ViagemItem_Viagem (Viagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Situation of a trip from a date on: 'Normal', 'Bloqueada', 'Cancelada', 'Concluída'.
CREATE TABLE IF NOT EXISTS VRK.ViagemSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Viagem_Id INT NOT NULL,
  DataSituacao DATE NOT NULL,
  Situacao VARCHAR(20) NOT NULL,
  TipoBloqueio VARCHAR(20) NULL,
  PRIMARY KEY (Id),
  KEY IX_ViagemSituacao_Viagem (Viagem_Id, DataSituacao)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The vehicle that takes over the trip at a stop, and the allocations called off.
CREATE TABLE IF NOT EXISTS VRK.ViagemVeiculo (
  Id INT NOT NULL AUTO_INCREMENT,
  ViagemItem_Id INT NOT NULL,
  Veiculo_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ViagemVeiculo_Item (ViagemItem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ViagemVeiculoCancel (
  Id INT NOT NULL AUTO_INCREMENT,
  ViagemVeiculo_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ViagemVeiculoCancel_Veiculo (ViagemVeiculo_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A seat that is the driver's bed, on the stretches listed (none: the whole trip).
CREATE TABLE IF NOT EXISTS VRK.ViagemCamaMotorista (
  Id INT NOT NULL AUTO_INCREMENT,
  Viagem_Id INT NOT NULL,
  Poltrona INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ViagemCamaMotorista_Viagem (Viagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ViagemCamaMotoristaTrecho (
  Id INT NOT NULL AUTO_INCREMENT,
  ViagemCamaMotorista_Id INT NOT NULL,
  Seccionamento_Id_Embarque INT NOT NULL,
  Seccionamento_Id_Desembarque INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ViagemCamaMotoristaTrecho_Cama (ViagemCamaMotorista_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Special seats of a trip (or a schedule): how many of a kind, and which seats. The seat
-- number is the text the back office typed; Plataforma: 'Agência', 'Internet', 'Ambos'.
CREATE TABLE IF NOT EXISTS VRK.ViagemPoltronaEspecial (
  Id INT NOT NULL AUTO_INCREMENT,
  Viagem_Id INT NOT NULL,
  Tipo VARCHAR(30) NOT NULL,
  Quantidade INT NOT NULL DEFAULT 0,
  VendaBilhete_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_ViagemPoltronaEspecial_Viagem (Viagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ViagemPoltronaEspecialNumero (
  Id INT NOT NULL AUTO_INCREMENT,
  ViagemPoltronaEspecial_Id INT NOT NULL,
  Poltrona VARCHAR(3) NOT NULL,
  Plataforma VARCHAR(10) NOT NULL DEFAULT 'Ambos',
  PRIMARY KEY (Id),
  KEY IX_ViagemPoltronaEspecialNumero_Especial (ViagemPoltronaEspecial_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A sale restriction of a trip, for every stretch or for one origin and destination;
-- TipoRestricao: 'Ambos' (direct and connection sales) or 'Conexão' (connections only).
CREATE TABLE IF NOT EXISTS VRK.ViagemRestricaoVenda (
  Id INT NOT NULL AUTO_INCREMENT,
  Viagem_Id INT NOT NULL,
  Seccionamento_Id_Origem INT NULL,
  Seccionamento_Id_Destino INT NULL,
  TipoRestricao VARCHAR(10) NOT NULL DEFAULT 'Ambos',
  Mensagem VARCHAR(255) NOT NULL,
  BloquearAproveitamento TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_ViagemRestricaoVenda_Viagem (Viagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Occupancy class the company's yield tool gave a seat of a trip.
CREATE TABLE IF NOT EXISTS VRK.ViagemAproveitamentoPoltrona (
  Id INT NOT NULL AUTO_INCREMENT,
  Viagem_Id INT NOT NULL,
  Poltrona INT NOT NULL,
  Classificacao VARCHAR(20) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ViagemAproveitamentoPoltrona_Viagem (Viagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The boarding of a trip at a stop has been typed in from the bus.
CREATE TABLE IF NOT EXISTS VRK.ViagemDigitacaoCarro (
  Id INT NOT NULL AUTO_INCREMENT,
  Viagem_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ViagemDigitacaoCarro_Viagem (Viagem_Id, Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ViagemMotivoTipo (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NULL,
  Descricao VARCHAR(60) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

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

CREATE TABLE IF NOT EXISTS VRK.PoltronaGuarda (
  Linha VARCHAR(10) NOT NULL,
  Sentido CHAR(1) NOT NULL,
  DataSaida DATE NOT NULL,
  HoraSaida TIME NOT NULL,
  Poltrona INT NOT NULL,
  Vezes INT NOT NULL DEFAULT 1,
  PRIMARY KEY (Linha, Sentido, DataSaida, HoraSaida, Poltrona)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
