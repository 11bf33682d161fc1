-- ALPs (advance ticket authorisations): tickets, reservations, requisitions, cheques,
-- cards and web transactions, passengers, refunds, counterparts and payments.

-- A reservation made for an ALP travel authorisation.
CREATE TABLE IF NOT EXISTS VRK.ALPPassagemReserva (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  -- Reservations: the ALP itinerary a reserved seat belongs to, and the look-up of an
  -- operator's highest manual reservation number.
  AlpPassagem_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_ALPPassagemReserva_MSGPA50 (MSGPA50_Id),
  KEY IX_ALPPassagemReserva_Passagem (AlpPassagem_Id)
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
  -- The ALP's own data: channel, agencies, customer and collector, validity, amounts.
  Emissor CHAR(9) NULL,
  Informatizada TINYINT(1) NOT NULL DEFAULT 1,
  IdosoMelhorIdade TINYINT(1) NOT NULL DEFAULT 0,
  DataOperacao DATE NULL,
  DataHoraRegistro DATETIME AS (TIMESTAMP(DataRegistro, HoraRegistro)) VIRTUAL,
  Seccionamento_Id_AgenciaDestino INT NULL,
  Pessoa_Id_Cliente INT NULL,
  Pessoa_Id_Destino INT NULL,
  Pessoa_Docto_Destino VARCHAR(20) NULL,
  Pessoa_Nome_Destino VARCHAR(50) NULL,
  Pessoa_Telefone_Destino VARCHAR(15) NULL,
  DataValidade DATE NULL,
  DataCaixa DATE NULL,
  ValorDespesa DECIMAL(12,2) NOT NULL DEFAULT 0,
  ValorDinheiro DECIMAL(12,2) NOT NULL DEFAULT 0,
  ValorDesconto DECIMAL(12,2) NULL,
  Obs VARCHAR(50) NULL,
  Contestada TINYINT(1) NOT NULL DEFAULT 0,
  -- The web card payment of an ALP sold on the web.
  AlpTransacaoPagamento_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_ALP_Emitida (MSGPA50_Id_Emitida),
  KEY IX_ALP_TipoNumero (Tipo, Numero)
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
  PRIMARY KEY (Id),
  KEY IX_AlpRequisicao_Passagem (AlpPassagem_Id),
  KEY IX_AlpRequisicao_Requisicao (Requisicao_Id)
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
  Viagem_Id INT NULL,
  IntermediacaoValor DECIMAL(12,2) NULL,
  PRIMARY KEY (Id),
  KEY IX_ALPPassagem_ALP (ALP_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ALPPassagemEmitida (
  Id INT NOT NULL AUTO_INCREMENT,
  ALPPassagem_Id INT NOT NULL,
  MSGPA50_Id INT NOT NULL,
  PRIMARY KEY (Id),
  -- A ticket serves one itinerary at most, also when two sessions register it at once.
  UNIQUE KEY IX_ALPPassagemEmitida_Passagem (MSGPA50_Id),
  KEY IX_ALPPassagemEmitida_Itinerario (ALPPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AlpPassagemAdicional (
  Id INT NOT NULL AUTO_INCREMENT,
  ALPPassagem_Id INT NOT NULL,
  Valor DECIMAL(12,2) NULL,
  TipoAdicionalTarifa_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpPassagemAdicional_Passagem (ALPPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AlpPassagemDesconto (
  Id INT NOT NULL AUTO_INCREMENT,
  ALPPassagem_Id INT NOT NULL,
  Valor DECIMAL(12,2) NULL,
  Tipo VARCHAR(10) NULL,
  TipoTarifa ENUM('Cheia','Líquida') NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpPassagemDesconto_Passagem (ALPPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AlpDevolucao (
  Id INT NOT NULL AUTO_INCREMENT,
  Alp_Id INT NOT NULL,
  -- 0 pending, 1 refunded, 2 requested.
  Situacao INT NOT NULL DEFAULT 0,
  DataCaixa DATE NULL,
  DataOperacao DATE NULL,
  DataRegistro DATE NULL,
  HoraRegistro TIME NULL,
  Usuario_Id INT NULL,
  Obs VARCHAR(50) NULL,
  Pessoa_Id_AgenteEmitente INT NULL,
  Seccionamento_Id_AgenciaEmitente INT NULL,
  CobrarValorDespesa TINYINT(1) NOT NULL DEFAULT 0,
  CodigoDevolucao VARCHAR(30) NULL,
  ComprovanteTEF TEXT NULL,
  AcertoTEF_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpDevolucao_Alp (Alp_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The web channel's card payment of an ALP authorisation ("D" debit, else credit).
CREATE TABLE IF NOT EXISTS VRK.AlpTransacaoWEB (
  Id INT NOT NULL AUTO_INCREMENT,
  ALP_Id INT NOT NULL,
  Situacao VARCHAR(20) NULL,
  TipoPagamento VARCHAR(2) NULL,
  Valor DECIMAL(12,2) NULL,
  Cupom TEXT NULL,
  CupomEstabelecimento TEXT NULL,
  -- Card brand code of the acquirer, instalments, merchant, authorisation and date.
  Autorizadora INT NULL,
  Parcelas INT NULL,
  CodigoEstabelecimento VARCHAR(30) NULL,
  NumeroAutorizacao VARCHAR(30) NULL,
  DataRegistro DATE NULL,
  PRIMARY KEY (Id),
  KEY ix_AlpTransacaoWEB_ALP (ALP_Id)
) ENGINE=InnoDB;

-- Stops, discounts by kind, passengers, BP-e authorisation, check-in and outside-served
-- tickets of an ALP itinerary.
CREATE TABLE IF NOT EXISTS VRK.AlpPassagemRecurso (
  Id INT NOT NULL AUTO_INCREMENT,
  AlpPassagem_Id INT NOT NULL,
  Seccionamento_Id_Embarque INT NULL,
  Seccionamento_Id_Desembarque INT NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpPassagemRecurso_Passagem (AlpPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AlpPassagemPassageiro (
  Id INT NOT NULL AUTO_INCREMENT,
  AlpPassagem_Id INT NOT NULL,
  Nome VARCHAR(100) NULL,
  CPF VARCHAR(14) NULL,
  OrgExp VARCHAR(15) NULL,
  NumDoc VARCHAR(15) NULL,
  DataNascimento DATE NULL,
  Telefone VARCHAR(15) NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpPassagemPassageiro_Passagem (AlpPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AlpRequisitadaPassageiro (
  Id INT NOT NULL AUTO_INCREMENT,
  AlpPassagem_Id INT NOT NULL,
  Nome VARCHAR(100) NULL,
  CPF VARCHAR(14) NULL,
  OrgExp VARCHAR(15) NULL,
  NumDoc VARCHAR(15) NULL,
  DataNascimento DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpRequisitadaPassageiro_Passagem (AlpPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AlpPassagemBPe (
  Id INT NOT NULL AUTO_INCREMENT,
  ALPPassagem_Id INT NOT NULL,
  BPeEmitirAutorizacao TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_AlpPassagemBPe_Passagem (ALPPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AlpPassagemCheckin (
  Id INT NOT NULL AUTO_INCREMENT,
  ALPPassagem_Id INT NOT NULL,
  DataHoraCheckIn DATETIME NULL,
  Status INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_AlpPassagemCheckin_Passagem (ALPPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AlpPassagemRavuvOdu (
  Id INT NOT NULL AUTO_INCREMENT,
  ALPPassagem_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpPassagemRavuvOdu_Passagem (ALPPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Stations served through the outside RavuvOdu sales system: an itinerary between two
-- such stations is sold there, not issued at the agency.
CREATE TABLE IF NOT EXISTS VRK.SeccionamentoRavuvOdu (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  ConsultarRavuvOdu TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_SeccionamentoRavuvOdu_Seccionamento (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The ALP's life: manual form, counterpart, validity history, contest, expense scale.
CREATE TABLE IF NOT EXISTS VRK.AlpManual (
  Id INT NOT NULL AUTO_INCREMENT,
  Alp_Id INT NOT NULL,
  ProdutoIndividual_Id INT NULL,
  Usuario_Id_Confirmacao INT NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpManual_Alp (Alp_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AlpContraPartida (
  Id INT NOT NULL AUTO_INCREMENT,
  Alp_Id INT NOT NULL,
  Pessoa_Id_AgenteEmitente INT NULL,
  Seccionamento_Id_AgenciaEmitente INT NULL,
  Informatizada TINYINT(1) NOT NULL DEFAULT 1,
  DataOperacao DATE NULL,
  DataRegistro DATE NULL,
  HoraRegistro TIME NULL,
  DataCaixa DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpContraPartida_Alp (Alp_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AlpContraPartidaManual (
  Id INT NOT NULL AUTO_INCREMENT,
  AlpContraPartida_Id INT NOT NULL,
  Usuario_Id_Confirmacao INT NULL,
  ProdutoIndividual_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpContraPartidaManual_CP (AlpContraPartida_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AlpValidade (
  Id INT NOT NULL AUTO_INCREMENT,
  Alp_Id INT NOT NULL,
  DataValidade DATE NULL,
  DataRegistro DATE NULL,
  HoraRegistro TIME NULL,
  Usuario_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpValidade_Alp (Alp_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ALPContestada (
  Id INT NOT NULL AUTO_INCREMENT,
  ALP_Id INT NOT NULL,
  DataHoraRegistro DATETIME NULL,
  Usuario_Id INT NULL,
  Motivo VARCHAR(50) NULL,
  PRIMARY KEY (Id),
  KEY IX_ALPContestada_Alp (ALP_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Expense bands: an ALP whose total reaches ValorTeto pays at least ValorTaxa.
CREATE TABLE IF NOT EXISTS VRK.ALPDespesa (
  Id INT NOT NULL AUTO_INCREMENT,
  ValorTeto DECIMAL(12,2) NOT NULL,
  ValorTaxa DECIMAL(12,2) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Payments of an ALP: its card-terminal transactions, phone-sale receipts, phone-sale card
-- transactions with their anti-fraud status, payment links and credits used.
CREATE TABLE IF NOT EXISTS VRK.AlpAcertoTEF (
  Id INT NOT NULL AUTO_INCREMENT,
  ALP_Id INT NOT NULL,
  AcertoTEF_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpAcertoTEF_Alp (ALP_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AlpRecebimento (
  Id INT NOT NULL AUTO_INCREMENT,
  ALP_Id INT NOT NULL,
  CodigoRecebimento VARCHAR(50) NULL,
  ComprovanteTEF TEXT NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpRecebimento_Alp (ALP_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AlpTransacao (
  Id INT NOT NULL AUTO_INCREMENT,
  ALP_Id INT NOT NULL,
  DataRegistro DATE NULL,
  HoraRegistro TIME NULL,
  ClearSaleStatus VARCHAR(10) NULL,
  ClearSaleMensagem VARCHAR(255) NULL,
  CartaoNumero VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpTransacao_Alp (ALP_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row per short link: two clients storing the same link write one row.
CREATE TABLE IF NOT EXISTS VRK.AlpPagamentoLink (
  Id INT NOT NULL AUTO_INCREMENT,
  Alp_Id INT NOT NULL,
  Link TEXT NULL,
  LinkCurto VARCHAR(255) NOT NULL,
  DataHoraCriacao DATETIME NULL,
  DataHoraExpiracao DATETIME NULL,
  CodigoEstabelecimento VARCHAR(50) NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UX_AlpPagamentoLink_LinkCurto (LinkCurto),
  KEY IX_AlpPagamentoLink_Alp (Alp_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Customer credits given back on an ALP itinerary (the web refund), and their use.
CREATE TABLE IF NOT EXISTS VRK.PessoaCredito (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NULL,
  AlpPassagem_Id INT NULL,
  TipoOperacao VARCHAR(30) NULL,
  Valor DECIMAL(12,2) NULL,
  DataHoraRegistro DATETIME NULL,
  DataValidade DATE NULL,
  Mensagem VARCHAR(255) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaCredito_AlpPassagem (AlpPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.AlpPagamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Alp_Id INT NULL,
  PessoaCredito_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpPagamento_Credito (PessoaCredito_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The card data of an ALP's web payment (the card's BIN with hidden digits as "X").
CREATE TABLE IF NOT EXISTS VRK.AlpTransacaoPagamento (
  Id INT NOT NULL AUTO_INCREMENT,
  CartaoBinNumero VARCHAR(30) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
