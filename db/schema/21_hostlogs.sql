-- Run-time parameters of the company (named rows, optionally restricted to agencies),
-- the system-event log and the attribute history. Only the columns the server uses.

CREATE TABLE IF NOT EXISTS VRK.Parametro (
  Id INT NOT NULL AUTO_INCREMENT,
  Nome VARCHAR(100) NOT NULL,
  Valor VARCHAR(2000) NULL,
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

-- Operacao holds the operation's text ("Inclusão", "Alteração") or its code 0, 1, 2.
CREATE TABLE IF NOT EXISTS Historico.Historico (
  Id INT NOT NULL AUTO_INCREMENT,
  Operacao VARCHAR(20) NULL,
  Entidade VARCHAR(60) NOT NULL,
  Chave INT NULL,
  Atributo VARCHAR(60) NULL,
  Valor TEXT NULL,
  Tipo INT NULL,
  DataOperacao DATE NOT NULL,
  HoraOperacao TIME NOT NULL,
  Usuario INT NULL,
  PRIMARY KEY (Id),
  KEY IX_Historico_Entidade (Entidade, Chave)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
