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

-- Contracts under which a customer buys: requisitioned tickets and discount customers,
-- the agencies that may use one, its value, its surcharge and discount and how they apply.
ALTER TABLE VRK.Contrato ADD COLUMN IF NOT EXISTS Numero INT NULL;
ALTER TABLE VRK.Contrato ADD COLUMN IF NOT EXISTS ValidoAte DATE NULL;
ALTER TABLE VRK.Contrato ADD COLUMN IF NOT EXISTS Complemento VARCHAR(255) NULL;
ALTER TABLE VRK.Contrato ADD COLUMN IF NOT EXISTS CupomDesctoUnico TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Contrato ADD COLUMN IF NOT EXISTS TotalContrato DECIMAL(12,2) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Contrato ADD COLUMN IF NOT EXISTS TipoAcrescimo VARCHAR(20) NULL;
ALTER TABLE VRK.Contrato ADD COLUMN IF NOT EXISTS Acrescimo DECIMAL(10,4) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Contrato ADD COLUMN IF NOT EXISTS TipoDesconto VARCHAR(20) NULL;
ALTER TABLE VRK.Contrato ADD COLUMN IF NOT EXISTS Desconto DECIMAL(10,4) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Contrato ADD COLUMN IF NOT EXISTS AssumeRegraDescto TINYINT(1) NOT NULL DEFAULT 0;

