-- Tables of the operator's login and of the point-of-sale terminals: users and profiles
-- (one table), the employee behind a user and the employee's leaves, the password
-- history, the agencies' contracts and status history, the terminals with their version
-- history and their sealed status history (written by the back-office tools), and the
-- columns of agencies, places and persons the session packet reads. Tables an earlier
-- file created only get their missing columns. Re-runnable.

-- ---- Agencies and their places ------------------------------------------------------

ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS Tipo VARCHAR(30) NULL;
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS CodigoLojaTEF VARCHAR(20) NULL;
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS eRodoviaria TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS eEmbarqueDesembarque TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Localidade ADD COLUMN IF NOT EXISTS CodigoIBGE INT NULL;

-- An agency's contracts; "Ativo" is the one in force.
CREATE TABLE IF NOT EXISTS VRK.SeccionamentoContrato (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Situacao VARCHAR(20) NULL,
  DataInicial DATE NULL,
  DataFinal DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_SeccionamentoContrato_Seccionamento (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- An agency's status history; the row with the highest Id is the current status.
CREATE TABLE IF NOT EXISTS VRK.SeccionamentoSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Situacao VARCHAR(20) NULL,
  PRIMARY KEY (Id),
  KEY IX_SeccionamentoSituacao_Seccionamento (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Terminals ----------------------------------------------------------------------

ALTER TABLE VRK.SeccionamentoPdv ADD COLUMN IF NOT EXISTS Terminal VARCHAR(100) NULL;
ALTER TABLE VRK.SeccionamentoPdv ADD COLUMN IF NOT EXISTS NumeroHD VARCHAR(100) NULL;
ALTER TABLE VRK.SeccionamentoPdv ADD COLUMN IF NOT EXISTS IP VARCHAR(45) NULL;
ALTER TABLE VRK.SeccionamentoPdv ADD COLUMN IF NOT EXISTS Pdv INT NULL;
ALTER TABLE VRK.SeccionamentoPdv ADD COLUMN IF NOT EXISTS Versao VARCHAR(30) NULL;
ALTER TABLE VRK.SeccionamentoPdv ADD COLUMN IF NOT EXISTS DataHoraAtualizacao DATETIME NULL;
ALTER TABLE VRK.SeccionamentoPdv ADD INDEX IF NOT EXISTS IX_SeccionamentoPdv_Terminal (Terminal, NumeroHD);

-- One row per terminal and client version seen (Sistema_Id 2: the point of sale).
CREATE TABLE IF NOT EXISTS VRK.VersaoTerminalHistorico (
  Id INT NOT NULL AUTO_INCREMENT,
  SeccionamentoPdv_Id INT NOT NULL,
  Sistema_Id INT NOT NULL,
  Versao VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_VersaoTerminalHistorico_Pdv (SeccionamentoPdv_Id, Sistema_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A terminal's status history, written and sealed by the back-office tools; the row with
-- the latest DataHoraRegistro is the current status. ChaveSistema is the SHA-256 seal.
CREATE TABLE IF NOT EXISTS VRK.SeccionamentoPdvSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  SeccionamentoPdv_Id INT NOT NULL,
  Usuario_Id INT NOT NULL,
  Situacao VARCHAR(20) NOT NULL,
  ChaveSistema CHAR(64) NOT NULL,
  DataHoraRegistro DATETIME(3) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_SeccionamentoPdvSituacao_Pdv (SeccionamentoPdv_Id, DataHoraRegistro)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Persons and employees ----------------------------------------------------------

ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS NomeUsual VARCHAR(60) NULL;

CREATE TABLE IF NOT EXISTS VRK.PessoaFuncionario (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  Codigo VARCHAR(10) NULL,
  CodigoSAT VARCHAR(10) NULL,
  TipoRMD VARCHAR(2) NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (Id),
  KEY IX_PessoaFuncionario_Pessoa (Pessoa_Id),
  KEY IX_PessoaFuncionario_CodigoSAT (CodigoSAT)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.PessoaFuncionario ADD COLUMN IF NOT EXISTS Codigo VARCHAR(10) NULL;
ALTER TABLE VRK.PessoaFuncionario ADD COLUMN IF NOT EXISTS CodigoSAT VARCHAR(10) NULL;
ALTER TABLE VRK.PessoaFuncionario ADD COLUMN IF NOT EXISTS TipoRMD VARCHAR(2) NULL;
ALTER TABLE VRK.PessoaFuncionario ADD COLUMN IF NOT EXISTS Ativo TINYINT(1) NOT NULL DEFAULT 1;

-- An employee's leave; an active row whose period holds today keeps the user out.
CREATE TABLE IF NOT EXISTS VRK.PessoaFuncionarioAfastamento (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaFuncionario_Id INT NOT NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  DataInicial DATE NULL,
  DataFinal DATE NULL,
  Motivo VARCHAR(100) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaFuncionarioAfastamento_Funcionario (PessoaFuncionario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- An employee's telephone extension (the principal module's file adds the account).
CREATE TABLE IF NOT EXISTS VRK.VoipRamal (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  Ramal VARCHAR(20) NULL,
  PRIMARY KEY (Id),
  KEY IX_VoipRamal_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Users and profiles -------------------------------------------------------------

-- Users (Tipo "U") and profiles (Tipo "P") share the table; a user's Perfil is the IdUser
-- of its profile. Senha holds the scrambled password, SenhaSHA512 the hexadecimal SHA-512
-- of the clear one.
CREATE TABLE IF NOT EXISTS VRK.Usuarios (
  IdUser INT NOT NULL AUTO_INCREMENT,
  Login VARCHAR(35) NULL,
  Senha VARCHAR(100) NULL,
  SenhaSHA512 VARCHAR(128) NULL,
  Nome VARCHAR(60) NULL,
  Email VARCHAR(100) NULL,
  Tipo CHAR(1) NOT NULL DEFAULT 'U',
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  NaoExpirarSenha TINYINT(1) NOT NULL DEFAULT 0,
  Seccionamento_Id INT NULL,
  Perfil INT NULL,
  Pessoa_Id_Funcionario INT NULL,
  DataUltimoAcesso DATE NULL,
  PRIMARY KEY (IdUser),
  KEY IX_Usuarios_Login (Login),
  KEY IX_Usuarios_Perfil (Perfil)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Login VARCHAR(35) NULL;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Senha VARCHAR(100) NULL;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS SenhaSHA512 VARCHAR(128) NULL;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Nome VARCHAR(60) NULL;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Email VARCHAR(100) NULL;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Tipo CHAR(1) NOT NULL DEFAULT 'U';
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Ativo TINYINT(1) NOT NULL DEFAULT 1;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS NaoExpirarSenha TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Seccionamento_Id INT NULL;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Perfil INT NULL;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Pessoa_Id_Funcionario INT NULL;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS DataUltimoAcesso DATE NULL;

-- Password changes; Usuario_Id_Alterador equals Usuario_Id for a user's own change.
CREATE TABLE IF NOT EXISTS VRK.AlteracaoSenha (
  Id INT NOT NULL AUTO_INCREMENT,
  Usuario_Id INT NOT NULL,
  DataAlteracao DATE NULL,
  HoraAlteracao TIME NULL,
  Usuario_Id_Alterador INT NULL,
  PRIMARY KEY (Id),
  KEY IX_AlteracaoSenha_Usuario (Usuario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Failed logins counted per login name (Tipo 'L') and per client address (Tipo 'E'): the
-- failures of the current window, its start, and the end of a lock-out. Every instance of
-- the server shares it; the database's clock dates it.
CREATE TABLE IF NOT EXISTS VRK.LoginTentativa (
  Tipo CHAR(1) NOT NULL,
  Chave VARCHAR(64) NOT NULL,
  Falhas INT NOT NULL DEFAULT 0,
  InicioJanela DATETIME NOT NULL,
  BloqueadoAte DATETIME NULL,
  PRIMARY KEY (Tipo, Chave),
  KEY IX_LoginTentativa_InicioJanela (InicioJanela)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.LoginTentativa ADD INDEX IF NOT EXISTS IX_LoginTentativa_InicioJanela (InicioJanela);
