-- The BP-e module: the queues an outside agent drains, the ticket events, the additional
-- texts of a ticket's BP-e, the numbers already used and the guard of a series' numbers;
-- and the BP-e service's own tables, read in place by the module (written by the service).

ALTER TABLE VRK.VendaItemBPe ADD COLUMN IF NOT EXISTS DataHoraAutorizacao DATETIME NULL;
-- The BP-e event the service recorded on the item (110111 cancellation, 110115 no-show,
-- 110116 seat change).
ALTER TABLE VRK.VendaItemBPe ADD COLUMN IF NOT EXISTS TipoEvento INT NULL;
ALTER TABLE VRK.VendaItemBPe ADD INDEX IF NOT EXISTS IX_VendaItemBPe_ChaveAcesso (ChaveAcesso);

ALTER TABLE VRK.PrefixoLinha ADD COLUMN IF NOT EXISTS Ativo TINYINT(1) NOT NULL DEFAULT 1;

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

-- Events of a ticket done at an agency (Tipo "1": seat change).
CREATE TABLE IF NOT EXISTS VRK.PassagemEvento (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Usuario_Id INT NULL,
  Agencia_Id INT NULL,
  Tipo VARCHAR(10) NOT NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_PassagemEvento_Passagem (MSGPA50_Id)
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

-- ---- The BP-e service's database (read in place) ----------------------------------------------

CREATE TABLE IF NOT EXISTS BPe.ChaveAcesso (
  Id INT NOT NULL AUTO_INCREMENT,
  TipoAmbiente TINYINT NOT NULL,
  Chave VARCHAR(44) NOT NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_ChaveAcesso_Chave (Chave, TipoAmbiente)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS BPe.Transacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Protocolo VARCHAR(20) NULL,
  ChaveAcesso_Id INT NOT NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_Transacao_Protocolo (Protocolo),
  KEY IX_Transacao_ChaveAcesso (ChaveAcesso_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS BPe.Evento (
  Id INT NOT NULL AUTO_INCREMENT,
  ChaveAcesso_Id INT NOT NULL,
  TipoEvento VARCHAR(30) NOT NULL,
  Protocolo VARCHAR(20) NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_Evento_ChaveAcesso (ChaveAcesso_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- An issued BP-e: its boarding time, local to FusoHorario (an offset such as '-03:00').
CREATE TABLE IF NOT EXISTS BPe.BPE (
  Id INT NOT NULL AUTO_INCREMENT,
  ChaveAcesso_Id INT NOT NULL,
  DataHoraEmbarque DATETIME NULL,
  FusoHorario VARCHAR(6) NULL,
  PRIMARY KEY (Id),
  KEY IX_BPE_ChaveAcesso (ChaveAcesso_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
