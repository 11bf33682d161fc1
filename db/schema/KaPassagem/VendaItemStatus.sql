-- The status history of a sale item: rows are only added and the item's latest row (the
-- highest Id) is its status ("confirmed" or "canceled").
CREATE TABLE IF NOT EXISTS KaPassagem.VendaItemStatus (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaItem_Tipo VARCHAR(30) NOT NULL,
  VendaItem_Id INT NOT NULL,
  Status VARCHAR(20) NOT NULL,
  DataHoraCriacao DATETIME NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaItemStatus_Item (VendaItem_Id, VendaItem_Tipo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
