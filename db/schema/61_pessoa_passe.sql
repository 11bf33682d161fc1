-- Free passes and what the person module's pass, passenger, erasure and outside-service
-- operations read: the pass details (states, agencies, categories, companions, validity
-- periods and their cancellations, issued tickets), dependants, cards, contacts, employee
-- audit rows, earlier CPF consultations, ticket links and boarding items, the marking
-- limits per ticket type. Tables another file owns only gain columns and indexes here.
-- A validity period may start open (no start limit), so Vigencia.DataInicial is nullable.

ALTER TABLE VRK.PessoaPasse ADD COLUMN IF NOT EXISTS DataEmissao DATE NULL;
ALTER TABLE VRK.PessoaPasse ADD COLUMN IF NOT EXISTS Obs VARCHAR(100) NULL;
-- A pass may be kept without a number; the duplicate check reads an empty one as "any".
ALTER TABLE VRK.PessoaPasse MODIFY Numero VARCHAR(30) NULL;
ALTER TABLE VRK.PessoaPasse ADD INDEX IF NOT EXISTS IX_PessoaPasse_Instituicao (Pessoa_Id_Instituicao);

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

ALTER TABLE VRK.Vigencia MODIFY DataInicial DATE NULL;
ALTER TABLE VRK.VigenciaCancel ADD COLUMN IF NOT EXISTS Usuario_Id INT NULL;
ALTER TABLE VRK.VigenciaCancel ADD COLUMN IF NOT EXISTS DataCancel DATE NULL;
ALTER TABLE VRK.VigenciaCancel ADD COLUMN IF NOT EXISTS HoraCancel TIME NULL;
ALTER TABLE VRK.VigenciaCancel ADD COLUMN IF NOT EXISTS Obs VARCHAR(255) NULL;

-- Dependants of a physical person.
CREATE TABLE IF NOT EXISTS VRK.PessoaDependente (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaFisica_Id INT NOT NULL,
  Nome VARCHAR(100) NULL,
  Parentesco VARCHAR(30) NULL,
  DataNascimento DATE NULL,
  CPF VARCHAR(14) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaDependente_PessoaFisica (PessoaFisica_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaCartao (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  Numero VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaCartao_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaContato (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  Nome VARCHAR(100) NULL,
  Telefone VARCHAR(20) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaContato_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaFuncionarioAuditoriaLGPD (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaFuncionario_Id INT NOT NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_PessoaFuncionarioAuditoriaLGPD_Funcionario (PessoaFuncionario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Earlier answers of the outside CPF consultation.
CREATE TABLE IF NOT EXISTS VRK.PessoaReceitaFederal (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_CPF VARCHAR(14) NOT NULL,
  Pessoa_Id INT NULL,
  Nome VARCHAR(100) NULL,
  Situacao VARCHAR(60) NULL,
  DataConsulta DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaReceitaFederal_CPF (Pessoa_CPF)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The columns the erasure clears.
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS eMail VARCHAR(100) NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS SenhaWEB VARCHAR(128) NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS Codigo VARCHAR(20) NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS Logo BLOB NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS RamoAtividade_Id INT NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS Tratamento VARCHAR(20) NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS EmissaoRG DATE NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS LocalTrabalho VARCHAR(100) NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS CarteiraTrabalho VARCHAR(20) NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS Serie VARCHAR(10) NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS TituloEleitoral VARCHAR(20) NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS Zona VARCHAR(10) NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS Secao VARCHAR(10) NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS NomePai VARCHAR(100) NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS NomeMae VARCHAR(100) NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS Passaporte VARCHAR(20) NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS CarteiraNacionalHabilitacao VARCHAR(20) NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS Brasileiro TINYINT(1) NULL;
ALTER TABLE VRK.PessoaSituacao ADD COLUMN IF NOT EXISTS Sistema VARCHAR(20) NULL;

-- Tickets: the columns the pass checks compare, links between tickets and boarded tickets.
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Categ VARCHAR(3) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS CodOrig VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS CodDes VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD INDEX IF NOT EXISTS IX_MSGPA50_ViagemData (Viagem);
ALTER TABLE DaROD.MSGPA50Complemento ADD INDEX IF NOT EXISTS IX_MSGPA50Complemento_Pessoa (Pessoa_Id);

ALTER TABLE VRK.PassagemVinculo ADD COLUMN IF NOT EXISTS Passagem_Id_Principal INT NULL;
ALTER TABLE VRK.PassagemVinculo ADD COLUMN IF NOT EXISTS Tipo INT NULL;
ALTER TABLE VRK.PassagemVinculo ADD INDEX IF NOT EXISTS IX_PassagemVinculo_Principal (Passagem_Id_Principal, Tipo);

CREATE TABLE IF NOT EXISTS VRK.EmbarqueItem (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_EmbarqueItem_Passagem (MSGPA50_Id)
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
