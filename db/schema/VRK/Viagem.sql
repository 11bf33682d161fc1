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
  -- The electronic trip-map number, beside the paper one.
  MapaEletronico INT NULL,
  PRIMARY KEY (Id),
  KEY IX_Viagem_Horario (Horario_Id, DataSaida),
  -- Named: the pending bus-in-transit list forces it.
  KEY Viagem_DataSaida (DataSaida, HoraSaida)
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

CREATE TABLE IF NOT EXISTS VRK.ViagemMotivoTipo (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NULL,
  Descricao VARCHAR(60) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The bus-in-transit entry of a trip's stop: actual arrival and departure in the agency's
-- local time (a missing date "0000-00-00", a missing time "00:00:00"), passengers on
-- arrival, boarding and on departure, and when it was typed. One entry per stop: two
-- terminals saving a stop's first entry meet on the unique key. Importado: the entry came
-- from the bus's telemetry rather than from an operator.
CREATE TABLE IF NOT EXISTS VRK.CarroTransito (
  Id INT NOT NULL AUTO_INCREMENT,
  ViagemItem_Id INT NOT NULL,
  Pessoa_Id_Agente INT NULL,
  Pessoa_Id_Agente2 INT NULL,
  DataChegada DATE NULL,
  HoraChegada TIME NULL,
  DataSaida DATE NOT NULL,
  HoraSaida TIME NOT NULL,
  Obs VARCHAR(500) NULL,
  MotivoAtraso VARCHAR(500) NULL,
  CarroTransitoMotivo_Id INT NULL,
  PassChegada INT NULL,
  PassEmbarque INT NULL,
  PassSaida INT NULL,
  DataRegistro DATE NULL,
  HoraRegistro TIME NULL,
  Importado TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_CarroTransito_Item (ViagemItem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Reasons a bus left a stop late.
CREATE TABLE IF NOT EXISTS VRK.CarroTransitoMotivo (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(100) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The crew: a driver on a leg of a trip (Tipo "DESLOCAMENTO", "PONTE", "DUPLA", ...;
-- Alternancia "HORA" or "SECCIONAMENTO": how the leg's drivers take turns), a pair's first
-- driver, a conductor from a stop on, and the assignments called off.
CREATE TABLE IF NOT EXISTS VRK.ViagemMotorista (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id_Motorista INT NOT NULL,
  ViagemItem_Id_Origem INT NOT NULL,
  ViagemItem_Id_Destino INT NOT NULL,
  Tipo VARCHAR(20) NOT NULL,
  Situacao VARCHAR(20) NULL,
  Alternancia VARCHAR(20) NULL,
  PRIMARY KEY (Id),
  KEY IX_ViagemMotorista_Origem (ViagemItem_Id_Origem),
  KEY IX_ViagemMotorista_Motorista (Pessoa_Id_Motorista)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ViagemMotoristaCancel (
  Id INT NOT NULL AUTO_INCREMENT,
  ViagemMotorista_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ViagemMotoristaCancel_Motorista (ViagemMotorista_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.viagemmotoristadupla (
  Id INT NOT NULL AUTO_INCREMENT,
  ViagemMotorista1_Id INT NOT NULL,
  ViagemMotorista2_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_viagemmotoristadupla_1 (ViagemMotorista1_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ViagemCobrador (
  Id INT NOT NULL AUTO_INCREMENT,
  ViagemItem_Id INT NOT NULL,
  Pessoa_Id_Cobrador INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ViagemCobrador_Item (ViagemItem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ViagemCobradorCancel (
  Id INT NOT NULL AUTO_INCREMENT,
  ViagemCobrador_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ViagemCobradorCancel_Cobrador (ViagemCobrador_Id)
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
