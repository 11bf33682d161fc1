-- Tables of the monitor module and of the ticket history: the client versions the
-- monitor reports, the legacy ticket table and its history lines, and the lines,
-- companies, places and routes that the line and agency look-ups of the base library
-- read. Only the columns the code uses; the files loaded after this one add the columns
-- their own modules read. The agency and company tables belong to the service host's
-- file (20_host.sql): the look-ups only add the columns they join on.

-- Client versions published for update; Sistema_Id 2 is the point-of-sale client.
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

-- The legacy ticket table: its key is company code, model, series and form number, all
-- fixed-width texts (company zero-filled to 5, model blank-filled to 10, series to 5,
-- number zero-filled to 10).
CREATE TABLE IF NOT EXISTS DaROD.MSGPA50 (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(5) NOT NULL,
  Modelo VARCHAR(10) NOT NULL,
  Serie VARCHAR(5) NOT NULL,
  Bilhete VARCHAR(10) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_MSGPA50_Bilhete (Codigo, Modelo, Serie, Bilhete)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- History lines of a ticket, numbered "01".."99" per ticket key. The unique key is the
-- last guard against two writers sharing an order number.
CREATE TABLE IF NOT EXISTS DaROD.MSATA63 (
  Id INT NOT NULL AUTO_INCREMENT,
  cCodigo VARCHAR(5) NOT NULL,
  cMod VARCHAR(10) NOT NULL,
  cSerie VARCHAR(5) NOT NULL,
  cBilhet VARCHAR(10) NOT NULL,
  cOrdem CHAR(2) NOT NULL,
  mOp TEXT NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_MSATA63_Ordem (cCodigo, cMod, cSerie, cBilhet, cOrdem)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Uf (
  Id INT NOT NULL AUTO_INCREMENT,
  Sigla CHAR(2) NOT NULL,
  Nome VARCHAR(50) NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_Uf_Sigla (Sigla)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Localidade (
  Id INT NOT NULL AUTO_INCREMENT,
  Nome VARCHAR(60) NOT NULL,
  Uf_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_Localidade_Uf (Uf_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS Localidade_Id INT NULL;

CREATE TABLE IF NOT EXISTS VRK.Pessoa (
  Id INT NOT NULL AUTO_INCREMENT,
  Nome VARCHAR(100) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

ALTER TABLE VRK.PessoaEmpresa ADD COLUMN IF NOT EXISTS Pessoa_Id INT NULL;
ALTER TABLE VRK.PessoaEmpresa ADD INDEX IF NOT EXISTS IX_PessoaEmpresa_Pessoa (Pessoa_Id);

-- A line: its operating company (a person with a company row), the company that ran it
-- before, and its first and last agencies.
CREATE TABLE IF NOT EXISTS VRK.Linha (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NOT NULL,
  Pessoa_Id INT NULL,
  EmpresaAnterior_Id INT NULL,
  SeccionamentoOrigem_Id INT NULL,
  SeccionamentoDestino_Id INT NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_Linha_Codigo (Codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The routes a line runs and the agencies of each route.
CREATE TABLE IF NOT EXISTS VRK.ItinerarioLinhaRota (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  Rota_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ItinerarioLinhaRota_Linha (Linha_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ComplementoRota (
  Id INT NOT NULL AUTO_INCREMENT,
  Rota_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ComplementoRota_Rota (Rota_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Distance of each agency of a route from the start, per direction ('1' outward, '2'
-- return).
CREATE TABLE IF NOT EXISTS VRK.LinhaKmTempo (
  Id INT NOT NULL AUTO_INCREMENT,
  ItinerarioLinhaRota_Id INT NOT NULL,
  ComplementoRota_Id INT NOT NULL,
  Sentido CHAR(1) NOT NULL,
  KmPercurso DECIMAL(10,2) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_LinhaKmTempo_Itinerario (ItinerarioLinhaRota_Id, Sentido)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
