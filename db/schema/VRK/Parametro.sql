-- Run-time parameters (optionally per agency) and the system-event logs.

CREATE TABLE IF NOT EXISTS VRK.Parametro (
  Id INT NOT NULL AUTO_INCREMENT,
  Nome VARCHAR(100) NOT NULL,
  Valor VARCHAR(2000) NULL,
  -- The custom icon of the point-of-sale client is the parameter "IconeVelumar"'s file.
  Arquivo LONGBLOB NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_Parametro_Nome (Nome)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A parameter with rows here applies only to the agencies listed.
CREATE TABLE IF NOT EXISTS VRK.ParametroSeccionamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Parametro_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_ParametroSeccionamento (Parametro_Id, Seccionamento_Id),
  KEY IX_ParametroSeccionamento_Seccionamento (Seccionamento_Id),
  CONSTRAINT FK_ParametroSeccionamento_Parametro FOREIGN KEY (Parametro_Id)
    REFERENCES VRK.Parametro (Id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.LogSistema (
  Id INT NOT NULL AUTO_INCREMENT,
  Usuario_Id INT NULL,
  DataOperacao DATE NOT NULL,
  HoraOperacao TIME NOT NULL,
  Sistema VARCHAR(50) NULL,
  Operacao VARCHAR(100) NULL,
  Texto TEXT NULL,
  Mensagem TEXT NULL,
  Atualizado INT NULL,
  PRIMARY KEY (Id),
  KEY IX_LogSistema_Data (DataOperacao)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.EnviarEmail (
  Id INT NOT NULL AUTO_INCREMENT,
  Remetente VARCHAR(255) NOT NULL,
  Destinatario VARCHAR(1000) NOT NULL,
  Assunto VARCHAR(255) NOT NULL,
  TipoMensagem VARCHAR(30) NULL,
  Mensagem MEDIUMTEXT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.LogSistemaLGPD (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NULL,
  Usuario_Id INT NULL,
  Seccionamento_Id INT NULL,
  Sistema VARCHAR(30) NULL,
  Operacao VARCHAR(60) NULL,
  Texto TEXT NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_LogSistemaLGPD_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
