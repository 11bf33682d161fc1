-- Refunds of tickets: the request header, its items (one per ticket), its reversal, the
-- balance handed over later at an agency, and the refund types.
CREATE TABLE IF NOT EXISTS VRK.DevolucaoPassagemTipo (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NOT NULL,
  -- 1: the type may be used at agencies.
  Agencia TINYINT(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.DevolucaoPassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  Numero INT NULL,
  DevolucaoPassagemTipo_Id INT NULL,
  Seccionamento_Id_AgenciaEmitente INT NULL,
  Usuario_Id INT NULL,
  Pessoa_Id_AgenteEmitente INT NULL,
  Pessoa_Id_Cliente INT NULL,
  Pessoa_Nome_Cliente VARCHAR(100) NULL,
  Pessoa_Documento_Cliente VARCHAR(30) NULL,
  DataOperacao DATE NULL,
  DataRegistro DATE NULL,
  HoraRegistro TIME NULL,
  DataCaixa DATE NULL,
  DevolverTaxaEmb TINYINT(1) NOT NULL DEFAULT 0,
  CobrarMulta TINYINT(1) NOT NULL DEFAULT 0,
  CobrarComissao TINYINT(1) NOT NULL DEFAULT 0,
  Obs VARCHAR(255) NULL,
  Confirmada TINYINT(1) NOT NULL DEFAULT 0,
  -- "Devolução" (paid at once), "Solicitação" (paid later), "SCD" (agency part against an
  -- SCD document from DataLiberarPagamento on).
  Situacao VARCHAR(20) NULL,
  ValorRestituirViaFatura DECIMAL(12,4) NOT NULL DEFAULT 0,
  ValorRestituirViaAgencia DECIMAL(12,4) NOT NULL DEFAULT 0,
  ValorMulta DECIMAL(12,4) NOT NULL DEFAULT 0,
  ValorCashback DECIMAL(12,4) NOT NULL DEFAULT 0,
  Automatica TINYINT(1) NOT NULL DEFAULT 0,
  RestituirCarteiraDigital TINYINT(1) NOT NULL DEFAULT 0,
  DataLiberarPagamento DATE NULL,
  Protocolo VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  -- The next number is read under this index (MAX over confirmed refunds, locked).
  KEY IX_DevolucaoPassagem_ConfirmadaNumero (Confirmada, Numero),
  -- A number in use is never used again (the numbering also locks, this is the backstop).
  UNIQUE KEY UK_DevolucaoPassagem_Numero (Numero),
  KEY IX_DevolucaoPassagem_Agencia (Seccionamento_Id_AgenciaEmitente, DataRegistro)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.DevolucaoPassagemItem (
  Id INT NOT NULL AUTO_INCREMENT,
  DevolucaoPassagem_Id INT NOT NULL,
  MSGPA50_Id INT NOT NULL,
  Comissao DECIMAL(12,4) NOT NULL DEFAULT 0,
  Credito TINYINT(1) NOT NULL DEFAULT 0,
  DiferencaTrecho DECIMAL(12,4) NOT NULL DEFAULT 0,
  ValorDinheiro DECIMAL(12,4) NOT NULL DEFAULT 0,
  ValorCredito DECIMAL(12,4) NOT NULL DEFAULT 0,
  ValorCashback DECIMAL(12,4) NOT NULL DEFAULT 0,
  -- The SCD document's identifier of the item's agency part.
  Identificador VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_DevolucaoPassagemItem_Devolucao (DevolucaoPassagem_Id),
  KEY IX_DevolucaoPassagemItem_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.DevolucaoPassagemCancel (
  Id INT NOT NULL AUTO_INCREMENT,
  DevolucaoPassagem_Id INT NOT NULL,
  Usuario_Id INT NULL,
  DataRegistro DATE NULL,
  HoraRegistro TIME NULL,
  Obs VARCHAR(255) NULL,
  PRIMARY KEY (Id),
  KEY IX_DevolucaoPassagemCancel_Devolucao (DevolucaoPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.DevolucaoPassagemSaldo (
  Id INT NOT NULL AUTO_INCREMENT,
  DevolucaoPassagem_Id INT NOT NULL,
  Valor DECIMAL(12,4) NULL,
  DataCaixa DATE NULL,
  DataDevolucao DATE NULL,
  Seccionamento_Id_Devolveu INT NULL,
  Usuario_Id_Devolveu INT NULL,
  PRIMARY KEY (Id),
  KEY IX_DevolucaoPassagemSaldo_Devolucao (DevolucaoPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The credit a refunded requisition ticket gives back to its contract's invoice.
CREATE TABLE IF NOT EXISTS VRK.RequisitadaFaturaCredito (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Contrato_Id INT NULL,
  Valor DECIMAL(12,4) NULL,
  PRIMARY KEY (Id),
  KEY IX_RequisitadaFaturaCredito_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Invoices of requisitions and the receivable each leaves: a ticket whose invoice has an
-- active receivable not yet received is "faturada" and is not refunded.
CREATE TABLE IF NOT EXISTS VRK.FaturaItem (
  Id INT NOT NULL AUTO_INCREMENT,
  Fatura_Id INT NOT NULL,
  Requisicao_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_FaturaItem_Requisicao (Requisicao_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ContaReceber (
  Id INT NOT NULL AUTO_INCREMENT,
  Fatura_Id INT NOT NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  DataRecebimento DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_ContaReceber_Fatura (Fatura_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The agency part of an SCD refund item paid out at an agency (write-off of the SCD
-- document).
CREATE TABLE IF NOT EXISTS VRK.DevolucaoPassagemBaixaScd (
  Id INT NOT NULL AUTO_INCREMENT,
  DevolucaoPassagemItem_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  Usuario_Id INT NULL,
  DataBaixa DATE NOT NULL,
  HoraBaixa TIME NULL,
  PRIMARY KEY (Id),
  KEY IX_DevolucaoPassagemBaixaScd_Item (DevolucaoPassagemItem_Id),
  KEY IX_DevolucaoPassagemBaixaScd_Agencia (Seccionamento_Id, DataBaixa)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
