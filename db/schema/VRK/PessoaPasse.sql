-- Free passes: categories, situations, validity periods, companions, agencies, states and
-- the tickets issued.

-- A validity period (of fares, schedules, ...): from a date and time to an optional end.
CREATE TABLE IF NOT EXISTS VRK.Vigencia (
  Id INT NOT NULL AUTO_INCREMENT,
  DataInicial DATE NULL,
  HoraInicial TIME NULL,
  ObsInicial VARCHAR(255) NULL,
  DataFinal DATE NULL,
  HoraFinal TIME NULL,
  ObsFinal VARCHAR(255) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A validity that was called off.
CREATE TABLE IF NOT EXISTS VRK.VigenciaCancel (
  Id INT NOT NULL AUTO_INCREMENT,
  Vigencia_Id INT NOT NULL,
  Usuario_Id INT NULL,
  DataCancel DATE NULL,
  HoraCancel TIME NULL,
  Obs VARCHAR(255) NULL,
  PRIMARY KEY (Id),
  KEY IX_VigenciaCancel_Vigencia (Vigencia_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaPasse (
  Id INT NOT NULL AUTO_INCREMENT,
  -- A pass may be kept without a number; the duplicate check reads an empty one as "any".
  Numero VARCHAR(30) NULL,
  Tipo VARCHAR(30) NOT NULL,
  Confirmado TINYINT(1) NOT NULL DEFAULT 0,
  Pessoa_Id_Beneficiario INT NOT NULL,
  Pessoa_Id_Instituicao INT NOT NULL,
  PasseLivreDigital TINYINT(1) NOT NULL DEFAULT 0,
  ObrigatorioAcompanhante TINYINT(1) NOT NULL DEFAULT 0,
  NecessidadeDeAuxilioNoEmbarque INT NULL,
  TipoDeAuxilioNoEmbarque INT NULL,
  DataEmissao DATE NULL,
  Obs VARCHAR(100) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaPasse_Numero (Numero),
  KEY IX_PessoaPasse_Beneficiario (Pessoa_Id_Beneficiario),
  KEY IX_PessoaPasse_Instituicao (Pessoa_Id_Instituicao)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaPasseSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaPasse_Id INT NOT NULL,
  Situacao VARCHAR(30) NOT NULL,
  Obs VARCHAR(255) NULL,
  DataOperacao DATE NULL,
  HoraOperacao TIME NULL,
  Usuario_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaPasseSituacao_Passe (PessoaPasse_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaPasseVigencia (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaPasse_Id INT NOT NULL,
  Vigencia_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaPasseVigencia_Passe (PessoaPasse_Id),
  KEY IX_PessoaPasseVigencia_Vigencia (Vigencia_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaPasseCategoria (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaPasse_Id INT NOT NULL,
  TipoVeiculo_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaPasseCategoria_Passe (PessoaPasse_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaPasseAcompanhante (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaPasse_Id INT NOT NULL,
  Nome VARCHAR(100) NOT NULL,
  Documento VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaPasseAcompanhante_Passe (PessoaPasse_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaPasseUF (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaPasse_Id INT NOT NULL,
  UF_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaPasseUF_Passe (PessoaPasse_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaPasseSeccionamento (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaPasse_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaPasseSeccionamento_Passe (PessoaPasse_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Tickets issued under a pass.
CREATE TABLE IF NOT EXISTS VRK.PessoaPassePassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaPasse_Id INT NOT NULL,
  MSGPA50_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaPassePassagem_Passe (PessoaPasse_Id),
  KEY IX_PessoaPassePassagem_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- How many open free tickets of a type a customer may hold, per itinerary and in all.
CREATE TABLE IF NOT EXISTS VRK.TipoBilheteQtdMarcacao (
  Id INT NOT NULL AUTO_INCREMENT,
  TipoBilhete_Id INT NOT NULL,
  QtdItinerario INT NOT NULL DEFAULT 1,
  QtdTotal INT NOT NULL DEFAULT 4,
  PRIMARY KEY (Id),
  KEY IX_TipoBilheteQtdMarcacao_Tipo (TipoBilhete_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
