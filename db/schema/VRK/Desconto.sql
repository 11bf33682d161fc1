-- Discount rules, seat discounts, discounts authorised in advance and discount coupons.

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
  -- The ticket a coupon was issued for, and what a coupon took off a ticket.
  Passagem_Id INT NULL,
  -- Discount coupons: how one was issued; a code is never given twice.
  OpcaoEmissao INT NULL,
  PRIMARY KEY (Id),
  KEY IX_CupomDesconto_Cupom (Cupom),
  KEY IX_CupomDesconto_Passagem (Passagem_Id)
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
  Valor DECIMAL(12,2) NULL,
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

-- Per-seat discounts of a line (the seat-discount routine's stand-in table).
CREATE TABLE IF NOT EXISTS VRK.DescontoPoltrona (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Codigo VARCHAR(10) NOT NULL,
  Poltrona INT NOT NULL,
  Percentagem DECIMAL(10,4) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_DescontoPoltrona_Linha (Linha_Codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Numbers the discount-coupon codes the code function hands out.
CREATE SEQUENCE IF NOT EXISTS VRK.SeqCupomDesconto START WITH 1 INCREMENT BY 1 NOCACHE;
