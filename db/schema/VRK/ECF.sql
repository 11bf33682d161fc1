-- Fiscal printers, their items, documents, confirmations, day-closing reports and Bloco X files.

-- Fiscal printers (ECF) of an agency, the fiscal counters of a ticket printed on one, and
-- the address its receipt heads with.
CREATE TABLE IF NOT EXISTS VRK.ECF (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ECF_Seccionamento (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ECFItem (
  Id INT NOT NULL AUTO_INCREMENT,
  ECF_Id INT NOT NULL,
  -- The issuing company's person (its PessoaEmpresa.Codigo is the company code).
  Pessoa_Id INT NULL,
  Serial VARCHAR(20) NULL,
  Porta VARCHAR(5) NULL,
  -- Point of sale within the agency, and the printer's sequence there (the ticket model
  -- is "ECF" + agency code + sequence).
  PDV INT NULL,
  Sequencial INT NULL,
  Serie VARCHAR(5) NULL,
  NumeroBilhete INT NULL,
  TipoECF VARCHAR(20) NULL,
  ModeloECF VARCHAR(40) NULL,
  MarcaECF VARCHAR(40) NULL,
  NumeroOrdemUsuarioECF INT NULL,
  MFAdicional VARCHAR(1) NULL,
  NSerieCrip VARCHAR(100) NULL,
  GTCrip VARCHAR(100) NULL,
  ICMS DECIMAL(10,2) NULL,
  -- The printer's software version, written into its Bloco X file.
  VersaoSB VARCHAR(20) NULL,
  PRIMARY KEY (Id),
  KEY IX_ECFItem_ECF (ECF_Id),
  KEY IX_ECFItem_Serial (Serial, PDV)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Non-fiscal documents printed on a printer (management reports, credit and debit
-- vouchers), each linked to the coupon it belongs to when it has one. Append-only.
CREATE TABLE IF NOT EXISTS VRK.ECFItem_RG (
  Id INT NOT NULL AUTO_INCREMENT,
  ECFItem_Id INT NOT NULL DEFAULT 0,
  DataRegistro DATE NULL,
  HoraRegistro TIME NULL,
  COO VARCHAR(10) NULL,
  CDC VARCHAR(10) NULL,
  TipoDoc VARCHAR(10) NULL,
  GRG VARCHAR(10) NULL,
  GNF VARCHAR(10) NULL,
  CRZ VARCHAR(10) NULL,
  Valor DOUBLE NULL,
  Totalizador DOUBLE NULL,
  Agencia VARCHAR(10) NULL,
  VendaItemECF_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_ECFItem_RG_Agencia (Agencia, DataRegistro),
  KEY IX_ECFItem_RG_ECFItem (ECFItem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Whether the point of sale confirmed a coupon: one row per printer, COO and CCF, the
-- last report winning.
CREATE TABLE IF NOT EXISTS VRK.ECFItem_Confirmado (
  Id INT NOT NULL AUTO_INCREMENT,
  ECFItem_Id INT NOT NULL DEFAULT 0,
  COO VARCHAR(10) NOT NULL,
  CCF VARCHAR(10) NOT NULL,
  Confirmado TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_ECFItem_Confirmado (ECFItem_Id, COO, CCF)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Descriptions of printer items the point of sale shows; the server only reads them.
CREATE TABLE IF NOT EXISTS VRK.ECFItemDescricao (
  Id INT NOT NULL AUTO_INCREMENT,
  Campo VARCHAR(40) NULL,
  Descricao VARCHAR(200) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The day-closing report (Redução Z) of a printer, stored once per printer, emission date
-- and CRZ; the highest Id of a printer is its last one. DataMovimento keeps the day of
-- sales alone, which is what the registers compare it with.
CREATE TABLE IF NOT EXISTS VRK.ECFItemReducaoZ (
  Id INT NOT NULL AUTO_INCREMENT,
  ECFItem_Id INT NOT NULL DEFAULT 0,
  DataEmissao DATE NOT NULL,
  HoraEmissao TIME NULL,
  CRZ VARCHAR(10) NOT NULL,
  COO VARCHAR(10) NULL,
  CRO VARCHAR(10) NULL,
  DataMovimento DATE NULL,
  VendaBrutaDiaria BIGINT NULL,
  ParametrosECF_ISSQN INT NULL,
  TotalizadorParcial BIGINT NULL,
  ValorAcumulado DOUBLE NULL,
  RegistroP2 TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_ECFItemReducaoZ (ECFItem_Id, DataEmissao, CRZ),
  KEY IX_ECFItemReducaoZ_Movimento (ECFItem_Id, DataMovimento)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One Bloco X file to send to the state tax authority per Redução Z: pending (Enviado 0)
-- until a transmission stores the authority's receipt.
CREATE TABLE IF NOT EXISTS VRK.BlocoX (
  Id INT NOT NULL AUTO_INCREMENT,
  ECFItem_Id INT NOT NULL DEFAULT 0,
  ECFItemReducaoZ_Id INT NOT NULL,
  VersaoER VARCHAR(10) NULL,
  CertificadoCaminho VARCHAR(255) NULL,
  CertificadoSenha VARCHAR(100) NULL,
  CertificadoNumeroSerie VARCHAR(100) NULL,
  Estabelecimento_IE VARCHAR(20) NULL,
  Estabelecimento_CNPJ VARCHAR(14) NULL,
  Estabelecimento_Nome VARCHAR(100) NULL,
  PAFECF_Versao VARCHAR(10) NULL,
  PAFECF_NumeroCredenciamento VARCHAR(20) NULL,
  PAFECF_NomeComercial VARCHAR(60) NULL,
  PAFECF_NomeEmpresaDesenvolvedor VARCHAR(100) NULL,
  PAFECF_CNPJDesenvolvedor VARCHAR(14) NULL,
  DataEmissao DATE NULL,
  Enviado TINYINT(1) NOT NULL DEFAULT 0,
  DataHoraEnvioFisco DATETIME NULL,
  ReciboFisco VARCHAR(255) NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_BlocoX_ReducaoZ (ECFItemReducaoZ_Id),
  KEY IX_BlocoX_Pendente (ECFItem_Id, Enviado)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
