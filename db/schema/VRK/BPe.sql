-- Electronic tickets (BP-e) of this schema: issuing companies, series, numbers kept,
-- events, configuration; service-invoice companies.

-- BP-e type of service of a vehicle category.
CREATE TABLE IF NOT EXISTS VRK.TipoServicoBPe (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(2) NOT NULL,
  Descricao VARCHAR(60) NOT NULL,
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

-- Regions of agencies: an agency belongs to a pole, a pole to a regional office (CEEM).
CREATE TABLE IF NOT EXISTS VRK.CEEM (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(50) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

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

-- Which BP-e issuer issues the documents of a company at an agency (no agency: at every
-- agency without a row of its own).
CREATE TABLE IF NOT EXISTS VRK.BPeEmpresaSeccionamento (
  Id INT NOT NULL AUTO_INCREMENT,
  BPeEmpresa_Id INT NOT NULL,
  Empresa_Codigo VARCHAR(10) NOT NULL,
  Seccionamento_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_BPeEmpresaSeccionamento_Empresa (Empresa_Codigo, Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- When a BP-e is issued: by agency, trip, boarding stop, ticket type and a minimum fare;
-- NULL matches anything.
CREATE TABLE IF NOT EXISTS VRK.ConfigEmitirBPe (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NULL,
  Viagem_Id INT NULL,
  Embarque_Id INT NULL,
  TipoBilhete_Codigo VARCHAR(2) NULL,
  TarifaMinima DECIMAL(12,2) NULL,
  EmitirBPe TINYINT(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Deferred events (a no-show while boarding is ahead): one per key and kind.
CREATE TABLE IF NOT EXISTS VRK.BPeAgenteEvento (
  Id INT NOT NULL AUTO_INCREMENT,
  Evento VARCHAR(30) NOT NULL,
  ChaveAcesso VARCHAR(44) NOT NULL,
  JSON TEXT NULL,
  DataHoraRegistro DATETIME NULL,
  MSGPA50_Id INT NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_BPeAgenteEvento_Chave (ChaveAcesso, Evento),
  KEY IX_BPeAgenteEvento_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Issue requests of voucher tickets: one per ticket.
CREATE TABLE IF NOT EXISTS VRK.BPeAgenteEmissaoVoucher (
  Id INT NOT NULL AUTO_INCREMENT,
  JSON MEDIUMTEXT NULL,
  MSGPA50_Id INT NOT NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_BPeAgenteEmissaoVoucher_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Additional texts of a ticket's BP-e: one row per ticket.
CREATE TABLE IF NOT EXISTS VRK.BPeComplemento (
  Id INT NOT NULL AUTO_INCREMENT,
  Passagem_Id INT NOT NULL,
  InformacoesAdicionaisFisco TEXT NULL,
  InformacoesAdicionaisContribuinte TEXT NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_BPeComplemento_Passagem (Passagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- BP-e numbers already used, per emitting company (CNPJ) and series.
CREATE TABLE IF NOT EXISTS VRK.bpehistorico (
  Id INT NOT NULL AUTO_INCREMENT,
  CNPJ VARCHAR(14) NOT NULL,
  Serie CHAR(3) NOT NULL,
  Numero INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_bpehistorico_Numero (CNPJ, Serie, Numero)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The guard of a series' numbers: a ticket's series and number are written with this row
-- locked, so two sessions never give one number to two tickets.
CREATE TABLE IF NOT EXISTS VRK.BPeNumeroGuarda (
  Codigo VARCHAR(5) NOT NULL,
  Modelo VARCHAR(10) NOT NULL,
  Serie VARCHAR(5) NOT NULL,
  Vezes INT NOT NULL DEFAULT 1,
  PRIMARY KEY (Codigo, Modelo, Serie)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

DELIMITER //
CREATE OR REPLACE TRIGGER VRK.TG_BpeControleSerie_Serie
  BEFORE INSERT ON VRK.BpeControleSerie FOR EACH ROW
  SET NEW.Serie = IF(NEW.Serie IS NULL OR NEW.Serie = '',
    (SELECT LPAD(COALESCE(MAX(CAST(s.Serie AS UNSIGNED)), 0) + 1, 3, '0')
       FROM VRK.BpeControleSerie s
      WHERE s.CNPJ = NEW.CNPJ AND s.TipoAmbiente = NEW.TipoAmbiente),
    NEW.Serie) //
DELIMITER ;

-- What a state's BP-e calls a row's field (an agency's code or name) when it differs from ours.
CREATE TABLE IF NOT EXISTS VRK.BPeMapeamentoCampoUF (
  Id INT NOT NULL AUTO_INCREMENT,
  UF_Id INT NOT NULL,
  Tabela VARCHAR(50) NOT NULL,
  Registro_Id INT NOT NULL,
  Campo VARCHAR(50) NOT NULL,
  Valor VARCHAR(100) NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_BPeMapeamentoCampoUF (UF_Id, Tabela, Registro_Id, Campo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
