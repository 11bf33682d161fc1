-- Client versions and updates, server assignment and the workstation agent's command queue.

CREATE TABLE IF NOT EXISTS VRK.Versao (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(20) NOT NULL,
  ArquivoZip VARCHAR(100) NULL,
  Publicada TINYINT(1) NOT NULL DEFAULT 0,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  Sistema_Id INT NOT NULL DEFAULT 2,
  TipoAtualizacao VARCHAR(20) NOT NULL DEFAULT 'Todos',
  Critica TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_Versao_Sistema (Sistema_Id, Publicada, Ativo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row per terminal and client version seen (Sistema_Id 2: the point of sale).
CREATE TABLE IF NOT EXISTS VRK.VersaoTerminalHistorico (
  Id INT NOT NULL AUTO_INCREMENT,
  SeccionamentoPdv_Id INT NOT NULL,
  Sistema_Id INT NOT NULL,
  Versao VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_VersaoTerminalHistorico_Pdv (SeccionamentoPdv_Id, Sistema_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- An assignment of a client to an application server. EnderecoOrigem is the address the
-- request came from (the TCP peer), DataHoraUso the last time a client asked for it: an
-- assignment nobody asked for within the validity setting no longer counts and is removed.
CREATE TABLE IF NOT EXISTS VRK.ServidorConexao (
  Id INT NOT NULL AUTO_INCREMENT,
  IPServidor VARCHAR(45) NOT NULL,
  IPCliente VARCHAR(45) NULL,
  EnderecoOrigem VARCHAR(45) NULL,
  DataHoraUso DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_ServidorConexao_IPServidor (IPServidor, DataHoraUso),
  KEY IX_ServidorConexao_Origem (EnderecoOrigem),
  KEY IX_ServidorConexao_Uso (DataHoraUso)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The agencies a version with TipoAtualizacao 'Seccionamento' is published to.
CREATE TABLE IF NOT EXISTS VRK.VersaoSeccionamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Versao_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_VersaoSeccionamento (Versao_Id, Seccionamento_Id),
  KEY IX_VersaoSeccionamento_Seccionamento (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Commands queued for the workstation agent: the command as hexadecimal CP1252 bytes and
-- its seal (32 upper-case hexadecimal digits).
CREATE TABLE IF NOT EXISTS VRK.KaWinCmd (
  Id INT NOT NULL AUTO_INCREMENT,
  Comando TEXT NOT NULL,
  Controle CHAR(32) NOT NULL,
  Sistema INT NOT NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
