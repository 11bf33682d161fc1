-- Sales and their items, cancellations, rebookings, substitutions, stretches and
-- instalment exceptions.

CREATE TABLE IF NOT EXISTS VRK.Venda (
  Id INT NOT NULL AUTO_INCREMENT,
  Confirmada TINYINT(1) NOT NULL DEFAULT 0,
  -- The writers bind the type as its number; queries compare it by name, and the
  -- recording opens type 5 for confirmations.
  Tipo ENUM('Venda', 'Requisitada', 'Cliente com desconto', 'Televenda', 'Confirmação',
            'Cobrador') NULL,
  Seccionamento_Id INT NULL,
  Pessoa_Id_Cliente INT NULL,
  DataOperacao DATE NULL,
  DataRegistro DATE NULL,
  HoraRegistro TIME NULL,
  Pessoa_Id_Vendedor INT NULL,
  Usuarios_Id INT NULL,
  Seccionamento_Id_Solicitante INT NULL,
  Pessoa_Id_Solicitante INT NULL,
  Sistema VARCHAR(10) NULL,
  PRIMARY KEY (Id),
  KEY IX_Venda_Aberta (Seccionamento_Id, Confirmada, Pessoa_Id_Vendedor)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaCancelamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  Usuario_Id INT NULL,
  DataOperacao DATE NULL,
  HoraOperacao TIME NULL,
  Obs VARCHAR(500) NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaCancelamento_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaRemarcacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  Msgpa50_Id INT NOT NULL,
  Valor DECIMAL(12,2) NOT NULL DEFAULT 0,
  PassReimpressa TINYINT(1) NOT NULL DEFAULT 0,
  -- The remarking receipt's customer.
  Pessoa_Id INT NULL,
  -- The agents' cash closing the rebooking fee is counted in (support corrections move it).
  DataCaixa DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaRemarcacao_Passagem (Msgpa50_Id),
  KEY IX_VendaRemarcacao_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaSubstituicao (
  Id INT NOT NULL AUTO_INCREMENT,
  PassagemVinculo_Id INT NOT NULL,
  -- The sale that paid or returned the difference, and how the new ticket was issued
  -- ("Normal", "Agente fila BPe").
  Venda_Id INT NULL,
  TipoEmissao VARCHAR(30) NULL,
  SubstituicaoIsencao_Id INT NULL,
  ValorRestituirViaFatura DECIMAL(12,2) NOT NULL DEFAULT 0,
  DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  ValorDiferenca DECIMAL(12,2) NOT NULL DEFAULT 0,
  ValorRecebido DECIMAL(12,2) NOT NULL DEFAULT 0,
  ValorRestituirViaAgencia DECIMAL(12,2) NOT NULL DEFAULT 0,
  -- The agents' cash closing the substitution is counted in (support corrections move it).
  DataCaixa DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaSubstituicao_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The SCD identifier sequence.
-- A substitution of requisition tickets and the amount it took.
CREATE TABLE IF NOT EXISTS VRK.VendaSubstituicaoRequisitada (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  -- The substitution link (type 3) the amount belongs to.
  PassagemVinculo_Id INT NULL,
  Valor DECIMAL(12,2) NOT NULL DEFAULT 0,
  DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_VendaSubstituicaoRequisitada_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.IdentificadorSCD (
  Id INT NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Item rows, one per ticket of a sale, in the table of its kind.
CREATE TABLE IF NOT EXISTS VRK.VendaItem (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  MSGPA50_Id INT NULL,
  ProdutoIndividual_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaItem_Venda (Venda_Id),
  KEY IX_VendaItem_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaItemBPE (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  MSGPA50_Id INT NULL,
  ChaveAcesso VARCHAR(44) NULL,
  Protocolo VARCHAR(20) NULL,
  DataHoraContingencia DATETIME NULL,
  -- The point of sale's own access key of a BP-e.
  ChaveAcessoVRK VARCHAR(44) NULL,
  Processado TINYINT(1) NULL,
  DataHoraAutorizacao DATETIME NULL,
  -- The BP-e event the service recorded on the item (110111 cancellation, 110115 no-show,
  -- 110116 seat change).
  TipoEvento INT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaItemBPE_Venda (Venda_Id),
  KEY IX_VendaItemBPE_Passagem (MSGPA50_Id),
  KEY IX_VendaItemBPe_ChaveAcesso (ChaveAcesso)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaItemECF (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  MSGPA50_Id INT NULL,
  -- The printer's serial as the point of sale reported it (ECFItem.Serial).
  NumeroECF VARCHAR(20) NULL,
  CRZ VARCHAR(10) NULL,
  COO INT NULL,
  CCF INT NULL,
  MFAdicional VARCHAR(5) NULL,
  GRG INT NULL,
  GNF INT NULL,
  CBP VARCHAR(10) NULL,
  CRO VARCHAR(10) NULL,
  ECFItem_Id INT NULL,
  Totalizador DOUBLE NULL,
  NumeroOrdemUsuarioECF VARCHAR(10) NULL,
  Aliquota DECIMAL(5,2) NULL,
  NF INT NULL,
  DataImpressao DATE NULL,
  HoraImpressao TIME NULL,
  COOVinculado VARCHAR(10) NULL,
  CCFVinculado INT NULL,
  COOCancelado INT NULL,
  CCFCancelado INT NULL,
  ValorCancelado DOUBLE NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaItemECF_Venda (Venda_Id),
  KEY IX_VendaItemECF_Passagem (MSGPA50_Id),
  KEY IX_VendaItemECF_ECFCOO (ECFItem_Id, COO),
  KEY IX_VendaItemECF_Impressao (DataImpressao)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaItemReserva (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  MSGPA50_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaItemReserva_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaItemTerceiro (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  MSGPA50_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaItemTerceiro_Venda (Venda_Id),
  KEY IX_VendaItemTerceiro_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Instalment exceptions of an agency and the sales that used them.
CREATE TABLE IF NOT EXISTS VRK.VendaParcelamentoExcecao (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  DataExpiracao DATETIME NULL,
  QtdMaxVendas INT NOT NULL DEFAULT 0,
  QtdMaxParcelas INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_VendaParcelamentoExcecao_Seccionamento (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaParcelamentoExcecaoItem (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaParcelamentoExcecao_Id INT NOT NULL,
  Venda_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaParcelamentoExcecaoItem_Excecao (VendaParcelamentoExcecao_Id),
  KEY IX_VendaParcelamentoExcecaoItem_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaTrechoItem (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaTrecho_Id INT NOT NULL,
  MSGPA50_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaTrechoItem_Passagem (MSGPA50_Id),
  KEY IX_VendaTrechoItem_Venda (VendaTrecho_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.VendaTrecho (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  Seccionamento_Id_Origem INT NULL,
  Seccionamento_Id_Destino INT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaTrecho_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
