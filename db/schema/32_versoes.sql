-- Tables of server assignment, client versions and updates, the workstation agent's
-- command queue, the web platform's gateway row, supervisor approval and user sections.
-- Tables that other files create fully (users, permissions, agencies and their terminals,
-- contracts and status) get here only a bare definition and the columns these services
-- read, so this file also loads on its own. Re-runnable.

-- One row per assignment of a client to an application server; the count per server is
-- what the assignment limits.
CREATE TABLE IF NOT EXISTS VRK.ServidorConexao (
  Id INT NOT NULL AUTO_INCREMENT,
  IPServidor VARCHAR(45) NOT NULL,
  IPCliente VARCHAR(45) NULL,
  PRIMARY KEY (Id),
  KEY IX_ServidorConexao_IPServidor (IPServidor)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The agencies a version with TipoAtualizacao 'Seccionamento' is published to (the
-- version table itself comes with the monitor's file).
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

-- The computer a user is logged in at. One row per user: the unique key makes two
-- computers claiming the same user at once end with one winner.
CREATE TABLE IF NOT EXISTS VRK.UsuarioSecao (
  Id INT NOT NULL AUTO_INCREMENT,
  Usuario_Id INT NOT NULL,
  Terminal VARCHAR(100) NOT NULL,
  NumeroHD VARCHAR(100) NOT NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_UsuarioSecao_Usuario (Usuario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The custom icon of the point-of-sale client is the parameter "IconeVelumar"'s file.
ALTER TABLE VRK.Parametro ADD COLUMN IF NOT EXISTS Arquivo LONGBLOB NULL;

-- Outside-service gateways of the web platform (the sale side adds its columns).
CREATE TABLE IF NOT EXISTS KaPassagem.Gateway (
  Id INT NOT NULL AUTO_INCREMENT,
  type VARCHAR(50) NULL,
  category VARCHAR(50) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE KaPassagem.Gateway ADD COLUMN IF NOT EXISTS description VARCHAR(100) NULL;
ALTER TABLE KaPassagem.Gateway ADD COLUMN IF NOT EXISTS active TINYINT(1) NOT NULL DEFAULT 1;
ALTER TABLE KaPassagem.Gateway ADD COLUMN IF NOT EXISTS host VARCHAR(255) NULL;
ALTER TABLE KaPassagem.Gateway ADD COLUMN IF NOT EXISTS token VARCHAR(255) NULL;
ALTER TABLE KaPassagem.Gateway ADD INDEX IF NOT EXISTS IX_Gateway_Category (category, active);

-- Terminals as the version look-up finds them: by computer name and disk serial number.
ALTER TABLE VRK.SeccionamentoPdv ADD COLUMN IF NOT EXISTS Terminal VARCHAR(100) NULL;
ALTER TABLE VRK.SeccionamentoPdv ADD COLUMN IF NOT EXISTS NumeroHD VARCHAR(100) NULL;
ALTER TABLE VRK.SeccionamentoPdv ADD COLUMN IF NOT EXISTS DataHoraAtualizacao DATETIME NULL;

-- Users, profiles, permissions and employees (created fully by the login's and the user
-- module's files).
CREATE TABLE IF NOT EXISTS VRK.Usuarios (
  IdUser INT NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (IdUser)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Login VARCHAR(35) NULL;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Senha VARCHAR(100) NULL;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Perfil INT NULL;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Pessoa_Id_Funcionario INT NULL;

CREATE TABLE IF NOT EXISTS VRK.Permissoes (
  Id INT NOT NULL AUTO_INCREMENT,
  IdUser INT NOT NULL,
  Modulo VARCHAR(30) NOT NULL,
  ObjName VARCHAR(50) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaFuncionario (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.PessoaFuncionario ADD COLUMN IF NOT EXISTS CodigoSAT VARCHAR(10) NULL;

-- Agency type, contracts and status history (created fully by the login's file).
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS Tipo VARCHAR(30) NULL;

CREATE TABLE IF NOT EXISTS VRK.SeccionamentoContrato (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.SeccionamentoContrato ADD COLUMN IF NOT EXISTS Situacao VARCHAR(20) NULL;
ALTER TABLE VRK.SeccionamentoContrato ADD COLUMN IF NOT EXISTS DataInicial DATE NULL;
ALTER TABLE VRK.SeccionamentoContrato ADD COLUMN IF NOT EXISTS DataFinal DATE NULL;

CREATE TABLE IF NOT EXISTS VRK.SeccionamentoSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.SeccionamentoSituacao ADD COLUMN IF NOT EXISTS Situacao VARCHAR(20) NULL;
