-- What the sale recording writes: the ticket row's remaining columns, its satellite rows,
-- sales and their item rows, loyalty transactions, card-programme movements, cash
-- movements and digital wallets. Tables other files create get their columns here with
-- ADD COLUMN IF NOT EXISTS, so either file may run first.

-- The ticket row. A route may write a second row with one form key, so the key has an
-- index but no unique key.
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Hora TIME NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS ExcBag DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Agencia VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS TipLin VARCHAR(2) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Desconto DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Class VARCHAR(2) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS TipoSI VARCHAR(2) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS OpDigit VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS DataDigit DATE NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS CodOAg VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS NumRmd VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS SerieRmd VARCHAR(5) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS ModRmd VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS NumReq VARCHAR(20) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS OExpReq VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS CidOri VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Acres DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS TipVenda VARCHAR(2) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS OperConf VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Operador VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS CatViag VARCHAR(2) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS NumAlp VARCHAR(20) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS AutDesc VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS OperResv VARCHAR(10) NULL;
ALTER TABLE DaROD.MSGPA50 ADD INDEX IF NOT EXISTS IX_MSGPA50_Bilhete (Codigo, Modelo, Serie, Bilhete);
ALTER TABLE DaROD.MSGPA50 ADD INDEX IF NOT EXISTS IX_MSGPA50_Empresa (Empresa, Modelo, Serie, Bilhete);

-- The complement row: fare kind, fares, discount, taxes and the passenger.
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS Viagem_Id INT NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS TarifaTipo VARCHAR(20) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS TarifaPromocional DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS DescontoValor DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS DescontoPercentagem DECIMAL(10,4) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS DescontoMsgPassagem VARCHAR(255) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS DescontoBeneficio DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS ValorTotalPago DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS ICMSValor DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS ICMSPercentagem DECIMAL(10,4) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS OutrosTributosValor DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS OutrosTributosPercentagem DECIMAL(10,4) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS Passageiro_Id INT NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS Desconto_Id INT NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS IDAmigo VARCHAR(30) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS PassageiroDataNascimento DATE NULL;

