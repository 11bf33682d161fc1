-- ALPs (advance ticket authorisations): tickets, reservations, requisitions, cheques,
-- cards and web transactions.

-- A reservation made for an ALP travel authorisation.
CREATE TABLE IF NOT EXISTS VRK.ALPPassagemReserva (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  -- Reservations: the ALP itinerary a reserved seat belongs to, and the look-up of an
  -- operator's highest manual reservation number.
  AlpPassagem_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_ALPPassagemReserva_MSGPA50 (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Reservations (ALP) and the ticket each was issued as; loyalty point redemptions.
CREATE TABLE IF NOT EXISTS VRK.ALP (
  Id INT NOT NULL AUTO_INCREMENT,
  Tipo VARCHAR(20) NULL,
  MSGPA50_Id_Emitida INT NULL,
  Seccionamento_Id_AgenciaEmitente INT NULL,
  DataRegistro DATE NULL,
  HoraRegistro TIME NULL,
  -- ALP authorisations bought under a contract: their passages with the amounts, additions,
  -- discounts and refunds, and the reservations a web ALP holds.
  Requisicao_Id INT NULL,
  Confirmada TINYINT(1) NOT NULL DEFAULT 0,
  Numero INT NULL,
  Idoso TINYINT(1) NOT NULL DEFAULT 0,
  Pessoa_Id_AgenteEmitente INT NULL,
  PRIMARY KEY (Id),
  KEY IX_ALP_Emitida (MSGPA50_Id_Emitida)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ALPPlanoAcerto (
  Id INT NOT NULL AUTO_INCREMENT,
  ALP_Id INT NOT NULL,
  PlanoAcerto_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ALPPlanoAcerto_ALP (ALP_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ALPCheque (
  Id INT NOT NULL AUTO_INCREMENT,
  Cheque_Id INT NOT NULL,
  PlanoAcerto_Id INT NOT NULL,
  ALP_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_ALPCheque_ALP (ALP_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ALPCartaoPOS (
  Id INT NOT NULL AUTO_INCREMENT,
  CartaoPOS_Id INT NOT NULL,
  PlanoAcerto_Id INT NOT NULL,
  ALP_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_ALPCartaoPOS_ALP (ALP_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AlpRequisicao (
  Id INT NOT NULL AUTO_INCREMENT,
  AlpPassagem_Id INT NULL,
  Requisicao_Id INT NULL,
  RequisitadaItinerario_Id INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The passages of an ALP and the tickets issued for them.
CREATE TABLE IF NOT EXISTS VRK.ALPPassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  ALP_Id INT NOT NULL,
  Seccionamento_Id_Origem INT NULL,
  Seccionamento_Id_Destino INT NULL,
  Quantidade INT NULL,
  Tarifa DECIMAL(12,2) NULL,
  Seguro DECIMAL(12,2) NULL,
  TaxaEmbarque DECIMAL(12,2) NULL,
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

-- The web channel's card payment of an ALP authorisation ("D" debit, else credit).
CREATE TABLE IF NOT EXISTS VRK.AlpTransacaoWEB (
  Id INT NOT NULL AUTO_INCREMENT,
  ALP_Id INT NOT NULL,
  Situacao VARCHAR(20) NULL,
  TipoPagamento VARCHAR(2) NULL,
  PRIMARY KEY (Id),
  KEY ix_AlpTransacaoWEB_ALP (ALP_Id)
) ENGINE=InnoDB;
