-- Payments of sales made through the web platform, and the gateway rows of its card sales.
-- The web platform writes them; the cash closing reads them.

CREATE TABLE IF NOT EXISTS KaPassagem.Pagamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  -- "money" for cash; card kinds otherwise.
  Tipo VARCHAR(30) NOT NULL,
  Valor DECIMAL(12,2) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_Pagamento_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS KaPassagem.VendaItemGateway (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaId INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaItemGateway_Venda (VendaId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
