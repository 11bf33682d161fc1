-- Schedules: frequencies, dates, items, connections, quotas, special seats, situations and
-- stoppages.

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
  -- The stop from which a schedule's times are counted.
  Seccionamento_Id_Referencia INT NULL,
  Intermediario TINYINT(1) NOT NULL DEFAULT 0,
  -- The schedule sells the elderly benefit.
  VendaMelhorIdade TINYINT NOT NULL DEFAULT 0,
  HoraSaidaRef TIME NULL,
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

-- Main intermediate stops shown beside a departure, per schedule or per line.
CREATE TABLE IF NOT EXISTS VRK.HorarioVia (
  Id INT NOT NULL AUTO_INCREMENT,
  Horario_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioVia_Horario (Horario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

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

-- A journey of several legs sold as one product, from one stop to another.
CREATE TABLE IF NOT EXISTS VRK.HorarioConexao (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NULL,
  Seccionamento_Id_Origem INT NOT NULL,
  Seccionamento_Id_Destino INT NOT NULL,
  PRIMARY KEY (Id),
  -- The schedule search lists the connections between two stops.
  KEY IX_HorarioConexao_Trecho (Seccionamento_Id_Origem, Seccionamento_Id_Destino)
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

CREATE TABLE IF NOT EXISTS VRK.HorarioItemEmbarqueAlternativo (
  Id INT NOT NULL AUTO_INCREMENT,
  HorarioItem_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioItemEmbarqueAlternativo_Item (HorarioItem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
