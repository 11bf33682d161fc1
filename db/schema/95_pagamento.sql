-- The payments module: the cancellation of a recorded card transaction, a sale's
-- surcharge per ticket, the tickets each payment paid, and the indexes of the
-- duplicate searches (an NSU of the day, a payment of the day).

CREATE TABLE IF NOT EXISTS VRK.VendaPagamentoItemCancelamento (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaPagamentoItem_Id INT NOT NULL,
  AutorizacaoCodigo VARCHAR(30) NULL,
  ComprovanteNSU VARCHAR(30) NULL,
  Comprovante1Via TEXT NULL,
  Comprovante2Via TEXT NULL,
  DataHoraRegistro DATETIME NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaPagamentoItemCancelamento_Item (VendaPagamentoItem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaPagamentoAcrescimo (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  Passagem_Id INT NOT NULL,
  Valor DECIMAL(12,2) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaPagamentoAcrescimo_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaPagamentoPassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaPagamento_Id INT NOT NULL,
  Passagem_Id INT NOT NULL,
  Valor DECIMAL(12,2) NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UX_VendaPagamentoPassagem (VendaPagamento_Id, Passagem_Id),
  KEY IX_VendaPagamentoPassagem_Passagem (Passagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE INDEX IF NOT EXISTS IX_VendaPagamentoItem_NSU ON VRK.VendaPagamentoItem (ComprovanteNSU, DataHoraRegistro);
CREATE INDEX IF NOT EXISTS IX_VendaPagamento_VendaTipo ON VRK.VendaPagamento (Venda_Id, Tipo, Valor);
CREATE INDEX IF NOT EXISTS IX_CarteiraDigitalItemVendaPagamento_Item ON VRK.CarteiraDigitalItemVendaPagamento (CarteiraDigitalItem_Id);
