-- Loyalty programmes, loyalty transactions, cashback and digital wallets.

-- Loyalty rules read by the stand-in of Proc_ConsFidelidade (db/routines/20_host.sql).
CREATE TABLE IF NOT EXISTS VRK.Fidelidade (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NOT NULL,
  Tipo VARCHAR(1) NOT NULL,
  Valor DECIMAL(15,2) NOT NULL DEFAULT 0,
  VendaEmAberto TINYINT(1) NOT NULL DEFAULT 0,
  VendaAntecipada TINYINT(1) NOT NULL DEFAULT 0,
  Seccionamento_Id INT NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A cashback offer of a line; Emissor: who may grant it ('Agência', 'Internet',
-- 'Agência, internet e aplicativo').
CREATE TABLE IF NOT EXISTS VRK.Cashback (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  Descricao VARCHAR(60) NOT NULL,
  Tipo VARCHAR(20) NOT NULL DEFAULT 'Valor',
  Valor DECIMAL(12,2) NOT NULL DEFAULT 0,
  VendaEmAberto TINYINT(1) NOT NULL DEFAULT 0,
  Emissor VARCHAR(40) NOT NULL DEFAULT 'Agência',
  DataInicial DATE NULL,
  DataFinal DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_Cashback_Linha (Linha_Id)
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
  -- A cashback given back: the spent credit it returns and the refund share that returned
  -- it, so that one refund gives a credit back once and never more than the credit held.
  CarteiraDigitalItem_Id_Estornado INT NULL,
  VendaPagamentoReembolso_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_CarteiraDigitalItem_Carteira (CarteiraDigital_Id),
  KEY IX_CarteiraDigitalItem_Referencia (Referencia_Id),
  KEY IX_CarteiraDigitalItem_Estornado (CarteiraDigitalItem_Id_Estornado),
  KEY IX_CarteiraDigitalItem_Reembolso (VendaPagamentoReembolso_Id)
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
  KEY IX_CarteiraDigitalItemCashback_Item (CarteiraDigitalItem_Id),
  KEY IX_CarteiraDigitalItemCashback_Passagem (Passagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Loyalty discount of a ticket.
CREATE TABLE IF NOT EXISTS VRK.FidelidadePassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Fidelidade_Id INT NULL,
  Porcentagem DECIMAL(10,4) NULL,
  ValorDesconto DECIMAL(12,2) NULL,
  PRIMARY KEY (Id),
  KEY IX_FidelidadePassagem_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.TransacaoFidelidadeResgate (
  Id INT NOT NULL AUTO_INCREMENT,
  Referencia_Id INT NULL,
  ReferenciaTipo VARCHAR(20) NULL,
  PRIMARY KEY (Id),
  KEY IX_TransacaoFidelidadeResgate_Referencia (Referencia_Id, ReferenciaTipo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The wallet item a wallet payment used.
CREATE TABLE IF NOT EXISTS VRK.CarteiraDigitalItemVendaPagamento (
  Id INT NOT NULL AUTO_INCREMENT,
  CarteiraDigitalItem_Id INT NOT NULL,
  VendaPagamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_CarteiraDigitalItemVendaPagamento_Pagamento (VendaPagamento_Id),
  KEY IX_CarteiraDigitalItemVendaPagamento_Item (CarteiraDigitalItem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Cash withdrawals of wallet credit at an agency, with the items they paid out.
CREATE TABLE IF NOT EXISTS VRK.CarteiraDigitalRestituicao (
  Id INT NOT NULL AUTO_INCREMENT,
  CarteiraDigital_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  Usuario_Id INT NOT NULL,
  Tipo VARCHAR(20) NULL,
  Observacao VARCHAR(255) NULL,
  Confirmado TINYINT(1) NOT NULL DEFAULT 0,
  DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_CarteiraDigitalRestituicao_Carteira (CarteiraDigital_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.CarteiraDigitalRestituicaoItem (
  Id INT NOT NULL AUTO_INCREMENT,
  CarteiraDigitalRestituicao_Id INT NOT NULL,
  CarteiraDigitalItem_Id INT NOT NULL,
  Valor DECIMAL(12,4) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_CarteiraDigitalRestituicaoItem_Restituicao (CarteiraDigitalRestituicao_Id),
  KEY IX_CarteiraDigitalRestituicaoItem_Item (CarteiraDigitalItem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
