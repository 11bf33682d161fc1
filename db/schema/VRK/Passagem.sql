-- A ticket's rows in this schema: cancellations, events, line prefix, requested tickets,
-- links, substitutions, courtesies, fiscal documents and price components.

CREATE TABLE IF NOT EXISTS VRK.PassagemVinculo (
  Id INT NOT NULL AUTO_INCREMENT,
  Passagem_Id INT NULL,
  Passagem_Id_Vinculada INT NOT NULL,
  Passagem_Id_Principal INT NULL,
  Tipo INT NULL,
  TipoSubstituicao INT NULL,
  PRIMARY KEY (Id),
  KEY IX_PassagemVinculo_Vinculada (Passagem_Id_Vinculada),
  KEY IX_PassagemVinculo_Principal (Passagem_Id_Principal, Tipo),
  KEY IX_PassagemVinculo_VinculadaTipo (Passagem_Id_Vinculada, Tipo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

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

CREATE TABLE IF NOT EXISTS VRK.CortesiaAutorizacaoPassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  CortesiaAutorizacao_Id INT NOT NULL,
  MSGPA50_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_CortesiaAutorizacaoPassagem_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Courtesy authorisations of tickets and their kinds.
CREATE TABLE IF NOT EXISTS VRK.CortesiaTipo (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NULL,
  IsentarGeral TINYINT(1) NOT NULL DEFAULT 0,
  IsentarICMS TINYINT(1) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.CortesiaAutorizacao (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NULL,
  CortesiaTipo_Id INT NULL,
  -- 0: an employee's courtesy; any other: a third party's.
  Tipo INT NULL,
  PRIMARY KEY (Id),
  KEY IX_CortesiaAutorizacao_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- An outward and a return ticket sold together.
CREATE TABLE IF NOT EXISTS VRK.PassagemVendaCasada (
  Id INT NOT NULL AUTO_INCREMENT,
  Passagem_Id_Ida INT NOT NULL,
  Passagem_Id_Volta INT NULL,
  PRIMARY KEY (Id),
  KEY IX_PassagemVendaCasada_Ida (Passagem_Id_Ida),
  KEY IX_PassagemVendaCasada_Volta (Passagem_Id_Volta)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A ticket and the excess-baggage ticket charged with it.
CREATE TABLE IF NOT EXISTS VRK.ExcessoBagagem (
  Id INT NOT NULL AUTO_INCREMENT,
  Passagem_Id_Bilhete INT NOT NULL,
  Passagem_Id_Excesso INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ExcessoBagagem_Bilhete (Passagem_Id_Bilhete),
  KEY IX_ExcessoBagagem_Excesso (Passagem_Id_Excesso)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Fiscal document numbers recorded for a ticket.
CREATE TABLE IF NOT EXISTS VRK.CCEPassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  Passagem_Id INT NOT NULL,
  Numero INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_CCEPassagem_Passagem (Passagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.CREPassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  Passagem_Id INT NOT NULL,
  Numero INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_CREPassagem_Passagem (Passagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.DAVPassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  Passagem_Id INT NOT NULL,
  Numero INT NOT NULL,
  -- When the fiscal document was closed (the PAF-BPe registers print it).
  DataHoraRegistro DATETIME NULL,
  PRIMARY KEY (Id),
  KEY IX_DAVPassagem_Passagem (Passagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PassagemLinhaPrefixo (
  Id INT NOT NULL AUTO_INCREMENT,
  Passagem_Id INT NOT NULL,
  Linha_Id INT NULL,
  Prefixo VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_PassagemLinhaPrefixo_Passagem (Passagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Contract sales: one requisition per contract use, the requisitioned fare of each ticket,
-- the requisition of an ALP itinerary and the alternative boarding place of a ticket.
CREATE TABLE IF NOT EXISTS VRK.Requisicao (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id_Agencia INT NULL,
  Pessoa_Id_Agente INT NULL,
  Contrato_Id INT NULL,
  NumeroManual VARCHAR(20) NULL,
  DataEmissao DATE NULL,
  Situacao VARCHAR(20) NULL,
  Confirmada TINYINT(1) NULL,
  QtdMaxPassagem INT NULL,
  PRIMARY KEY (Id),
  KEY IX_Requisicao_Contrato (Contrato_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PassagemTemp (
  Id INT NOT NULL AUTO_INCREMENT,
  A50cEmpresa VARCHAR(10) NULL,
  A50cModelo VARCHAR(10) NULL,
  A50cSerie VARCHAR(5) NULL,
  A50cBilhete VARCHAR(10) NULL,
  Requisicao_Id INT NULL,
  Contrato_Id INT NULL,
  PassagemRequisitadaItinerario_Id INT NULL,
  A50Codigo VARCHAR(5) NULL,
  A50cCodOrig VARCHAR(10) NULL,
  A50cCodDes VARCHAR(10) NULL,
  A50cCodEmb VARCHAR(10) NULL,
  A50cCodDesemb VARCHAR(10) NULL,
  A50cCodLin VARCHAR(10) NULL,
  A50cCodAgExt VARCHAR(10) NULL,
  A50nTarifa DECIMAL(12,2) NULL,
  Seguro DECIMAL(12,2) NULL,
  Adicionais DECIMAL(12,2) NULL,
  TaxaEmbarque DECIMAL(12,2) NULL,
  ValorDesconto DECIMAL(12,2) NULL,
  ValorAcrescimo DECIMAL(12,2) NULL,
  DataVenda DATE NULL,
  Situacao VARCHAR(20) NULL,
  PassagemRequisitadaPassageiro_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_PassagemTemp_Bilhete (A50cEmpresa, A50cModelo, A50cSerie, A50cBilhete),
  KEY IX_PassagemTemp_Chave (A50Codigo, A50cModelo, A50cSerie, A50cBilhete),
  KEY IX_PassagemTemp_Contrato (Contrato_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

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
  MSGPA50_Id INT NULL,
  Seccionamento_Id INT NULL,
  Usuario_Id INT NULL,
  Motivo VARCHAR(255) NULL,
  eMulta TINYINT(1) NOT NULL DEFAULT 0,
  eDiferenca TINYINT(1) NOT NULL DEFAULT 0,
  eTrecho TINYINT(1) NOT NULL DEFAULT 0,
  DataHoraRegistro DATETIME NULL,
  PRIMARY KEY (Id),
  KEY IX_SubstituicaoIsencao_MSGPA50 (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.RequisicaoItem (
  Id INT NOT NULL AUTO_INCREMENT,
  Requisicao_Id INT NOT NULL,
  Valor DECIMAL(12,2) NULL,
  Quantidade INT NULL,
  PRIMARY KEY (Id),
  KEY IX_RequisicaoItem_Requisicao (Requisicao_Id)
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

CREATE TABLE IF NOT EXISTS VRK.PassagemCancelamento (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Usuario_Id INT NULL,
  Agencia_Id INT NULL,
  Obs VARCHAR(500) NULL,
  DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_PassagemCancelamento_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Events of a ticket done at an agency (Tipo "1": seat change).
CREATE TABLE IF NOT EXISTS VRK.PassagemEvento (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Usuario_Id INT NULL,
  Agencia_Id INT NULL,
  Tipo VARCHAR(10) NOT NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_PassagemEvento_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