CREATE TABLE IF NOT EXISTS VRK.ContratoSeccionamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Contrato_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ContratoSeccionamento_Contrato (Contrato_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Requisitions of a contract and their loose items (sold without an ALP).
CREATE TABLE IF NOT EXISTS VRK.Requisicao (
  Id INT NOT NULL AUTO_INCREMENT,
  Contrato_Id INT NULL,
  NumeroManual VARCHAR(30) NULL,
  Confirmada TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_Requisicao_Contrato (Contrato_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.Requisicao ADD COLUMN IF NOT EXISTS NumeroManual VARCHAR(30) NULL;
ALTER TABLE VRK.Requisicao ADD COLUMN IF NOT EXISTS Confirmada TINYINT(1) NOT NULL DEFAULT 0;

CREATE TABLE IF NOT EXISTS VRK.RequisicaoItem (
  Id INT NOT NULL AUTO_INCREMENT,
  Requisicao_Id INT NOT NULL,
  Valor DECIMAL(12,2) NULL,
  Quantidade INT NULL,
  PRIMARY KEY (Id),
  KEY IX_RequisicaoItem_Requisicao (Requisicao_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The requisition behind each passage of a requisition ALP.
CREATE TABLE IF NOT EXISTS VRK.AlpRequisicao (
  Id INT NOT NULL AUTO_INCREMENT,
  AlpPassagem_Id INT NOT NULL,
  Requisicao_Id INT NOT NULL,
  RequisitadaItinerario_Id INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_AlpRequisicao_Passagem (AlpPassagem_Id, Requisicao_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Quotas of a requisition contract: itineraries, passengers per itinerary, states.
CREATE TABLE IF NOT EXISTS VRK.PassagemRequisitadaItinerario (
  Id INT NOT NULL AUTO_INCREMENT,
  Contrato_Id INT NOT NULL,
  Seccionamento_Id_Origem INT NULL,
  Seccionamento_Id_Destino INT NULL,
  TipoVeiculo_Id INT NULL,
  Quantidade INT NULL,
  Valor DECIMAL(12,2) NULL,
  Parcial TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_PassagemRequisitadaItinerario_Contrato (Contrato_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PassagemRequisitadaPassageiro (
  Id INT NOT NULL AUTO_INCREMENT,
  PassagemRequisitadaItinerario_Id INT NOT NULL,
  Quantidade INT NULL,
  PRIMARY KEY (Id),
  KEY IX_PassagemRequisitadaPassageiro_Itinerario (PassagemRequisitadaItinerario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PassagemRequisitadaUF (
  Id INT NOT NULL AUTO_INCREMENT,
  Contrato_Id INT NOT NULL,
  UF_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PassagemRequisitadaUF_Contrato (Contrato_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- What a provisional ticket was issued against and what it was worth.
ALTER TABLE VRK.PassagemTemp ADD COLUMN IF NOT EXISTS PassagemRequisitadaItinerario_Id INT NULL;
ALTER TABLE VRK.PassagemTemp ADD COLUMN IF NOT EXISTS PassagemRequisitadaPassageiro_Id INT NULL;
ALTER TABLE VRK.PassagemTemp ADD COLUMN IF NOT EXISTS A50NTarifa DECIMAL(12,2) NULL;
ALTER TABLE VRK.PassagemTemp ADD COLUMN IF NOT EXISTS Situacao VARCHAR(20) NULL;
ALTER TABLE VRK.PassagemTemp ADD COLUMN IF NOT EXISTS DataVenda DATE NULL;
ALTER TABLE VRK.PassagemTemp ADD INDEX IF NOT EXISTS IX_PassagemTemp_Contrato (Contrato_Id);

-- ALP authorisations bought under a contract: their passages with the amounts, additions,
-- discounts and refunds, and the reservations a web ALP holds.
ALTER TABLE VRK.Alp ADD COLUMN IF NOT EXISTS Requisicao_Id INT NULL;
ALTER TABLE VRK.Alp ADD COLUMN IF NOT EXISTS Confirmada TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Alp ADD COLUMN IF NOT EXISTS Numero INT NULL;
ALTER TABLE VRK.AlpPassagem ADD COLUMN IF NOT EXISTS Seccionamento_Id_Origem INT NULL;
ALTER TABLE VRK.AlpPassagem ADD COLUMN IF NOT EXISTS Seccionamento_Id_Destino INT NULL;
ALTER TABLE VRK.AlpPassagem ADD COLUMN IF NOT EXISTS Quantidade INT NULL;
ALTER TABLE VRK.AlpPassagem ADD COLUMN IF NOT EXISTS Tarifa DECIMAL(12,2) NULL;
ALTER TABLE VRK.AlpPassagem ADD COLUMN IF NOT EXISTS Seguro DECIMAL(12,2) NULL;
ALTER TABLE VRK.AlpPassagem ADD COLUMN IF NOT EXISTS TaxaEmbarque DECIMAL(12,2) NULL;
ALTER TABLE VRK.AlpPassagemReserva ADD COLUMN IF NOT EXISTS AlpPassagem_Id INT NULL;

CREATE TABLE IF NOT EXISTS VRK.AlpPassagemAdicional (
  Id INT NOT NULL AUTO_INCREMENT,
  ALPPassagem_Id INT NOT NULL,
  Valor DECIMAL(12,2) NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpPassagemAdicional_Passagem (ALPPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AlpPassagemDesconto (
  Id INT NOT NULL AUTO_INCREMENT,
  ALPPassagem_Id INT NOT NULL,
  Valor DECIMAL(12,2) NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpPassagemDesconto_Passagem (ALPPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AlpDevolucao (
  Id INT NOT NULL AUTO_INCREMENT,
  Alp_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpDevolucao_Alp (Alp_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Discount coupons: how one was issued; a code is never given twice.
ALTER TABLE VRK.CupomDesconto ADD COLUMN IF NOT EXISTS OpcaoEmissao INT NULL;
ALTER TABLE VRK.CupomDesconto ADD INDEX IF NOT EXISTS IX_CupomDesconto_Cupom (Cupom);

-- Fiscal-printer receipts of a sale: the receipt a cancellation voided.
ALTER TABLE VRK.VendaItemECF ADD COLUMN IF NOT EXISTS COOCancelado INT NULL;

-- The point of sale's own access key of a BP-e.
ALTER TABLE VRK.VendaItemBPE ADD COLUMN IF NOT EXISTS ChaveAcessoVRK VARCHAR(44) NULL;

-- The wallet item a wallet payment used.
CREATE TABLE IF NOT EXISTS VRK.CarteiraDigitalItemVendaPagamento (
  Id INT NOT NULL AUTO_INCREMENT,
  CarteiraDigitalItem_Id INT NOT NULL,
  VendaPagamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_CarteiraDigitalItemVendaPagamento_Pagamento (VendaPagamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Minutes before a departure from which an agency issues a voucher instead of a ticket
-- (NULL: never).
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS TempoEmissaoVoucher INT NULL;

-- Travel-insurance certificates and the insurance of a voucher, with its cancellation.
ALTER TABLE VRK.SeguroViagemCertificado ADD COLUMN IF NOT EXISTS Serie VARCHAR(10) NULL;
ALTER TABLE VRK.SeguroViagemCertificado ADD COLUMN IF NOT EXISTS Certificado INT NULL;
ALTER TABLE VRK.SeguroViagemCertificado ADD COLUMN IF NOT EXISTS NumeroSorte VARCHAR(30) NULL;
ALTER TABLE VRK.SeguroViagemPassagem ADD COLUMN IF NOT EXISTS ValorReferencia DECIMAL(12,2) NULL;
ALTER TABLE VRK.SeguroViagemPassagem ADD COLUMN IF NOT EXISTS KmReferencia DECIMAL(12,2) NULL;
ALTER TABLE VRK.SeguroViagemPassagem ADD COLUMN IF NOT EXISTS CanalVenda VARCHAR(20) NULL;
ALTER TABLE VRK.SeguroViagemPassagem ADD COLUMN IF NOT EXISTS DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP;
CREATE TABLE IF NOT EXISTS VRK.SeguroViagemPassagemCancelamento (
  Id INT NOT NULL AUTO_INCREMENT,
  SeguroViagemPassagem_Id INT NOT NULL,
  DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_SeguroViagemPassagemCancelamento_Seguro (SeguroViagemPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Numbers the discount-coupon codes the code function hands out.
CREATE SEQUENCE IF NOT EXISTS VRK.SeqCupomDesconto START WITH 1 INCREMENT BY 1 NOCACHE;
