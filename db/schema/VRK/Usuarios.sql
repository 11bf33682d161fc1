-- Users and profiles, permissions, functions, sections, login attempts and password
-- history.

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

-- Password changes; Usuario_Id_Alterador equals Usuario_Id for a user's own change.
CREATE TABLE IF NOT EXISTS VRK.AlteracaoSenha (
  Id INT NOT NULL AUTO_INCREMENT,
  Usuario_Id INT NOT NULL,
  DataAlteracao DATE NULL,
  HoraAlteracao TIME NULL,
  Usuario_Id_Alterador INT NULL,
  Senha VARCHAR(100) NULL,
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

CREATE TABLE IF NOT EXISTS VRK.Permissoes (
  Id INT NOT NULL AUTO_INCREMENT,
  IdUser INT NOT NULL,
  Modulo VARCHAR(30) NOT NULL,
  ObjName VARCHAR(50) NOT NULL,
  Bloqueio TINYINT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_Permissoes_Usuario (IdUser, Modulo, ObjName),
  KEY IX_Permissoes_Objeto (ObjName, Modulo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The function of the employee behind a user, which the permission listing shows.
CREATE TABLE IF NOT EXISTS VRK.Funcao (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(25) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Agencies a user, or a user's agency groups, may see besides the user's own.
CREATE TABLE IF NOT EXISTS VRK.UsuarioSeccionamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Usuario_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_UsuarioSeccionamento_Usuario (Usuario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.UsuarioGrupoSeccionamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Usuario_Id INT NOT NULL,
  GrupoSeccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_UsuarioGrupoSeccionamento_Usuario (Usuario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
