-- The electronic ticket service: tickets, access keys, events, transactions, states and
-- web services.

CREATE TABLE IF NOT EXISTS BPe.UF (
  Id INT NOT NULL AUTO_INCREMENT,
  Sigla CHAR(2) NOT NULL,
  CodigoIBGE INT NOT NULL,
  Nome VARCHAR(60) NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_UF_CodigoIBGE (CodigoIBGE)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS BPe.WebService (
  Id INT NOT NULL AUTO_INCREMENT,
  UF_CodigoIBGE INT NOT NULL,
  ContingenciaManual TINYINT(1) NOT NULL DEFAULT 0,
  ConsultaPublica VARCHAR(255) NULL,
  URLQRCode VARCHAR(255) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS BPe.ChaveAcesso (
  Id INT NOT NULL AUTO_INCREMENT,
  TipoAmbiente TINYINT NOT NULL,
  Chave VARCHAR(44) NOT NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_ChaveAcesso_Chave (Chave, TipoAmbiente)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS BPe.Transacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Protocolo VARCHAR(20) NULL,
  ChaveAcesso_Id INT NOT NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_Transacao_Protocolo (Protocolo),
  KEY IX_Transacao_ChaveAcesso (ChaveAcesso_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS BPe.Evento (
  Id INT NOT NULL AUTO_INCREMENT,
  ChaveAcesso_Id INT NOT NULL,
  TipoEvento VARCHAR(30) NOT NULL,
  Protocolo VARCHAR(20) NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_Evento_ChaveAcesso (ChaveAcesso_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- An issued BP-e: its boarding time, local to FusoHorario (an offset such as '-03:00').
CREATE TABLE IF NOT EXISTS BPe.BPE (
  Id INT NOT NULL AUTO_INCREMENT,
  ChaveAcesso_Id INT NOT NULL,
  DataHoraEmbarque DATETIME NULL,
  FusoHorario VARCHAR(6) NULL,
  PRIMARY KEY (Id),
  KEY IX_BPE_ChaveAcesso (ChaveAcesso_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