-- Price components of a ticket (a cash discount carried to the tickets linked to it).
CREATE TABLE IF NOT EXISTS VRK.MSGPA50Componente (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Tipo VARCHAR(40) NULL,
  Valor DECIMAL(12,4) NULL,
  Referencia DECIMAL(12,4) NULL,
  PRIMARY KEY (Id),
  KEY IX_MSGPA50Componente_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The toll folded into a ticket's fare.
CREATE TABLE IF NOT EXISTS DaROD.MSGPA50PedagioIntegrado (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Valor DECIMAL(12,4) NULL,
  PRIMARY KEY (Id),
  KEY IX_MSGPA50PedagioIntegrado_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Discount rows.
ALTER TABLE DaROD.Desconto ADD COLUMN IF NOT EXISTS DataImpressao DATE NULL;
ALTER TABLE DaROD.Desconto ADD COLUMN IF NOT EXISTS HoraImpressao TIME NULL;
CREATE TABLE IF NOT EXISTS DaROD.DescontoLiquido (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  ValorDesconto DECIMAL(12,2) NOT NULL DEFAULT 0.00,
  PRIMARY KEY (Id),
  KEY IX_DescontoLiquido_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.CupomDescontoItem ADD COLUMN IF NOT EXISTS Valor DECIMAL(12,2) NULL;
CREATE TABLE IF NOT EXISTS VRK.CortesiaAutorizacaoPassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  CortesiaAutorizacao_Id INT NOT NULL,
  MSGPA50_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_CortesiaAutorizacaoPassagem_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The sale. The writers bind the type as its number; queries compare it by name, and
-- the recording opens type 5 for confirmations.
ALTER TABLE VRK.Venda MODIFY Tipo ENUM('Venda', 'Requisitada', 'Cliente com desconto', 'Televenda', 'Confirmação',
                                       'Cobrador') NULL;
ALTER TABLE VRK.Venda ADD COLUMN IF NOT EXISTS DataOperacao DATE NULL;
ALTER TABLE VRK.Venda ADD COLUMN IF NOT EXISTS DataRegistro DATE NULL;
ALTER TABLE VRK.Venda ADD COLUMN IF NOT EXISTS HoraRegistro TIME NULL;
ALTER TABLE VRK.Venda ADD COLUMN IF NOT EXISTS Pessoa_Id_Vendedor INT NULL;
ALTER TABLE VRK.Venda ADD COLUMN IF NOT EXISTS Usuarios_Id INT NULL;
ALTER TABLE VRK.Venda ADD COLUMN IF NOT EXISTS Seccionamento_Id_Solicitante INT NULL;
ALTER TABLE VRK.Venda ADD COLUMN IF NOT EXISTS Pessoa_Id_Solicitante INT NULL;
ALTER TABLE VRK.Venda ADD INDEX IF NOT EXISTS IX_Venda_Aberta (Seccionamento_Id, Confirmada, Pessoa_Id_Vendedor);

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
  PRIMARY KEY (Id),
  KEY IX_VendaItemBPE_Venda (Venda_Id),
  KEY IX_VendaItemBPE_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS VRK.VendaItemECF (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  MSGPA50_Id INT NULL,
  NumeroECF VARCHAR(10) NULL,
  CRZ INT NULL,
  COO INT NULL,
  CCF INT NULL,
  MFAdicional VARCHAR(5) NULL,
  GRG INT NULL,
  GNF INT NULL,
  CBP INT NULL,
  CRO INT NULL,
  ECFItem_Id INT NULL,
  Totalizador VARCHAR(10) NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaItemECF_Venda (Venda_Id),
  KEY IX_VendaItemECF_Passagem (MSGPA50_Id)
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
  KEY IX_VendaItemTerceiro_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Payments of a sale (read here for the loyalty transaction's payment form).
CREATE TABLE IF NOT EXISTS VRK.VendaPagamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  Tipo VARCHAR(30) NULL,
  Valor DECIMAL(12,2) NULL,
  DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_VendaPagamento_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS VRK.VendaPagamentoItem (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaPagamento_Id INT NOT NULL,
  Operacao VARCHAR(30) NULL,
  QtdParcela INT NULL,
  Valor DECIMAL(12,2) NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaPagamentoItem_Pagamento (VendaPagamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The loyalty programme's pending transactions.
CREATE TABLE IF NOT EXISTS VRK.TransacaoFidelidade (
  Id INT NOT NULL AUTO_INCREMENT,
  Referencia_Id INT NOT NULL,
  ReferenciaTipo VARCHAR(20) NULL,
  Pessoa_Id INT NULL,
  ValorTotal DECIMAL(12,4) NULL,
  ValorDesconto DECIMAL(12,4) NULL,
  FormaPagamento VARCHAR(30) NULL,
  NumeroParcela INT NULL,
  Sistema VARCHAR(10) NULL,
  PRIMARY KEY (Id),
  KEY IX_TransacaoFidelidade_Referencia (Referencia_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS VRK.TransacaoFidelidadeItens (
  Id INT NOT NULL AUTO_INCREMENT,
  TransacaoFidelidade_Id INT NOT NULL,
  Documento VARCHAR(14) NULL,
  Email VARCHAR(100) NULL,
  MSGPA50_Id INT NULL,
  Valor DECIMAL(12,4) NULL,
  SituacaoBilhete VARCHAR(20) NULL,
  SituacaoTransacao VARCHAR(20) NULL,
  PRIMARY KEY (Id),
  KEY IX_TransacaoFidelidadeItens_Transacao (TransacaoFidelidade_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The remarking receipt's customer.
ALTER TABLE VRK.VendaRemarcacao ADD COLUMN IF NOT EXISTS Pessoa_Id INT NULL;

-- Card-programme accounts of an agency and their movements.
ALTER TABLE VRK.SeccionamentoCartaoKacard ADD COLUMN IF NOT EXISTS Pessoa_Id INT NULL;
ALTER TABLE VRK.SeccionamentoCartaoKacard ADD COLUMN IF NOT EXISTS CartaoNumero VARCHAR(30) NULL;
ALTER TABLE VRK.SeccionamentoCartaoKacard ADD COLUMN IF NOT EXISTS CartaoCarteira VARCHAR(30) NULL;
ALTER TABLE VRK.SeccionamentoCartaoKacard ADD COLUMN IF NOT EXISTS CartaoSenha VARCHAR(128) NULL;
ALTER TABLE VRK.SeccionamentoCartaoKacard ADD COLUMN IF NOT EXISTS Token VARCHAR(255) NULL;
CREATE TABLE IF NOT EXISTS VRK.VendaTransacaoCartao (
  Id INT NOT NULL AUTO_INCREMENT,
  Tipo VARCHAR(20) NULL,
  SeccionamentoCartaoKacard_Id INT NULL,
  Venda_Id INT NULL,
  ALP_Id INT NULL,
  DevolucaoPassagem_Id INT NULL,
  Valor DECIMAL(12,4) NULL,
  Observacao VARCHAR(255) NULL,
  DataHoraRegistro DATETIME NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaTransacaoCartao_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- An agent's cash movement and its items.
CREATE TABLE IF NOT EXISTS VRK.MovimentoFinanceiro (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Usuario_Id INT NOT NULL,
  DataHoraAbertura DATETIME NULL,
  DataHoraFechamento DATETIME NULL,
  PRIMARY KEY (Id),
  KEY IX_MovimentoFinanceiro_Agente (Seccionamento_Id, Usuario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS VRK.MovimentoFinanceiroItem (
  Id INT NOT NULL AUTO_INCREMENT,
  MovimentoFinanceiro_Id INT NOT NULL,
  DocumentoFinanceiro_Id INT NULL,
  DocumentoFinanceiro_Documento_Id INT NULL,
  ValorEntrada DECIMAL(12,4) NULL,
  ValorSaida DECIMAL(12,4) NULL,
  PRIMARY KEY (Id),
  KEY IX_MovimentoFinanceiroItem_Movimento (MovimentoFinanceiro_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Digital wallets. The note of a situation row is written as Obs by the wallet module and
-- as Observacao by the sale recording: both columns exist.
CREATE TABLE IF NOT EXISTS VRK.CarteiraDigital (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_CarteiraDigital_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS VRK.CarteiraDigitalSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  CarteiraDigital_Id INT NOT NULL,
  Usuario_Id INT NULL,
  Situacao VARCHAR(20) NULL,
  Obs VARCHAR(255) NULL,
  Observacao VARCHAR(255) NULL,
  PRIMARY KEY (Id),
  KEY IX_CarteiraDigitalSituacao_Carteira (CarteiraDigital_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS VRK.CarteiraDigitalItem (
  Id INT NOT NULL AUTO_INCREMENT,
  CarteiraDigital_Id INT NOT NULL,
  Usuario_Id INT NULL,
  Seccionamento_Id INT NULL,
  Referencia_Id INT NULL,
  Tipo VARCHAR(30) NULL,
  Valor DECIMAL(12,4) NULL,
  Utilizado VARCHAR(15) NULL,
  DataHoraRegistro DATETIME NULL,
  DataValidade DATETIME NULL,
  Observacao VARCHAR(255) NULL,
  Estornado TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_CarteiraDigitalItem_Carteira (CarteiraDigital_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS VRK.CarteiraDigitalItemCashback (
  Id INT NOT NULL AUTO_INCREMENT,
  CarteiraDigitalItem_Id INT NOT NULL,
  Cashback_Id INT NULL,
  Passagem_Id INT NULL,
  Percentual DECIMAL(10,4) NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 0,
  Sistema VARCHAR(10) NULL,
  DataHoraRegistro DATETIME NULL,
  PRIMARY KEY (Id),
  KEY IX_CarteiraDigitalItemCashback_Item (CarteiraDigitalItem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
