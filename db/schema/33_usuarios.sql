-- Users, profiles and their permissions: the permission rows of each client program's
-- menus and actions (users, profiles and the password history are the login's file's
-- tables; this one adds what the user module needs more), the employee's function and the
-- agency's region that the permission listing shows, and the BP-e series that each
-- terminal address gets per company. Re-runnable.

-- The password history (the login's file) also keeps the scrambled password of each
-- change, for the "no reuse" check of the clients.
ALTER TABLE VRK.AlteracaoSenha ADD COLUMN IF NOT EXISTS Senha VARCHAR(100) NULL;

-- One object (menu item or action "act...") of a client program given to a profile, or
-- to a user as an extra grant (Bloqueio 0 or empty) or a block (Bloqueio 1). Module
-- "ZUVIVO" is the point-of-sale client. Duplicates are possible (a user may hold the
-- same object in several modules), so rows have an id of their own.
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
-- Another file may have created the table first with fewer columns.
ALTER TABLE VRK.Permissoes ADD COLUMN IF NOT EXISTS Bloqueio TINYINT NULL DEFAULT 0;
ALTER TABLE VRK.Permissoes ADD INDEX IF NOT EXISTS IX_Permissoes_Usuario (IdUser, Modulo, ObjName);
ALTER TABLE VRK.Permissoes ADD INDEX IF NOT EXISTS IX_Permissoes_Objeto (ObjName, Modulo);

-- The function of the employee behind a user, which the permission listing shows.
CREATE TABLE IF NOT EXISTS VRK.Funcao (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(25) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

ALTER TABLE VRK.PessoaFuncionario ADD COLUMN IF NOT EXISTS Funcao_Id INT NULL;

-- Regions of agencies: an agency belongs to a pole, a pole to a regional office (CEEM).
CREATE TABLE IF NOT EXISTS VRK.CEEM (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(50) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Polo (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(50) NOT NULL,
  CEEM_Id INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PoloSeccionamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Polo_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PoloSeccionamento_Seccionamento (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Companies issuing BP-e in a state under a centralising CNPJ (the legal-person table
-- is the principal module's file's).
ALTER TABLE VRK.PessoaJuridica ADD COLUMN IF NOT EXISTS Pessoa_Id INT NULL;
ALTER TABLE VRK.PessoaJuridica ADD COLUMN IF NOT EXISTS CNPJ VARCHAR(18) NULL;

CREATE TABLE IF NOT EXISTS VRK.CnpjCentralizador (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaEmpresa_Id INT NOT NULL,
  PessoaJuridica_Id INT NOT NULL,
  UF_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_CnpjCentralizador_Uf (UF_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The BP-e series of a terminal address for a company. One row per address, company and
-- environment; the series is numbered by the database per company and environment
-- (trigger below), and the unique key keeps two terminals from sharing a number even
-- when two inserts race (the loser's insert fails and is rolled back).
CREATE TABLE IF NOT EXISTS VRK.BpeControleSerie (
  Id INT NOT NULL AUTO_INCREMENT,
  MAC VARCHAR(40) NOT NULL,
  CNPJ VARCHAR(14) NOT NULL,
  TipoAmbiente CHAR(1) NOT NULL DEFAULT '2',
  Serie CHAR(3) NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_BpeControleSerie_Terminal (MAC, CNPJ, TipoAmbiente),
  UNIQUE KEY UK_BpeControleSerie_Serie (CNPJ, TipoAmbiente, Serie)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE OR REPLACE TRIGGER VRK.TG_BpeControleSerie_Serie
  BEFORE INSERT ON VRK.BpeControleSerie FOR EACH ROW
  SET NEW.Serie = IF(NEW.Serie IS NULL OR NEW.Serie = '',
    (SELECT LPAD(COALESCE(MAX(CAST(s.Serie AS UNSIGNED)), 0) + 1, 3, '0')
       FROM VRK.BpeControleSerie s
      WHERE s.CNPJ = NEW.CNPJ AND s.TipoAmbiente = NEW.TipoAmbiente),
    NEW.Serie);
