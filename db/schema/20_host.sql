-- Tables of the service host: the traces of logged-in client sessions, the agencies and
-- their point-of-sale terminals, ticket types, and what the sale side's look-ups of the
-- service object read. Only the columns the server uses; the files loaded after this one
-- add the columns their own modules read.

CREATE TABLE IF NOT EXISTS VRK.Seccionamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NOT NULL,
  Nome VARCHAR(50) NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_Seccionamento_Codigo (Codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A point-of-sale terminal; its Id is the DataSnap user name the terminal connects with.
CREATE TABLE IF NOT EXISTS VRK.SeccionamentoPdv (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Nome VARCHAR(50) NULL,
  PRIMARY KEY (Id),
  KEY IX_SeccionamentoPdv_Seccionamento (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ControleSessaoDatasnap (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NULL,
  SeccionamentoPdv_Id INT NULL,
  Usuario_Id INT NULL,
  Sessao VARCHAR(80) NOT NULL,
  Servidor VARCHAR(60) NOT NULL,
  Situacao VARCHAR(10) NOT NULL,
  DataHoraInicioSessao DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  DataHoraTerminoSessao DATETIME NULL,
  PRIMARY KEY (Id),
  KEY IX_ControleSessaoDatasnap_Sessao (Sessao),
  KEY IX_ControleSessaoDatasnap_Servidor (Servidor, Situacao)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.TipoBilhete (
  Codigo VARCHAR(2) NOT NULL,
  Descricao VARCHAR(50) NOT NULL,
  PRIMARY KEY (Codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaEmpresa (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NOT NULL,
  Nome VARCHAR(60) NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_PessoaEmpresa_Codigo (Codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Agencies where a company's tickets carry the electronic-boarding fee.
CREATE TABLE IF NOT EXISTS VRK.SeccionamentoCatracaEletronica (
  Id INT NOT NULL AUTO_INCREMENT,
  Empresa_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (Id),
  KEY IX_SeccionamentoCatraca (Empresa_Id, Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Loyalty rules read by the stand-in of Proc_ConsFidelidade (db/routines/20_host.sql).
CREATE TABLE IF NOT EXISTS VRK.Fidelidade (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NOT NULL,
  Tipo VARCHAR(1) NOT NULL,
  Valor DECIMAL(15,2) NOT NULL DEFAULT 0,
  VendaEmAberto TINYINT(1) NOT NULL DEFAULT 0,
  VendaAntecipada TINYINT(1) NOT NULL DEFAULT 0,
  Seccionamento_Id INT NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
