-- Ticket issue: what the substitution questions, the boarding answer and the original
-- ticket's total read.

-- A substitution an operator authorised for a ticket.
CREATE TABLE IF NOT EXISTS VRK.AutorizacaoSubstituicao (
  Id INT NOT NULL AUTO_INCREMENT,
  Passagem_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_AutorizacaoSubstituicao_Passagem (Passagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- What a substitution exemption waives: the fine, the stretch difference, the stretch.
CREATE TABLE IF NOT EXISTS VRK.SubstituicaoIsencao (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(100) NULL,
  eMulta TINYINT(1) NOT NULL DEFAULT 0,
  eDiferenca TINYINT(1) NOT NULL DEFAULT 0,
  eTrecho TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.SubstituicaoIsencao ADD COLUMN IF NOT EXISTS eTrecho TINYINT(1) NOT NULL DEFAULT 0;

-- Stretch-by-stretch sales: one sale, several tickets.
CREATE TABLE IF NOT EXISTS VRK.VendaTrechoItem (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaTrecho_Id INT NOT NULL,
  MSGPA50_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaTrechoItem_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.VendaTrechoItem ADD INDEX IF NOT EXISTS IX_VendaTrechoItem_Venda (VendaTrecho_Id);

-- Boarding lists: the agency of a list and when each ticket boarded.
CREATE TABLE IF NOT EXISTS VRK.Embarque (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.Embarque ADD COLUMN IF NOT EXISTS Seccionamento_Id INT NULL;
ALTER TABLE VRK.EmbarqueItem ADD COLUMN IF NOT EXISTS Embarque_Id INT NULL;
ALTER TABLE VRK.EmbarqueItem ADD COLUMN IF NOT EXISTS DataHoraEmbarque DATETIME NULL;

-- Requisition and contract of a ticket keyed while it was being sold.
CREATE TABLE IF NOT EXISTS VRK.PassagemTemp (
  Id INT NOT NULL AUTO_INCREMENT,
  A50cEmpresa VARCHAR(10) NULL,
  A50cModelo VARCHAR(10) NULL,
  A50cSerie VARCHAR(5) NULL,
  A50cBilhete VARCHAR(10) NULL,
  Requisicao_Id INT NULL,
  Contrato_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_PassagemTemp_Bilhete (A50cEmpresa, A50cModelo, A50cSerie, A50cBilhete)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The passages of an ALP and the tickets issued for them.
CREATE TABLE IF NOT EXISTS VRK.ALPPassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  ALP_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ALPPassagem_ALP (ALP_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS VRK.ALPPassagemEmitida (
  Id INT NOT NULL AUTO_INCREMENT,
  ALPPassagem_Id INT NOT NULL,
  MSGPA50_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ALPPassagemEmitida_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The product kind of a ticket form's product ("Cortesia" counts apart in the summaries).
ALTER TABLE VRK.Produto ADD COLUMN IF NOT EXISTS SubTipo VARCHAR(30) NULL;

-- Ticket types for sale: the sale rule's printing flags and issuing state, the type's
-- classification and whether it may be transferred to another passenger.
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS ImprimirBilhete INT NOT NULL DEFAULT 0;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS ImprimirBilheteMensagem INT NOT NULL DEFAULT 0;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS UFEmitente_Id INT NULL;
ALTER TABLE VRK.TipoBilhete ADD COLUMN IF NOT EXISTS Classificacao VARCHAR(20) NULL;
ALTER TABLE VRK.TipoBilhete ADD COLUMN IF NOT EXISTS Intransferivel TINYINT(1) NOT NULL DEFAULT 0;

-- The platform a trip leaves from at an agency.
ALTER TABLE VRK.ViagemItem ADD COLUMN IF NOT EXISTS Plataforma VARCHAR(10) NULL;
