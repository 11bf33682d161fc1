-- Tables of the principal module's small services: place, postal-code and country
-- look-ups, line prefixes and regulators, company documents, telephone extensions,
-- screen sizes and satisfaction surveys of terminals, validity periods, voucher printing
-- settings, municipal invoicing companies and the offline data of BP-e contingency.
-- Tables created by earlier files (agencies, places, states, lines, persons, users) only
-- get the columns these services read, added when missing. Re-runnable.

-- ---- Agencies, places, states, countries ----------------------------------------------

ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS Tipo VARCHAR(30) NULL;
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS eRodoviaria TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS eEmbarqueDesembarque TINYINT(1) NOT NULL DEFAULT 0;
-- The agency's own person (its legal entity), sent with the contingency data.
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS Pessoa_Id INT NULL;

CREATE TABLE IF NOT EXISTS VRK.Pais (
  Id INT NOT NULL AUTO_INCREMENT,
  Sigla VARCHAR(3) NULL,
  Nome VARCHAR(60) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Regiao (
  Id INT NOT NULL AUTO_INCREMENT,
  Nome VARCHAR(60) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A region of a country; a state belongs to one.
CREATE TABLE IF NOT EXISTS VRK.PaisRegiao (
  Id INT NOT NULL AUTO_INCREMENT,
  Pais_Id INT NOT NULL,
  Regiao_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_PaisRegiao_Pais (Pais_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

ALTER TABLE VRK.Uf ADD COLUMN IF NOT EXISTS PaisRegiao_Id INT NULL;
-- ICMS rate of interstate sales leaving the state (percent).
ALTER TABLE VRK.Uf ADD COLUMN IF NOT EXISTS ICMSSaida DECIMAL(5,2) NULL;

ALTER TABLE VRK.Localidade ADD COLUMN IF NOT EXISTS CodigoIBGE INT NULL;
-- 0: the place has one postal code for all of it (LocalidadeCEP); otherwise its streets
-- carry their own codes (LocalidadeLogradouro).
ALTER TABLE VRK.Localidade ADD COLUMN IF NOT EXISTS TipoCEP TINYINT NOT NULL DEFAULT 0;
ALTER TABLE VRK.Localidade ADD COLUMN IF NOT EXISTS GeoLocalizacao POINT NULL;

-- ---- Postal codes ----------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS VRK.LocalidadeCEP (
  Id INT NOT NULL AUTO_INCREMENT,
  Localidade_Id INT NOT NULL,
  CEP VARCHAR(9) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_LocalidadeCEP_Localidade (Localidade_Id),
  KEY IX_LocalidadeCEP_CEP (CEP)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Bairro (
  Id INT NOT NULL AUTO_INCREMENT,
  Nome VARCHAR(72) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A district of a place.
CREATE TABLE IF NOT EXISTS VRK.LocalidadeBairro (
  Id INT NOT NULL AUTO_INCREMENT,
  Localidade_Id INT NOT NULL,
  Bairro_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_LocalidadeBairro_Localidade (Localidade_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Logradouro (
  Id INT NOT NULL AUTO_INCREMENT,
  Nome VARCHAR(100) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A street of a place with its own postal code, from its initial to its final district.
CREATE TABLE IF NOT EXISTS VRK.LocalidadeLogradouro (
  Id INT NOT NULL AUTO_INCREMENT,
  Localidade_Id INT NOT NULL,
  Logradouro_Id INT NOT NULL,
  LocalidadeBairro_Id_Inicial INT NULL,
  LocalidadeBairro_Id_Final INT NULL,
  Complemento VARCHAR(100) NULL,
  CEP VARCHAR(9) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_LocalidadeLogradouro_CEP (CEP)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Post offices and other operational units with a code of their own.
CREATE TABLE IF NOT EXISTS VRK.UnidadeOperacionalCEP (
  Id INT NOT NULL AUTO_INCREMENT,
  Localidade_Id INT NOT NULL,
  LocalidadeBairro_Id INT NULL,
  LocalidadeLogradouro_Id INT NULL,
  Nome VARCHAR(100) NULL,
  Complemento VARCHAR(100) NULL,
  CaixaPostal VARCHAR(1) NULL,
  CEP VARCHAR(9) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_UnidadeOperacionalCEP_CEP (CEP)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.CaixaPostalComunitaria (
  Id INT NOT NULL AUTO_INCREMENT,
  Localidade_Id INT NOT NULL,
  Nome VARCHAR(100) NULL,
  CEP VARCHAR(9) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_CaixaPostalComunitaria_CEP (CEP)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Addressees large enough to have a code of their own.
CREATE TABLE IF NOT EXISTS VRK.GrandeUsuarioCep (
  Id INT NOT NULL AUTO_INCREMENT,
  Localidade_Id INT NOT NULL,
  LocalidadeBairro_Id INT NULL,
  LocalidadeLogradouro_Id INT NULL,
  Nome VARCHAR(100) NULL,
  Complemento VARCHAR(100) NULL,
  CEP VARCHAR(9) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_GrandeUsuarioCep_CEP (CEP)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Persons and companies -------------------------------------------------------------

ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS NomeUsual VARCHAR(60) NULL;

CREATE TABLE IF NOT EXISTS VRK.PessoaJuridica (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.PessoaJuridica ADD COLUMN IF NOT EXISTS CNPJ VARCHAR(18) NULL;
ALTER TABLE VRK.PessoaJuridica ADD INDEX IF NOT EXISTS IX_PessoaJuridica_CNPJ (CNPJ);

CREATE TABLE IF NOT EXISTS VRK.PessoaFisica (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS CPF VARCHAR(14) NULL;
ALTER TABLE VRK.PessoaFisica ADD INDEX IF NOT EXISTS IX_PessoaFisica_CPF (CPF);

-- Telephone extension of an employee (a person) and the telephony account behind it.
CREATE TABLE IF NOT EXISTS VRK.VoipRamal (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  Ramal VARCHAR(20) NULL,
  PRIMARY KEY (Id),
  KEY IX_VoipRamal_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.VoipRamal ADD COLUMN IF NOT EXISTS Usuario VARCHAR(60) NULL;
ALTER TABLE VRK.VoipRamal ADD COLUMN IF NOT EXISTS Senha VARCHAR(60) NULL;
ALTER TABLE VRK.VoipRamal ADD COLUMN IF NOT EXISTS URL VARCHAR(200) NULL;

-- Users and employees come with the login's and the user module's files; these lines only
-- let this file load on its own and add what the look-ups read.
CREATE TABLE IF NOT EXISTS VRK.Usuarios (
  IdUser INT NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (IdUser)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Login VARCHAR(35) NULL;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Nome VARCHAR(60) NULL;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Tipo CHAR(1) NOT NULL DEFAULT 'U';
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Ativo TINYINT(1) NOT NULL DEFAULT 1;
ALTER TABLE VRK.Usuarios ADD COLUMN IF NOT EXISTS Seccionamento_Id INT NULL;

CREATE TABLE IF NOT EXISTS VRK.PessoaFuncionario (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.PessoaFuncionario ADD COLUMN IF NOT EXISTS CodigoSAT VARCHAR(10) NULL;
ALTER TABLE VRK.PessoaFuncionario ADD COLUMN IF NOT EXISTS TipoRMD VARCHAR(2) NULL;

-- ---- Lines, vehicle types, regulators, trips --------------------------------------------

ALTER TABLE VRK.Linha ADD COLUMN IF NOT EXISTS Situacao VARCHAR(20) NOT NULL DEFAULT 'Normal';
ALTER TABLE VRK.Linha ADD COLUMN IF NOT EXISTS Tipo VARCHAR(20) NOT NULL DEFAULT 'Rodoviário';
ALTER TABLE VRK.Linha ADD COLUMN IF NOT EXISTS PoderConcedente_Id INT NULL;

-- The regulator a line answers to; UF_Id is set for a state regulator.
CREATE TABLE IF NOT EXISTS VRK.PoderConcedente (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NOT NULL,
  UF_Id INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- BP-e type of service of a vehicle category.
CREATE TABLE IF NOT EXISTS VRK.TipoServicoBPe (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(2) NOT NULL,
  Descricao VARCHAR(60) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Vehicle type; CategoriaSAT is the category code the tickets carry.
CREATE TABLE IF NOT EXISTS VRK.TipoVeiculo (
  Id INT NOT NULL AUTO_INCREMENT,
  CategoriaSAT VARCHAR(2) NOT NULL,
  Descricao_Empresa VARCHAR(60) NULL,
  Descricao_Reduzida VARCHAR(20) NULL,
  TipoServicoBPe_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_TipoVeiculo_CategoriaSAT (CategoriaSAT)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A vehicle type as a regulator knows it.
CREATE TABLE IF NOT EXISTS VRK.VeiculoPoderConcedente (
  Id INT NOT NULL AUTO_INCREMENT,
  TipoVeiculo_Id INT NOT NULL,
  PoderConcedente_Id INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The prefix (registration number) of a line for a vehicle type.
CREATE TABLE IF NOT EXISTS VRK.PrefixoLinha (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  VeiculoPoderConcedente_Id INT NOT NULL,
  Prefixo VARCHAR(15) NULL,
  PrefixoANTT VARCHAR(15) NULL,
  PRIMARY KEY (Id),
  KEY IX_PrefixoLinha_Linha (Linha_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Viagem (
  Id INT NOT NULL AUTO_INCREMENT,
  MapaViagem INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Terminals' screens and surveys, validity periods, voucher printing --------------------

CREATE TABLE IF NOT EXISTS VRK.TamanhoTela (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Terminal_Nome VARCHAR(60) NOT NULL,
  Tamanho_Largura INT NOT NULL,
  Tamanho_Altura INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_TamanhoTela_Terminal (Terminal_Nome, Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PesquisaSatisfacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Usuario_Id INT NOT NULL,
  FormularioUrl VARCHAR(500) NULL,
  DataHoraRegistro DATETIME NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PesquisaSatisfacao_Usuario (Usuario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A validity period (of fares, schedules, ...): from a date and time to an optional end.
CREATE TABLE IF NOT EXISTS VRK.Vigencia (
  Id INT NOT NULL AUTO_INCREMENT,
  DataInicial DATE NOT NULL,
  HoraInicial TIME NULL,
  ObsInicial VARCHAR(255) NULL,
  DataFinal DATE NULL,
  HoraFinal TIME NULL,
  ObsFinal VARCHAR(255) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Trips whose tickets an agency prints a voucher for.
CREATE TABLE IF NOT EXISTS VRK.ConfigEmitirVoucherImprimir (
  Id INT NOT NULL AUTO_INCREMENT,
  Agencia_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ConfigEmitirVoucherImprimir_Agencia (Agencia_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ConfigEmitirVoucherImprimirItem (
  Id INT NOT NULL AUTO_INCREMENT,
  ConfigEmitirVoucherImprimir_Id INT NOT NULL,
  Viagem_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ConfigEmitirVoucherImprimirItem_Config (ConfigEmitirVoucherImprimir_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The ticket columns the voucher settings list.
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Linha VARCHAR(5) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Sentido CHAR(1) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Saida DATE NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS HoraInic CHAR(5) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS HoraPar CHAR(5) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Viagem VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Viagem_Id INT NULL;
ALTER TABLE DaROD.MSGPA50 ADD INDEX IF NOT EXISTS IX_MSGPA50_Viagem (Viagem_Id);

-- ---- Municipal service invoices (NFS-e) ---------------------------------------------------

-- A company that issues service invoices for the agencies that sell for it.
CREATE TABLE IF NOT EXISTS VRK.NFSeEmpresa (
  Id INT NOT NULL AUTO_INCREMENT,
  EmpresaAgenciadora_Codigo VARCHAR(10) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The states where it does.
CREATE TABLE IF NOT EXISTS VRK.NFSeEmpresaUF (
  Id INT NOT NULL AUTO_INCREMENT,
  NFSeEmpresa_Id INT NOT NULL,
  UF_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_NFSeEmpresaUF_Empresa (NFSeEmpresa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- BP-e issuers ---------------------------------------------------------------------------

-- A company that issues BP-e, with the fiscal data the documents carry.
CREATE TABLE IF NOT EXISTS VRK.BPeEmpresa (
  Id INT NOT NULL AUTO_INCREMENT,
  Empresa_Codigo VARCHAR(10) NOT NULL,
  CNPJ VARCHAR(14) NOT NULL,
  IE VARCHAR(20) NULL,
  IM VARCHAR(20) NULL,
  RazaoSocial VARCHAR(100) NOT NULL,
  NomeFantasia VARCHAR(60) NULL,
  Logradouro VARCHAR(100) NULL,
  Numero VARCHAR(10) NULL,
  Bairro VARCHAR(60) NULL,
  CEP VARCHAR(9) NULL,
  Localidade_Id INT NULL,
  TAR VARCHAR(20) NULL,
  CRT INT NULL,
  CNAE INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
