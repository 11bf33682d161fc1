-- Boarding: the virtual boarding fee's credit batches (schema Embarque_Eletronico), the
-- agencies' pre-printed boarding tickets, the turnstile codes of the city transit, the
-- boarding lists with their items and baggage tags, the tickets of a boarded sale
-- (schema Embarcado), the cancellation record of a ticket and the completion columns of
-- the pending POS cards and cheques.

-- ---- Virtual boarding fee ----
CREATE TABLE IF NOT EXISTS Embarque_Eletronico.tipo_tarifa (
  id INT NOT NULL AUTO_INCREMENT,
  nome VARCHAR(50) NOT NULL,
  gratuidade TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A fee: company (last two digits of its code), boarding town (IBGE code), the greatest
-- distance it covers and the regulator.
CREATE TABLE IF NOT EXISTS Embarque_Eletronico.taxa (
  id INT NOT NULL AUTO_INCREMENT,
  empresa CHAR(2) NOT NULL,
  localidade VARCHAR(10) NOT NULL,
  km INT NOT NULL,
  orgao_regulador VARCHAR(20) NOT NULL,
  id_tipo_tarifa INT NOT NULL,
  PRIMARY KEY (id),
  KEY ix_taxa_busca (empresa, localidade, orgao_regulador, km)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS Embarque_Eletronico.lote (
  id INT NOT NULL AUTO_INCREMENT,
  id_taxa INT NOT NULL,
  PRIMARY KEY (id),
  KEY ix_lote_taxa (id_taxa)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One boarding ticket (credit); used once.
CREATE TABLE IF NOT EXISTS Embarque_Eletronico.bilhete (
  id INT NOT NULL AUTO_INCREMENT,
  id_lote INT NOT NULL,
  numero VARCHAR(50) NOT NULL,
  usado TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY ix_bilhete_lote (id_lote, usado)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A use of a boarding ticket by a passenger ticket; a cancellation is a second row.
CREATE TABLE IF NOT EXISTS Embarque_Eletronico.embarque (
  id INT NOT NULL AUTO_INCREMENT,
  id_bilhete INT NOT NULL,
  id_taxa INT NOT NULL,
  id_passagem INT NOT NULL,
  status VARCHAR(20) NOT NULL DEFAULT 'Normal',
  PRIMARY KEY (id),
  KEY ix_embarque_passagem (id_passagem, status),
  KEY ix_embarque_bilhete (id_bilhete, status)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Pre-printed boarding tickets and turnstile codes ----
CREATE TABLE IF NOT EXISTS VRK.TicketEmbarque (
  Id INT NOT NULL AUTO_INCREMENT,
  TipoImpressao INT NOT NULL DEFAULT 1,
  Seccionamento_Id_Embarque INT NOT NULL,
  Confirmado TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_TicketEmbarque_Seccionamento (Seccionamento_Id_Embarque)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.TicketEmbarqueEstoque (
  Id INT NOT NULL AUTO_INCREMENT,
  TicketEmbarque_Id INT NOT NULL,
  Ticket VARCHAR(50) NOT NULL,
  Numero INT NULL,
  Passagem_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_TicketEmbarqueEstoque_Lote (TicketEmbarque_Id),
  KEY IX_TicketEmbarqueEstoque_Passagem (Passagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaEmpresaCatracaCuritiba (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaEmpresa_Id INT NOT NULL,
  CatracaEmpresaCodigo INT NOT NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (Id),
  KEY IX_PessoaEmpresaCatracaCuritiba_Empresa (PessoaEmpresa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS CodigoInstalacaoANTT VARCHAR(20) NULL;

-- ---- Boarding lists ----
CREATE TABLE IF NOT EXISTS VRK.Embarque (
  Id INT NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.Embarque ADD COLUMN IF NOT EXISTS Agencia_Id INT NULL;
ALTER TABLE VRK.Embarque ADD COLUMN IF NOT EXISTS UsuarioAbertura_Id INT NULL;
ALTER TABLE VRK.Embarque ADD COLUMN IF NOT EXISTS DataHoraAbertura DATETIME NULL;
ALTER TABLE VRK.Embarque ADD COLUMN IF NOT EXISTS UsuarioFechamento_Id INT NULL;
ALTER TABLE VRK.Embarque ADD COLUMN IF NOT EXISTS DataHoraFechamento DATETIME NULL;

CREATE TABLE IF NOT EXISTS VRK.EmbarqueSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Embarque_Id INT NOT NULL,
  Situacao VARCHAR(40) NOT NULL,
  Usuario_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_EmbarqueSituacao_Embarque (Embarque_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

ALTER TABLE VRK.EmbarqueItem ADD COLUMN IF NOT EXISTS Embarque_Id INT NULL;
ALTER TABLE VRK.EmbarqueItem ADD COLUMN IF NOT EXISTS Usuario_Id INT NULL;
ALTER TABLE VRK.EmbarqueItem ADD COLUMN IF NOT EXISTS DataHoraEmbarque DATETIME NULL;
ALTER TABLE VRK.EmbarqueItem ADD INDEX IF NOT EXISTS IX_EmbarqueItem_Embarque (Embarque_Id);

CREATE TABLE IF NOT EXISTS VRK.EmbarqueItemBagagem (
  Id INT NOT NULL AUTO_INCREMENT,
  EmbarqueItem_Id INT NOT NULL,
  Empresa VARCHAR(5) NOT NULL,
  Modelo VARCHAR(10) NOT NULL,
  Serie VARCHAR(5) NOT NULL,
  Numero VARCHAR(10) NOT NULL,
  EmbarqueDataHora DATETIME NULL,
  EmbarqueUsuario_Id INT NULL,
  DesembarqueDataHora DATETIME NULL,
  DesembarqueUsuario_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_EmbarqueItemBagagem_Item (EmbarqueItem_Id),
  KEY IX_EmbarqueItemBagagem_Etiqueta (Empresa, Modelo, Serie, Numero)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Tickets of a boarded sale ----
CREATE TABLE IF NOT EXISTS Embarcado.Passagem (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Venda_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_Passagem_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Cancellation record, insurance cancellation ----
CREATE TABLE IF NOT EXISTS VRK.PassagemCancelamento (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Usuario_Id INT NULL,
  Agencia_Id INT NULL,
  Obs VARCHAR(500) NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_PassagemCancelamento_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.SeguroViagemPassagemCancelamento (
  Id INT NOT NULL AUTO_INCREMENT,
  SeguroViagemPassagem_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_SeguroViagemPassagemCancelamento_Seguro (SeguroViagemPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

ALTER TABLE VRK.CarteiraDigitalItemCashback ADD INDEX IF NOT EXISTS IX_CarteiraDigitalItemCashback_Passagem (Passagem_Id);
ALTER TABLE VRK.PassagemVinculo ADD INDEX IF NOT EXISTS IX_PassagemVinculo_Vinculada (Passagem_Id_Vinculada, Tipo);

-- ---- Pending POS cards and cheques: the details completed later ----
ALTER TABLE VRK.CartaoPOS ADD COLUMN IF NOT EXISTS Empresa_Id INT NULL;
ALTER TABLE VRK.CartaoPOS ADD COLUMN IF NOT EXISTS RedeTEF_Id INT NULL;
ALTER TABLE VRK.CartaoPOS ADD COLUMN IF NOT EXISTS BandeiraTEF_Id INT NULL;
ALTER TABLE VRK.CartaoPOS ADD COLUMN IF NOT EXISTS NumeroDocumento VARCHAR(30) NULL;
ALTER TABLE VRK.CartaoPOS ADD COLUMN IF NOT EXISTS Tipo INT NULL;
ALTER TABLE VRK.Cheque ADD COLUMN IF NOT EXISTS Empresa_Id INT NULL;
ALTER TABLE VRK.Cheque ADD COLUMN IF NOT EXISTS Banco_Id INT NULL;
ALTER TABLE VRK.Cheque ADD COLUMN IF NOT EXISTS Pessoa_Id INT NULL;
ALTER TABLE VRK.Cheque ADD COLUMN IF NOT EXISTS Agencia VARCHAR(10) NULL;
ALTER TABLE VRK.Cheque ADD COLUMN IF NOT EXISTS Conta VARCHAR(20) NULL;
ALTER TABLE VRK.Cheque ADD COLUMN IF NOT EXISTS DataPredatado DATETIME NULL;
ALTER TABLE VRK.Cheque ADD COLUMN IF NOT EXISTS Observacao VARCHAR(255) NULL;
ALTER TABLE VRK.ALP ADD COLUMN IF NOT EXISTS Pessoa_Id_AgenteEmitente INT NULL;

-- The web-sale listing reads tickets by sale date.
ALTER TABLE DaROD.MSGPA50 ADD INDEX IF NOT EXISTS IX_MSGPA50_Venda (Venda);
