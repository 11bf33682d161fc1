-- Discounts of the fare side: the discount recorded on a sold ticket (header and one item
-- per kind), discount coupons with their cancellations, agency quotas and uses, and the
-- discounts authorised in advance for one pre-printed ticket form. Only the columns the
-- server uses.

-- ---- Discounts recorded on a ticket --------------------------------------------------------

CREATE TABLE IF NOT EXISTS DaROD.Desconto (
  Id INT NOT NULL AUTO_INCREMENT,
  Agencia VARCHAR(10) NULL,
  UsuarioSAT VARCHAR(10) NULL,
  Nome VARCHAR(60) NULL,
  Telefone VARCHAR(20) NULL,
  DataGravacao DATE NULL,
  HoraGravacao TIME NULL,
  ReciboManual TINYINT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- DataCaixa is set once the item went into a cash closing: its amount is final then.
CREATE TABLE IF NOT EXISTS DaROD.DescontoItem (
  Id INT NOT NULL AUTO_INCREMENT,
  Desconto_Id INT NOT NULL,
  Empresa VARCHAR(5) NOT NULL,
  Modelo VARCHAR(10) NOT NULL,
  Serie VARCHAR(5) NOT NULL,
  Bilhete VARCHAR(10) NOT NULL,
  Tipo VARCHAR(20) NOT NULL,
  ValorDesconto DECIMAL(12,2) NOT NULL DEFAULT 0,
  DataCaixa DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_DescontoItem_Bilhete (Empresa, Modelo, Serie, Bilhete, Tipo),
  KEY IX_DescontoItem_Desconto (Desconto_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The person a ticket was sold to, when the sale knew one.
CREATE TABLE IF NOT EXISTS DaROD.MSGPA50Complemento (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Pessoa_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_MSGPA50Complemento_MSGPA50 (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Discount coupons ----------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS VRK.CupomDesconto (
  Id INT NOT NULL AUTO_INCREMENT,
  Cupom VARCHAR(30) NOT NULL,
  Confirmado TINYINT NOT NULL DEFAULT 0,
  Emissor INT NOT NULL DEFAULT 1,
  Tipo INT NOT NULL DEFAULT 1,
  Pessoa_Id INT NULL,
  Percentagem DECIMAL(10,4) NOT NULL DEFAULT 0,
  DescontoMaximoPermitido DECIMAL(12,2) NOT NULL DEFAULT 0,
  TipoDesconto INT NOT NULL DEFAULT 1,
  DescontoTotal TINYINT NOT NULL DEFAULT 0,
  VendaEmAberto TINYINT NOT NULL DEFAULT 0,
  DataVigenciaInicial DATE NULL,
  DataVigenciaFinal DATE NULL,
  HoraVigenciaInicial TIME NULL,
  HoraVigenciaFinal TIME NULL,
  DataViagemInicial DATETIME NULL,
  DataViagemFinal DATETIME NULL,
  GeneroCupom VARCHAR(20) NULL,
  AplicarSobreDescontos TINYINT NOT NULL DEFAULT 0,
  QuantidadeMaxima INT NOT NULL DEFAULT 0,
  QuantidadeMaximaLimite TINYINT NOT NULL DEFAULT 0,
  SomenteUnicaCompra TINYINT NOT NULL DEFAULT 0,
  Observacao VARCHAR(500) NULL,
  DataHoraRegistro DATETIME NULL,
  Seccionamento_Id INT NULL,
  Usuario_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_CupomDesconto_Cupom (Cupom)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.CupomDescontoCancelado (
  Id INT NOT NULL AUTO_INCREMENT,
  CupomDesconto_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_CupomDescontoCancelado_Cupom (CupomDesconto_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One use of a coupon on a ticket.
CREATE TABLE IF NOT EXISTS VRK.CupomDescontoItem (
  Id INT NOT NULL AUTO_INCREMENT,
  CupomDesconto_Id INT NOT NULL,
  MSGPA50_Id INT NOT NULL,
  Pessoa_Id INT NULL,
  DataHoraRegistro DATETIME NULL,
  PRIMARY KEY (Id),
  KEY IX_CupomDescontoItem_Cupom (CupomDesconto_Id),
  KEY IX_CupomDescontoItem_MSGPA50 (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A coupon with rows here is valid only at the agencies listed, each with its own quota.
CREATE TABLE IF NOT EXISTS VRK.CupomDescontoAgencia (
  Id INT NOT NULL AUTO_INCREMENT,
  CupomDesconto_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  QuantidadeMaxima INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_CupomDescontoAgencia_Cupom (CupomDesconto_Id, Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Authorised discounts --------------------------------------------------------------------

-- One pre-printed ticket form of a product.
CREATE TABLE IF NOT EXISTS VRK.ProdutoIndividual (
  Id INT NOT NULL AUTO_INCREMENT,
  Produto_Id INT NOT NULL,
  Numero INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ProdutoIndividual_Produto (Produto_Id, Numero)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A discount granted to one ticket form at an agency's request, for a stretch and
-- optionally a trip; it counts once confirmed and while not cancelled.
CREATE TABLE IF NOT EXISTS VRK.DescontoAutorizado (
  Id INT NOT NULL AUTO_INCREMENT,
  Confirmado TINYINT NOT NULL DEFAULT 0,
  DataCancelamento DATETIME NULL,
  ValorDescontoAutorizado DECIMAL(12,4) NOT NULL DEFAULT 0,
  ProdutoIndividual_Id INT NOT NULL,
  Viagem_Id INT NULL,
  Seccionamento_Id_Origem INT NOT NULL,
  Seccionamento_Id_Destino INT NOT NULL,
  Seccionamento_Id_Embarque INT NOT NULL,
  Seccionamento_Id_Desembarque INT NOT NULL,
  Seccionamento_Id_Solicitante INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_DescontoAutorizado_Produto (ProdutoIndividual_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Rule searches of the discount module ----------------------------------------------------

-- A line's route segment, both ways, with the fare type its discount is applied on.
ALTER TABLE VRK.LinhaRecurso ADD COLUMN IF NOT EXISTS Seccionamento_Id_Embarque INT NULL;
ALTER TABLE VRK.LinhaRecurso ADD COLUMN IF NOT EXISTS Seccionamento_Id_Desembarque INT NULL;
ALTER TABLE VRK.LinhaRecurso ADD COLUMN IF NOT EXISTS Ativo TINYINT NOT NULL DEFAULT 1;
ALTER TABLE VRK.LinhaRecurso ADD COLUMN IF NOT EXISTS TipoTarifa VARCHAR(20) NULL;

-- The discount rules the rule routine chooses from (its stand-in's own table): a rule of a
-- kind, optionally only for a line or an agency, for connection sales or not.
CREATE TABLE IF NOT EXISTS VRK.DescontoRegra (
  Id INT NOT NULL AUTO_INCREMENT,
  Tipo VARCHAR(20) NOT NULL,
  Descricao VARCHAR(100) NULL,
  Percentagem DECIMAL(10,4) NOT NULL DEFAULT 0,
  TipoTarifa VARCHAR(20) NOT NULL DEFAULT 'Cheia',
  MsgPassagem VARCHAR(200) NULL,
  MsgVigencia VARCHAR(200) NULL,
  ValorLiquido DECIMAL(12,4) NOT NULL DEFAULT 0,
  ValorCheio DECIMAL(12,4) NOT NULL DEFAULT 0,
  ValorTarifa DECIMAL(12,4) NOT NULL DEFAULT 0,
  Progressivo TINYINT NOT NULL DEFAULT 0,
  Linha_Codigo VARCHAR(10) NULL,
  Agencia_Codigo VARCHAR(10) NULL,
  ExclusivoConexao TINYINT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_DescontoRegra_Tipo (Tipo, Linha_Codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The company's own pricing rules (the pricing routine's stand-in table): prices of a
-- stretch, optionally of one trip or vehicle category; a trip's own rule wins.
CREATE TABLE IF NOT EXISTS VRK.PrecificacaoRegra (
  Id INT NOT NULL AUTO_INCREMENT,
  Ativo TINYINT NOT NULL DEFAULT 1,
  Viagem_Id INT NULL,
  Categoria_Id INT NULL,
  Origem_Id INT NOT NULL,
  Destino_Id INT NOT NULL,
  PrecificacaoPorPoltrona TINYINT NOT NULL DEFAULT 0,
  Preco DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoApOtimo DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoApBom DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoApMedio DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoApMinimo DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoApNenhum DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoEspacoPanoramico DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoEspacoConfort DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoEspacoEconomico DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoEspacoMulher DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoEspacoNenhum DECIMAL(12,4) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_PrecificacaoRegra_Trecho (Origem_Id, Destino_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The text of the calculation behind a rule's prices, kept with the tickets it priced.
ALTER TABLE VRK.PrecificacaoRegra ADD COLUMN IF NOT EXISTS MemoriaCalculo TEXT NULL;

-- Per-seat discounts of a line (the seat-discount routine's stand-in table).
CREATE TABLE IF NOT EXISTS VRK.DescontoPoltrona (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Codigo VARCHAR(10) NOT NULL,
  Poltrona INT NOT NULL,
  Percentagem DECIMAL(10,4) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_DescontoPoltrona_Linha (Linha_Codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
