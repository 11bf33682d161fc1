-- Schedules, trips and seat maps: what the schedule search, the schedule validator, the
-- seat-map model and the schedule module read. A schedule (Horario) of a line runs on the
-- days its frequencies or its listed dates say; a trip (Viagem) is one departure of it on
-- one date. States are rows dated from when they hold (the highest Id in force wins).
-- Columns of tables other files created are added here when these modules need them.

-- ---- Schedules ---------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS VRK.Horario (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  Descricao VARCHAR(60) NULL,
  Sentido VARCHAR(5) NOT NULL DEFAULT 'Ida',
  HoraSaida TIME NOT NULL,
  Tipo VARCHAR(20) NOT NULL DEFAULT 'Normal',
  TipoVeiculo_Id INT NULL,
  MapaPoltrona_Id INT NULL,
  Confirmado TINYINT(1) NOT NULL DEFAULT 1,
  VendaMultiplasTarifas TINYINT NOT NULL DEFAULT 0,
  AproveitamentoSimultaneo TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_Horario_Linha (Linha_Id, Sentido, HoraSaida)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The stops of a schedule (route items) and the validities under which each is served.
CREATE TABLE IF NOT EXISTS VRK.HorarioItem (
  Id INT NOT NULL AUTO_INCREMENT,
  Horario_Id INT NOT NULL,
  ComplementoRota_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioItem_Horario (Horario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.HorarioItemDetalhe (
  Id INT NOT NULL AUTO_INCREMENT,
  HorarioItem_Id INT NOT NULL,
  Vigencia_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioItemDetalhe_Item (HorarioItem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A validity that was called off.
CREATE TABLE IF NOT EXISTS VRK.VigenciaCancel (
  Id INT NOT NULL AUTO_INCREMENT,
  Vigencia_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_VigenciaCancel_Vigencia (Vigencia_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Situation of a schedule from a date on: 'Normal', 'Bloqueado', 'Cancelado'.
CREATE TABLE IF NOT EXISTS VRK.HorarioSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Horario_Id INT NOT NULL,
  DataSituacao DATE NOT NULL,
  Situacao VARCHAR(20) NOT NULL,
  TipoBloqueio VARCHAR(20) NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioSituacao_Horario (Horario_Id, DataSituacao)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.HorarioParalisacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Horario_Id INT NOT NULL,
  DataInicial DATE NOT NULL,
  DataFinal DATE NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioParalisacao_Horario (Horario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Dates a schedule runs whatever its frequencies say.
CREATE TABLE IF NOT EXISTS VRK.HorarioData (
  Id INT NOT NULL AUTO_INCREMENT,
  Horario_Id INT NOT NULL,
  Data DATE NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioData_Horario (Horario_Id, Data)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Running days; Feriado: 'Incluir' (runs on holidays), 'Excluir' (never on holidays),
-- anything else (holidays count as their weekday).
CREATE TABLE IF NOT EXISTS VRK.Frequencia (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NULL,
  Segunda TINYINT(1) NOT NULL DEFAULT 0,
  Terca TINYINT(1) NOT NULL DEFAULT 0,
  Quarta TINYINT(1) NOT NULL DEFAULT 0,
  Quinta TINYINT(1) NOT NULL DEFAULT 0,
  Sexta TINYINT(1) NOT NULL DEFAULT 0,
  Sabado TINYINT(1) NOT NULL DEFAULT 0,
  Domingo TINYINT(1) NOT NULL DEFAULT 0,
  Feriado VARCHAR(10) NOT NULL DEFAULT 'Normal',
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.FrequenciaVigencia (
  Id INT NOT NULL AUTO_INCREMENT,
  Frequencia_Id INT NOT NULL,
  Vigencia_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_FrequenciaVigencia_Frequencia (Frequencia_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.HorarioFrequencia (
  Id INT NOT NULL AUTO_INCREMENT,
  Horario_Id INT NOT NULL,
  Frequencia_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioFrequencia_Horario (Horario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Holidays: 'Fixo' on a day and month every year, 'Móvel' on one date; UF_Id NULL for a
-- national holiday.
CREATE TABLE IF NOT EXISTS VRK.Feriado (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NULL,
  Tipo VARCHAR(10) NOT NULL,
  DataMovel DATE NULL,
  Dia TINYINT NULL,
  Mes TINYINT NULL,
  UF_Id INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Main intermediate stops shown beside a departure, per schedule or per line.
CREATE TABLE IF NOT EXISTS VRK.HorarioVia (
  Id INT NOT NULL AUTO_INCREMENT,
  Horario_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioVia_Horario (Horario_Id)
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
  PRIMARY KEY (Id),
  KEY IX_LinhaRecurso_Linha (Linha_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Trips -------------------------------------------------------------------------------

ALTER TABLE VRK.Viagem ADD COLUMN IF NOT EXISTS Horario_Id INT NULL;
ALTER TABLE VRK.Viagem ADD COLUMN IF NOT EXISTS DataSaida DATE NULL;
ALTER TABLE VRK.Viagem ADD COLUMN IF NOT EXISTS HoraSaida TIME NULL;
ALTER TABLE VRK.Viagem ADD COLUMN IF NOT EXISTS Tipo VARCHAR(20) NOT NULL DEFAULT 'Normal';
ALTER TABLE VRK.Viagem ADD COLUMN IF NOT EXISTS TipoVeiculo_Id INT NULL;
ALTER TABLE VRK.Viagem ADD COLUMN IF NOT EXISTS MapaPoltrona_Id INT NULL;
ALTER TABLE VRK.Viagem ADD COLUMN IF NOT EXISTS Confirmado TINYINT(1) NOT NULL DEFAULT 1;
ALTER TABLE VRK.Viagem ADD INDEX IF NOT EXISTS IX_Viagem_Horario (Horario_Id, DataSaida);
ALTER TABLE VRK.Viagem ADD INDEX IF NOT EXISTS IX_Viagem_Saida (DataSaida, HoraSaida);

-- The stops of a trip in travelling order (TempoTotal: minutes from the departure).
CREATE TABLE IF NOT EXISTS VRK.ViagemItem (
  Id INT NOT NULL AUTO_INCREMENT,
  Viagem_Id INT NOT NULL,
  ComplementoRota_Id INT NOT NULL,
  TempoTotal INT NOT NULL DEFAULT 0,
  Ativa TINYINT(1) NOT NULL DEFAULT 1,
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

CREATE TABLE IF NOT EXISTS VRK.Veiculo (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NOT NULL,
  Placa VARCHAR(10) NULL,
  AnoChassi VARCHAR(4) NULL,
  MapaPoltrona_Id INT NULL,
  PRIMARY KEY (Id)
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

-- ---- Seat layouts ------------------------------------------------------------------------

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

-- ---- Quotas, driver beds, special seats ------------------------------------------------

-- Seats of a schedule kept for an agency: 'Reserva' (held for it) or 'Bloqueio'.
CREATE TABLE IF NOT EXISTS VRK.HorarioCota (
  Id INT NOT NULL AUTO_INCREMENT,
  Horario_Id INT NOT NULL,
  Seccionamento_Id_Agencia INT NOT NULL,
  Tipo VARCHAR(10) NOT NULL DEFAULT 'Reserva',
  PRIMARY KEY (Id),
  KEY IX_HorarioCota_Horario (Horario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.HorarioCotaItem (
  Id INT NOT NULL AUTO_INCREMENT,
  HorarioCota_Id INT NOT NULL,
  Poltrona INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioCotaItem_Cota (HorarioCota_Id, Poltrona)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.HorarioCotaVigencia (
  Id INT NOT NULL AUTO_INCREMENT,
  HorarioCota_Id INT NOT NULL,
  Vigencia_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioCotaVigencia_Cota (HorarioCota_Id)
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

CREATE TABLE IF NOT EXISTS VRK.HorarioCamaMotorista (
  Id INT NOT NULL AUTO_INCREMENT,
  Horario_Id INT NOT NULL,
  Poltrona INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioCamaMotorista_Horario (Horario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.HorarioCamaMotoristaTrecho (
  Id INT NOT NULL AUTO_INCREMENT,
  HorarioCamaMotorista_Id INT NOT NULL,
  Seccionamento_Id_Embarque INT NOT NULL,
  Seccionamento_Id_Desembarque INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioCamaMotoristaTrecho_Cama (HorarioCamaMotorista_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A promotional sale of a ticket type, in force between two dates.
CREATE TABLE IF NOT EXISTS VRK.VendaBilhete (
  Id INT NOT NULL AUTO_INCREMENT,
  TipoBilhete_Codigo VARCHAR(2) NOT NULL,
  DataInicial DATE NULL,
  DataFinal DATE NULL,
  PRIMARY KEY (Id)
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

CREATE TABLE IF NOT EXISTS VRK.HorarioPoltronaEspecial (
  Id INT NOT NULL AUTO_INCREMENT,
  Horario_Id INT NOT NULL,
  Tipo VARCHAR(30) NOT NULL,
  Quantidade INT NOT NULL DEFAULT 0,
  VendaBilhete_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioPoltronaEspecial_Horario (Horario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.HorarioPoltronaEspecialNumero (
  Id INT NOT NULL AUTO_INCREMENT,
  HorarioPoltronaEspecial_Id INT NOT NULL,
  Poltrona VARCHAR(3) NOT NULL,
  Plataforma VARCHAR(10) NOT NULL DEFAULT 'Ambos',
  PRIMARY KEY (Id),
  KEY IX_HorarioPoltronaEspecialNumero_Especial (HorarioPoltronaEspecial_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Connections, restrictions, cashback, ALP --------------------------------------------

-- A journey of several legs sold as one product, from one stop to another.
CREATE TABLE IF NOT EXISTS VRK.HorarioConexao (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NULL,
  Seccionamento_Id_Origem INT NOT NULL,
  Seccionamento_Id_Destino INT NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The legs of a connection in order of Id: the leg's schedule and trip, its first and
-- last stops, and whether it carries the connection discount.
CREATE TABLE IF NOT EXISTS VRK.HorarioConexaoTrecho (
  Id INT NOT NULL AUTO_INCREMENT,
  HorarioConexao_Id INT NOT NULL,
  Horario_Id INT NOT NULL,
  Viagem_Id INT NULL,
  Seccionamento_Id_Inicial INT NOT NULL,
  Seccionamento_Id_Final INT NOT NULL,
  EmitirDescto TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_HorarioConexaoTrecho_Conexao (HorarioConexao_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.HorarioConexaoSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  HorarioConexao_Id INT NOT NULL,
  Situacao VARCHAR(20) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioConexaoSituacao_Conexao (HorarioConexao_Id)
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

-- A cashback offer of a line; Emissor: who may grant it ('Agência', 'Internet',
-- 'Agência, internet e aplicativo').
CREATE TABLE IF NOT EXISTS VRK.Cashback (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  Descricao VARCHAR(60) NOT NULL,
  Tipo VARCHAR(20) NOT NULL DEFAULT 'Valor',
  Valor DECIMAL(12,2) NOT NULL DEFAULT 0,
  VendaEmAberto TINYINT(1) NOT NULL DEFAULT 0,
  Emissor VARCHAR(40) NOT NULL DEFAULT 'Agência',
  DataInicial DATE NULL,
  DataFinal DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_Cashback_Linha (Linha_Id)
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

-- A reservation made for an ALP travel authorisation.
CREATE TABLE IF NOT EXISTS VRK.ALPPassagemReserva (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (Id),
  KEY IX_ALPPassagemReserva_MSGPA50 (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- The legacy ticket table's columns the seat map reads ------------------------------
-- Sentido '1' outbound, '2' return; Saida and HorInic the trip's departure, Viagem and
-- HorPart the passenger's boarding; SitBilh 'N' a valid ticket; Modelo 'RESERVA' marks a
-- reservation. Viagem was made a text by the file that added it: dates go in as
-- 'yyyy-mm-dd'.

ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Empresa VARCHAR(5) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS CodLin VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Sentido CHAR(1) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Saida DATE NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS HorInic TIME NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Viagem VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS HorPart TIME NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS TipoBilh VARCHAR(2) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Tipo VARCHAR(2) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Tarifa DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Poltrona VARCHAR(3) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS CodAgExt VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS CodEmb VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Desemb VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS NomePass VARCHAR(60) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS NumDoc VARCHAR(20) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS OrgExp VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS SitBilh CHAR(1) NULL;
ALTER TABLE DaROD.MSGPA50 ADD INDEX IF NOT EXISTS IX_MSGPA50_Partida (Empresa, CodLin, Sentido, Saida, HorInic);
