-- Places, states, countries, regions, postal codes, streets and districts.

CREATE TABLE IF NOT EXISTS VRK.Uf (
  Id INT NOT NULL AUTO_INCREMENT,
  Sigla CHAR(2) NOT NULL,
  Nome VARCHAR(50) NULL,
  PaisRegiao_Id INT NULL,
  -- ICMS rate of interstate sales leaving the state (percent).
  ICMSSaida DECIMAL(5,2) NULL,
  Pais_Id INT NULL,
  Regiao_Id INT NULL,
  TimeZone INT NULL,
  -- One TEF/PIX store per company in this state.
  LojaTEF_MultiEmpresa TINYINT(1) NOT NULL DEFAULT 0,
  -- Percentage of the fare that makes the ICMS base inside the state (NULL or 0: the whole fare).
  AliquotaReducaoBaseCalculo DECIMAL(9,4) NULL,
  InformacaoAdicionalReducaoBaseCalculo VARCHAR(500) NULL,
  CodigoIBGE INT NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_Uf_Sigla (Sigla)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Localidade (
  Id INT NOT NULL AUTO_INCREMENT,
  Nome VARCHAR(60) NOT NULL,
  Uf_Id INT NULL,
  CodigoIBGE INT NULL,
  -- 0: the place has one postal code for all of it (LocalidadeCEP); otherwise its streets
  -- carry their own codes (LocalidadeLogradouro).
  TipoCEP TINYINT NOT NULL DEFAULT 0,
  GeoLocalizacao POINT NULL,
  -- Offset of the place from standard time, in minutes (NULL counts as 0).
  FusoHorario INT NULL,
  PRIMARY KEY (Id),
  KEY IX_Localidade_Uf (Uf_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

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

-- Holidays: 'Fixo' on a day and month every year, 'Móvel' on one date; UF_Id NULL for a
-- national holiday.
CREATE TABLE IF NOT EXISTS VRK.Feriado (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NULL,
  Tipo VARCHAR(10) NOT NULL,
  DataMovel DATE NULL,
  Dia TINYINT NULL,
  Mes TINYINT NULL,
  UF_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_Feriado_Fixo (Mes, Dia),
  KEY IX_Feriado_Movel (DataMovel)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Daylight-saving periods (in standard time) and the places they apply to.
CREATE TABLE IF NOT EXISTS VRK.HorarioVerao (
  Id INT NOT NULL AUTO_INCREMENT,
  DataInicial DATE NOT NULL,
  HoraInicial TIME NOT NULL DEFAULT '00:00:00',
  DataFinal DATE NOT NULL,
  HoraFinal TIME NOT NULL DEFAULT '23:59:59',
  DiferencaFuso INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.HorarioVeraoLocalidade (
  Id INT NOT NULL AUTO_INCREMENT,
  Localidade_Id INT NOT NULL,
  HorarioVerao_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioVeraoLocalidade_Localidade (Localidade_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
