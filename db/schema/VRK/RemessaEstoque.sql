-- Shipments of pre-printed forms (to an agency, between agents of one agency, through a
-- conductor) with their items, receipt copies, reversals and a conductor's trips; stock
-- write-offs with their items and reversals; the inventory movements of the forms.

CREATE TABLE IF NOT EXISTS VRK.RemessaEstoque (
  Id INT NOT NULL AUTO_INCREMENT,
  Lote VARCHAR(25) NULL,
  Seccionamento_Id_Origem INT NULL,
  Seccionamento_Id_Destino INT NULL,
  DataRemessa DATE NULL,
  HoraRemessa TIME NULL,
  Confirmada TINYINT(1) NOT NULL DEFAULT 0,
  DataRecebimento DATE NULL,
  HoraRecebimento TIME NULL,
  Usuario_Id_Recebimento INT NULL,
  PRIMARY KEY (Id),
  KEY IX_RemessaEstoque_Origem (Seccionamento_Id_Origem),
  KEY IX_RemessaEstoque_Destino (Seccionamento_Id_Destino)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.RemessaEstoqueItem (
  Id INT NOT NULL AUTO_INCREMENT,
  RemessaEstoque_Id INT NULL,
  Produto_Id INT NOT NULL,
  NumeroInicial INT NOT NULL,
  NumeroFinal INT NOT NULL,
  DataValidade DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_RemessaEstoqueItem_Remessa (RemessaEstoque_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.RemessaEstoqueItemRec (
  Id INT NOT NULL AUTO_INCREMENT,
  RemessaEstoqueItem_Id INT NOT NULL,
  NumeroInicial INT NOT NULL,
  NumeroFinal INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_RemessaEstoqueItemRec_Item (RemessaEstoqueItem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.EstornoRemessaEstoque (
  Id INT NOT NULL AUTO_INCREMENT,
  RemessaEstoque_Id INT NOT NULL,
  Usuario_Id INT NULL,
  DataEstorno DATE NULL,
  HoraEstorno TIME NULL,
  Obs VARCHAR(200) NULL,
  PRIMARY KEY (Id),
  KEY IX_EstornoRemessaEstoque_Remessa (RemessaEstoque_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.RemessaEstoqueAgente (
  Id INT NOT NULL AUTO_INCREMENT,
  Tipo CHAR(13) NULL,
  Seccionamento_Id INT NULL,
  Pessoa_Id_AgenteOrigem INT NULL,
  Pessoa_Id_AgenteDestino INT NULL,
  DataRemessa DATE NULL,
  HoraRemessa TIME NULL,
  Confirmada TINYINT(1) NOT NULL DEFAULT 0,
  DataRecebimento DATE NULL,
  HoraRecebimento TIME NULL,
  Usuario_Id_Recebimento INT NULL,
  PRIMARY KEY (Id),
  KEY IX_RemessaEstoqueAgente_Seccionamento (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.RemessaEstoqueAgenteItem (
  Id INT NOT NULL AUTO_INCREMENT,
  RemessaEstoqueAgente_Id INT NULL,
  Produto_Id INT NOT NULL,
  NumeroInicial INT NOT NULL,
  NumeroFinal INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_RemessaEstoqueAgenteItem_Remessa (RemessaEstoqueAgente_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.RemessaEstoqueAgenteItemRec (
  Id INT NOT NULL AUTO_INCREMENT,
  RemessaEstoqueAgenteItem_Id INT NOT NULL,
  NumeroInicial INT NOT NULL,
  NumeroFinal INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_RemessaEstoqueAgenteItemRec_Item (RemessaEstoqueAgenteItem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.EstornoRemessaEstoqueAgente (
  Id INT NOT NULL AUTO_INCREMENT,
  RemessaEstoqueAgente_Id INT NOT NULL,
  Usuario_Id INT NULL,
  DataEstorno DATE NULL,
  HoraEstorno TIME NULL,
  Obs VARCHAR(200) NULL,
  PRIMARY KEY (Id),
  KEY IX_EstornoRemessaEstoqueAgente_Remessa (RemessaEstoqueAgente_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.RemessaEstoqueCob (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id_Origem INT NULL,
  Seccionamento_Id_Destino INT NULL,
  Pessoa_Id_Cobrador INT NULL,
  DataRemessa DATE NULL,
  HoraRemessa TIME NULL,
  Confirmada TINYINT(1) NOT NULL DEFAULT 0,
  DataRecebimento DATE NULL,
  HoraRecebimento TIME NULL,
  Usuario_Id_Recebimento INT NULL,
  -- The trip one listing shows beside the shipment.
  Linha_Id INT NULL,
  DataSaida DATE NULL,
  HoraSaida TIME NULL,
  Sentido VARCHAR(10) NULL,
  PRIMARY KEY (Id),
  KEY IX_RemessaEstoqueCob_Origem (Seccionamento_Id_Origem)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.RemessaEstoqueCobItem (
  Id INT NOT NULL AUTO_INCREMENT,
  RemessaEstoqueCob_Id INT NULL,
  Produto_Id INT NOT NULL,
  NumeroInicial INT NOT NULL,
  NumeroFinal INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_RemessaEstoqueCobItem_Remessa (RemessaEstoqueCob_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.RemessaEstoqueCobItemRec (
  Id INT NOT NULL AUTO_INCREMENT,
  RemessaEstoqueCobItem_Id INT NOT NULL,
  NumeroInicial INT NOT NULL,
  NumeroFinal INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_RemessaEstoqueCobItemRec_Item (RemessaEstoqueCobItem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.EstornoRemessaEstoqueCob (
  Id INT NOT NULL AUTO_INCREMENT,
  RemessaEstoqueCob_Id INT NOT NULL,
  Usuario_Id INT NULL,
  DataEstorno DATE NULL,
  HoraEstorno TIME NULL,
  Obs VARCHAR(200) NULL,
  PRIMARY KEY (Id),
  KEY IX_EstornoRemessaEstoqueCob_Remessa (RemessaEstoqueCob_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.RemessaEstoqueCobViagem (
  Id INT NOT NULL AUTO_INCREMENT,
  RemessaEstoqueCob_Id INT NULL,
  Viagem_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_RemessaEstoqueCobViagem_Cob (RemessaEstoqueCob_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.BaixaEstoque (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NULL,
  DataBaixa DATE NULL,
  HoraBaixa TIME NULL,
  Confirmada TINYINT(1) NOT NULL DEFAULT 0,
  Obs VARCHAR(255) NULL,
  Motivo VARCHAR(80) NULL,
  PRIMARY KEY (Id),
  KEY IX_BaixaEstoque_Seccionamento (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.BaixaEstoqueItem (
  Id INT NOT NULL AUTO_INCREMENT,
  BaixaEstoque_Id INT NULL,
  Produto_Id INT NOT NULL,
  NumeroInicial INT NOT NULL,
  NumeroFinal INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_BaixaEstoqueItem_Baixa (BaixaEstoque_Id),
  KEY IX_BaixaEstoqueItem_Produto (Produto_Id, NumeroInicial)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.EstornoBaixaEstoque (
  Id INT NOT NULL AUTO_INCREMENT,
  BaixaEstoque_Id INT NOT NULL,
  Usuario_Id INT NULL,
  DataEstorno DATE NULL,
  HoraEstorno TIME NULL,
  Obs VARCHAR(255) NULL,
  PRIMARY KEY (Id),
  KEY IX_EstornoBaixaEstoque_Baixa (BaixaEstoque_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One inventory movement of an interval of a numbered product at an agency, as
-- Proc_ProdutoInventario records it.
CREATE TABLE IF NOT EXISTS VRK.ProdutoInventario (
  Id INT NOT NULL AUTO_INCREMENT,
  Tipo VARCHAR(10) NOT NULL,
  Seccionamento_Id INT NOT NULL,
  Produto_Id INT NOT NULL,
  NumeroInicial INT NOT NULL,
  NumeroFinal INT NOT NULL,
  DataHora DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_ProdutoInventario_Produto (Produto_Id, NumeroInicial)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A pouch shipment between agencies: its number is the form number the movement list of a
-- form shows.
CREATE TABLE IF NOT EXISTS VRK.RemessaMalote (
  Id INT NOT NULL AUTO_INCREMENT,
  NumeroMalote INT NULL,
  Seccionamento_Id_Origem INT NULL,
  Seccionamento_Id_Destino INT NULL,
  DataRemessa DATE NULL,
  HoraRemessa TIME NULL,
  Confirmada TINYINT(1) NOT NULL DEFAULT 0,
  DataRecebimento DATE NULL,
  HoraRecebimento TIME NULL,
  Usuario_Id_Recebimento INT NULL,
  PRIMARY KEY (Id),
  KEY IX_RemessaMalote_Numero (NumeroMalote)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.EstornoRemessaMalote (
  Id INT NOT NULL AUTO_INCREMENT,
  RemessaMalote_Id INT NOT NULL,
  Usuario_Id INT NULL,
  DataEstorno DATE NULL,
  HoraEstorno TIME NULL,
  Obs VARCHAR(200) NULL,
  PRIMARY KEY (Id),
  KEY IX_EstornoRemessaMalote_Remessa (RemessaMalote_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
