-- Print data of a sale: the boarding-ticket stock of an agency and its numbers, the web
-- payment of an ALP, the wallet movement that paid a sale, the card brand of a payment
-- and the BP-e processing flag of an item; the regulator prefix of a line.

-- Pre-printed boarding tickets an agency received, and each numbered ticket of the stock.
CREATE TABLE IF NOT EXISTS VRK.TicketEmbarque (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id_Embarque INT NULL,
  Confirmado TINYINT(1) NOT NULL DEFAULT 0,
  TipoImpressao INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY ix_TicketEmbarque_Seccionamento (Seccionamento_Id_Embarque)
) ENGINE=InnoDB;

CREATE TABLE IF NOT EXISTS VRK.TicketEmbarqueEstoque (
  Id INT NOT NULL AUTO_INCREMENT,
  TicketEmbarque_Id INT NULL,
  Numero INT NULL,
  Ticket VARCHAR(60) NULL,
  Passagem_Id INT NULL,
  PRIMARY KEY (Id),
  KEY ix_TicketEmbarqueEstoque_Passagem (Passagem_Id),
  KEY ix_TicketEmbarqueEstoque_Numero (Numero)
) ENGINE=InnoDB;

-- The web channel's card payment of an ALP authorisation ("D" debit, else credit).
CREATE TABLE IF NOT EXISTS VRK.AlpTransacaoWEB (
  Id INT NOT NULL AUTO_INCREMENT,
  ALP_Id INT NOT NULL,
  Situacao VARCHAR(20) NULL,
  TipoPagamento VARCHAR(2) NULL,
  PRIMARY KEY (Id),
  KEY ix_AlpTransacaoWEB_ALP (ALP_Id)
) ENGINE=InnoDB;

-- The wallet movement that paid a sale's payment.
CREATE TABLE IF NOT EXISTS VRK.CarteiraDigitalItemVendaPagamento (
  Id INT NOT NULL AUTO_INCREMENT,
  CarteiraDigitalItem_Id INT NOT NULL,
  VendaPagamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY ix_CDIVendaPagamento_Pagamento (VendaPagamento_Id)
) ENGINE=InnoDB;

ALTER TABLE VRK.VendaPagamentoItem ADD COLUMN IF NOT EXISTS CartaoBandeira VARCHAR(50) NULL;
ALTER TABLE VRK.VendaItemBPe ADD COLUMN IF NOT EXISTS Processado TINYINT(1) NULL;
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS CodigoInstalacaoANTT VARCHAR(20) NULL;

-- The regulator's prefix of a line from a date on, for one vehicle category or (NULL) all.
CREATE TABLE IF NOT EXISTS VRK.LinhaPrefixoANTT (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  CategoriaSAT VARCHAR(3) NULL,
  VigenciaInicial DATETIME NOT NULL,
  Prefixo VARCHAR(15) NOT NULL,
  PRIMARY KEY (Id),
  KEY ix_LinhaPrefixoANTT_Linha (Linha_Id)
) ENGINE=InnoDB;
