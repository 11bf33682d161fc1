-- Payments of a sale, card and cheque transactions, TEF networks, brands and settlement,
-- payment-form discounts.

-- The discount percentage of a payment form ("PIX", ...) from a date on, for every
-- agency (Seccionamento_Id NULL) or for one.
CREATE TABLE IF NOT EXISTS VRK.FormaPagamentoDesconto (
  Id INT NOT NULL AUTO_INCREMENT,
  Forma VARCHAR(30) NOT NULL,
  Valor DECIMAL(15,2) NOT NULL DEFAULT 0,
  Seccionamento_Id INT NULL,
  DataInicial DATE NOT NULL,
  DataFinal DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_FormaPagamentoDesconto_Forma (Forma)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.UFTEF (
  Id INT NOT NULL AUTO_INCREMENT,
  UF_Id INT NOT NULL,
  Empresa_Id INT NOT NULL,
  CodigoLojaTEF VARCHAR(20) NULL,
  CodigoLojaPIX VARCHAR(20) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Banco (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(5) NOT NULL,
  Nome VARCHAR(100) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_Banco_Codigo (Codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.BandeiraTEF (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NOT NULL,
  Codigo VARCHAR(10) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.RedeTEF (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NOT NULL,
  -- TEF code tables: an unknown code is row 1 of each.
  Codigo VARCHAR(10) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Payments of a sale (read here for the loyalty transaction's payment form).
CREATE TABLE IF NOT EXISTS VRK.VendaPagamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  Tipo VARCHAR(30) NULL,
  Valor DECIMAL(12,2) NULL,
  DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  CarteiraDigitalItem_Id INT NULL,
  -- The payments of a sale, their items and their states (the payment subsystem writes them).
  PessoaEmpresa_Id INT NULL,
  -- Cash handed over beyond what the sale still owed: handed back as change, never counted
  -- as paid (Valor holds what was paid; the cash handed over was Valor + Troco).
  Troco DECIMAL(12,2) NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaPagamento_Venda (Venda_Id),
  KEY IX_VendaPagamento_VendaTipo (Venda_Id, Tipo, Valor)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A refunded share of a sale payment (one per payment a refund took money from), with the
-- customer's reimbursement account when the money goes back by transfer.
CREATE TABLE IF NOT EXISTS VRK.VendaPagamentoReembolso (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaPagamento_Id INT NOT NULL,
  Valor DECIMAL(12,4) NOT NULL DEFAULT 0,
  ValorPontos DECIMAL(12,4) NOT NULL DEFAULT 0,
  Obs VARCHAR(255) NULL,
  DevolucaoPassagem_Id INT NULL,
  DevolucaoPassagemItem_Id INT NULL,
  Sistema VARCHAR(30) NULL,
  ContaReembolso_Id INT NULL,
  DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_VendaPagamentoReembolso_Pagamento (VendaPagamento_Id),
  KEY IX_VendaPagamentoReembolso_Devolucao (DevolucaoPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaPagamentoItem (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaPagamento_Id INT NOT NULL,
  Operacao VARCHAR(30) NULL,
  QtdParcela INT NULL,
  Valor DECIMAL(12,2) NULL,
  ComprovanteNSU VARCHAR(30) NULL,
  Comprovante1Via TEXT NULL,
  Comprovante2Via TEXT NULL,
  AutorizacaoCodigo VARCHAR(30) NULL,
  CartaoNumero VARCHAR(30) NULL,
  Operadora VARCHAR(60) NULL,
  DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  -- The terminal's transaction as the payments module records it.
  EstabelecimentoCodigo VARCHAR(30) NULL,
  DataHoraTransacao DATETIME NULL,
  Gateway VARCHAR(60) NULL,
  CartaoBandeira VARCHAR(50) NULL,
  CartaoTitular VARCHAR(60) NULL,
  AdquirenteCodigo VARCHAR(30) NULL,
  TransacaoAutenticada TINYINT(1) NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaPagamentoItem_Pagamento (VendaPagamento_Id),
  KEY IX_VendaPagamentoItem_NSU (ComprovanteNSU, DataHoraRegistro)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaTransacaoCartao (
  Id INT NOT NULL AUTO_INCREMENT,
  Tipo VARCHAR(20) NULL,
  SeccionamentoCartaoKacard_Id INT NULL,
  Venda_Id INT NULL,
  ALP_Id INT NULL,
  DevolucaoPassagem_Id INT NULL,
  Valor DECIMAL(12,4) NULL,
  Observacao VARCHAR(255) NULL,
  DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_VendaTransacaoCartao_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PlanoAcertoTEF (
  Id INT NOT NULL AUTO_INCREMENT,
  PlanoAcerto_Id INT NOT NULL,
  AcertoTEF_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PlanoAcertoTEF_Plano (PlanoAcerto_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AcertoTEF (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NULL,
  -- One card transaction reported by a point of sale's TEF terminal.
  RedeTEF_Id INT NULL,
  BandeiraTEF_Id INT NULL,
  GrupoTEF_Id INT NULL,
  SubGrupoTEF_Id INT NULL,
  DataRegistro DATE NULL,
  HoraRegistro TIME NULL,
  Comprovante1Via TEXT NULL,
  Comprovante2Via TEXT NULL,
  NSUComprovante VARCHAR(30) NULL,
  NSU VARCHAR(30) NULL,
  CodigoEstabelecimento VARCHAR(30) NULL,
  Estabelecimento VARCHAR(30) NULL,
  CodigoAutorizacao VARCHAR(30) NULL,
  CodigoAutenticacao VARCHAR(60) NULL,
  NumeroCartao VARCHAR(30) NULL,
  QtdParcela INT NULL,
  Venda_Id INT NULL,
  ALP_Id INT NULL,
  Valor DECIMAL(12,2) NULL,
  Agencia VARCHAR(10) NULL,
  CodigoHASH VARCHAR(100) NULL,
  TipoTransacao VARCHAR(20) NULL,
  TipoCartao INT NULL,
  DataCaixa DATE NULL,
  Codigo VARCHAR(20) NULL,
  Comprovante TEXT NULL,
  PRIMARY KEY (Id),
  KEY IX_AcertoTEF_NSU (NSU, DataRegistro),
  KEY IX_AcertoTEF_Venda (Venda_Id),
  KEY IX_AcertoTEF_ALP (ALP_Id),
  KEY IX_AcertoTEF_Autorizacao (CodigoAutorizacao)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AcertoTEFPIX (
  Id INT NOT NULL AUTO_INCREMENT,
  AcertoTEF_Id INT NOT NULL,
  CodigoAutorizacao VARCHAR(30) NULL,
  NSUComprovante VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_AcertoTEFPIX_Acerto (AcertoTEF_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaPagamentoSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaPagamento_Id INT NOT NULL,
  Situacao VARCHAR(30) NULL,
  DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  Mensagem VARCHAR(100) NULL,
  SituacaoAntifraude VARCHAR(20) NULL,
  RecomendacaoAntifraude VARCHAR(200) NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaPagamentoSituacao_Pagamento (VendaPagamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.GrupoTEF (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NULL,
  Descricao VARCHAR(60) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.SubGrupoTEF (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NULL,
  Descricao VARCHAR(60) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Stand-alone POS cards and cheques, completed later by the pending-payment screens.
CREATE TABLE IF NOT EXISTS VRK.CartaoPOS (
  Id INT NOT NULL AUTO_INCREMENT,
  DataHoraRegistro DATETIME NULL,
  Valor DECIMAL(12,2) NULL,
  NumeroAutorizacao VARCHAR(30) NULL,
  Empresa_Id INT NULL,
  RedeTEF_Id INT NULL,
  BandeiraTEF_Id INT NULL,
  NumeroDocumento VARCHAR(30) NULL,
  Tipo INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Cheque (
  Id INT NOT NULL AUTO_INCREMENT,
  DataHoraRegistro DATETIME NULL,
  Valor DECIMAL(12,2) NULL,
  NumeroCheque VARCHAR(30) NULL,
  Empresa_Id INT NULL,
  Banco_Id INT NULL,
  Pessoa_Id INT NULL,
  Agencia VARCHAR(10) NULL,
  Conta VARCHAR(20) NULL,
  DataPredatado DATETIME NULL,
  Observacao VARCHAR(255) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A POS card payment or a cheque of a cancelled sale: one row each.
CREATE TABLE IF NOT EXISTS VRK.CartaoPOSCancelado (
  Id INT NOT NULL AUTO_INCREMENT,
  CartaoPOS_Id INT NOT NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_CartaoPOSCancelado_Cartao (CartaoPOS_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ChequeCancelado (
  Id INT NOT NULL AUTO_INCREMENT,
  Cheque_Id INT NOT NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_ChequeCancelado_Cheque (Cheque_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaCheque (
  Id INT NOT NULL AUTO_INCREMENT,
  Cheque_Id INT NOT NULL,
  PlanoAcerto_Id INT NOT NULL,
  Venda_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaCheque_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaCartaoPOS (
  Id INT NOT NULL AUTO_INCREMENT,
  CartaoPOS_Id INT NOT NULL,
  PlanoAcerto_Id INT NOT NULL,
  Venda_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaCartaoPOS_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A sale paid through a payment link.
CREATE TABLE IF NOT EXISTS VRK.VendaPagamentoLink (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  LinkCurto TEXT NULL,
  Link TEXT NULL,
  DataHoraCriacao DATETIME NULL,
  DataHoraExpiracao DATETIME NULL,
  CodigoEstabelecimento VARCHAR(50) NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaPagamentoLink_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Settlement plans of a sale: each names its payment plan (10 cash, 14 credit card,
-- 15 debit card, 39 PIX); a card plan's instalments are on its TEF settlement.
CREATE TABLE IF NOT EXISTS VRK.PlanoPagto (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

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

-- The receipt codes a sale's settlement was recorded under (the last one counts).
CREATE TABLE IF NOT EXISTS VRK.VendaRecebimento (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  CodigoRecebimento VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaRecebimento_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A payment taken off a sale by hand, with the operator and the reason.
CREATE TABLE IF NOT EXISTS VRK.VendaPagamentoExcluida (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaPagamento_Id INT NOT NULL,
  Venda_Id INT NOT NULL,
  Usuario_Id INT NULL,
  Motivo VARCHAR(255) NULL,
  Valor DECIMAL(12,2) NULL,
  DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  UNIQUE KEY UX_VendaPagamentoExcluida_Pagamento (VendaPagamento_Id),
  KEY IX_VendaPagamentoExcluida_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One anti-fraud analysis request of a phone sale: the service's status (upper case; empty
-- while none came back) and recommendation. The card number keeps its first six and last
-- four digits only.
CREATE TABLE IF NOT EXISTS VRK.VendaTransacaoAntiFraude (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  eStatus VARCHAR(30) NULL,
  eMensagem VARCHAR(500) NULL,
  CartaoNumero VARCHAR(30) NULL,
  DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_VendaTransacaoAntiFraude_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Payment forms and the instalment table of a credit-card form.
CREATE TABLE IF NOT EXISTS VRK.FormaPagamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NULL,
  TipoJuros VARCHAR(30) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.FormaPagamentoCartaoCredito (
  Id INT NOT NULL AUTO_INCREMENT,
  FormaPagamento_Id INT NOT NULL,
  QtdParcela INT NOT NULL,
  AcrescimoPorcentagem DECIMAL(7,4) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_FormaPagamentoCartaoCredito_Forma (FormaPagamento_Id, QtdParcela)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Instalment plans of card sales: the agencies, lines and validity frequencies they apply to.
CREATE TABLE IF NOT EXISTS VRK.Parcelamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NULL,
  QtdParcelas INT NOT NULL,
  ValorMinimo DECIMAL(12,2) NOT NULL DEFAULT 0,
  eVRK TINYINT(1) NOT NULL DEFAULT 0,
  Confirmado TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ParcelamentoSeccionamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Parcelamento_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ParcelamentoSeccionamento_Parcelamento (Parcelamento_Id),
  KEY IX_ParcelamentoSeccionamento_Seccionamento (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ParcelamentoLinha (
  Id INT NOT NULL AUTO_INCREMENT,
  Parcelamento_Id INT NOT NULL,
  Linha_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ParcelamentoLinha_Parcelamento (Parcelamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ParcelamentoFrequencia (
  Id INT NOT NULL AUTO_INCREMENT,
  Parcelamento_Id INT NOT NULL,
  Frequencia_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ParcelamentoFrequencia_Parcelamento (Parcelamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The situation history of a card-programme transaction; the highest Id is the current.
CREATE TABLE IF NOT EXISTS VRK.VendaTransacaoCartaoSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaTransacaoCartao_Id INT NOT NULL,
  Situacao VARCHAR(30) NULL,
  Mensagem VARCHAR(100) NULL,
  NSU VARCHAR(30) NULL,
  DataHoraTransacao DATETIME NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaTransacaoCartaoSituacao_Transacao (VendaTransacaoCartao_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Requests made for a card-programme transaction; the highest Id is the current.
CREATE TABLE IF NOT EXISTS VRK.VendaTransacaoCartaoSolicitacao (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaTransacaoCartao_Id INT NOT NULL,
  DataHoraRegistro DATETIME NULL,
  UsuarioZemlor_Nome VARCHAR(60) NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaTransacaoCartaoSolicitacao_Transacao (VendaTransacaoCartao_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Stand-alone terminal receipts and cheques that were cancelled.
