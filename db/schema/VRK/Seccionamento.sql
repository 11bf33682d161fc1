-- Agencies and their terminals, contracts, situations, regions of sale (polos) and agency
-- groups.

CREATE TABLE IF NOT EXISTS VRK.Seccionamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NOT NULL,
  Nome VARCHAR(50) NULL,
  Localidade_Id INT NULL,
  Tipo VARCHAR(30) NULL,
  CodigoLojaTEF VARCHAR(20) NULL,
  eRodoviaria TINYINT(1) NOT NULL DEFAULT 0,
  eEmbarqueDesembarque TINYINT(1) NOT NULL DEFAULT 0,
  -- The agency's own person (its legal entity), sent with the contingency data.
  Pessoa_Id INT NULL,
  BloquearReservaPoltrona TINYINT(1) NOT NULL DEFAULT 0,
  BloquearVendaDinheiro TINYINT(1) NOT NULL DEFAULT 0,
  BloquearVendaGratuidade TINYINT(1) NOT NULL DEFAULT 0,
  -- Sales of another company's tickets on its behalf: on/off, kind of stretch
  -- ("Federal", "Estadual", "Ambos") and the period (no end: in force from any start).
  IntermediacaoAtiva TINYINT(1) NOT NULL DEFAULT 0,
  IntermediacaoTipoTrecho VARCHAR(20) NULL,
  IntermediacaoVigenciaDataInicial DATE NULL,
  IntermediacaoVigenciaDataFinal DATE NULL,
  -- The person whose company issues the agency's vouchers, and the agency that administers it.
  Pessoa_Id_Emitente INT NULL,
  Seccionamento_Id_Administracao INT NULL,
  -- Intermediation and service-fee shares written back to a ticket.
  IntermediacaoPercentagem DECIMAL(10,4) NULL,
  -- The agency's key for outside APIs.
  ApiKey VARCHAR(100) NULL,
  Endereco VARCHAR(100) NULL,
  -- Minutes before a departure from which an agency issues a voucher instead of a ticket
  -- (NULL: never).
  TempoEmissaoVoucher INT NULL,
  CodigoInstalacaoANTT VARCHAR(20) NULL,
  -- An administrative garage or department may receive used forms (stubs) in a shipment.
  Administrativo TINYINT(1) NOT NULL DEFAULT 0,
  -- Minutes a reservation made at the agency lasts (0 or less: none set).
  ExpiraReserva INT NULL,
  -- A partner agency (run by a third party) has its code in the outside ERP here; NULL
  -- for the company's own agencies.
  GlobusCodigoParceiro VARCHAR(20) NULL,
  -- The agency must type the bus-in-transit entry of every trip passing it.
  DigitacaoCarroRequerida TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_Seccionamento_Codigo (Codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A point-of-sale terminal; its Id is the DataSnap user name the terminal connects with.
-- MAC: the network address whose BP-e series the terminal holds, claimed at its first
-- series request; one terminal per address.
CREATE TABLE IF NOT EXISTS VRK.SeccionamentoPdv (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Nome VARCHAR(50) NULL,
  Terminal VARCHAR(100) NULL,
  NumeroHD VARCHAR(100) NULL,
  IP VARCHAR(45) NULL,
  Pdv INT NULL,
  Versao VARCHAR(30) NULL,
  DataHoraAtualizacao DATETIME NULL,
  MAC VARCHAR(40) NULL,
  PRIMARY KEY (Id),
  KEY IX_SeccionamentoPdv_Seccionamento (Seccionamento_Id),
  KEY IX_SeccionamentoPdv_Terminal (Terminal, NumeroHD),
  UNIQUE KEY UK_SeccionamentoPdv_MAC (MAC)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ControleSessaoDatasnap (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NULL,
  SeccionamentoPdv_Id INT NULL,
  Usuario_Id INT NULL,
  Sessao VARCHAR(80) NOT NULL,
  Servidor VARCHAR(60) NOT NULL,
  Situacao VARCHAR(10) NOT NULL,
  DataHoraInicioSessao DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  DataHoraTerminoSessao DATETIME NULL,
  PRIMARY KEY (Id),
  KEY IX_ControleSessaoDatasnap_Sessao (Sessao),
  KEY IX_ControleSessaoDatasnap_Servidor (Servidor, Situacao)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Agencies where a company's tickets carry the electronic-boarding fee.
CREATE TABLE IF NOT EXISTS VRK.SeccionamentoCatracaEletronica (
  Id INT NOT NULL AUTO_INCREMENT,
  Empresa_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (Id),
  KEY IX_SeccionamentoCatraca (Empresa_Id, Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- An agency's contracts; "Ativo" is the one in force.
CREATE TABLE IF NOT EXISTS VRK.SeccionamentoContrato (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Situacao VARCHAR(20) NULL,
  DataInicial DATE NULL,
  DataFinal DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_SeccionamentoContrato_Seccionamento (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- An agency's status history; the row with the highest Id is the current status.
CREATE TABLE IF NOT EXISTS VRK.SeccionamentoSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Situacao VARCHAR(20) NULL,
  PRIMARY KEY (Id),
  KEY IX_SeccionamentoSituacao_Seccionamento (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A terminal's status history, written and sealed by the back-office tools; the row with
-- the latest DataHoraRegistro is the current status. ChaveSistema is the SHA-256 seal.
CREATE TABLE IF NOT EXISTS VRK.SeccionamentoPdvSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  SeccionamentoPdv_Id INT NOT NULL,
  Usuario_Id INT NOT NULL,
  Situacao VARCHAR(20) NOT NULL,
  ChaveSistema CHAR(64) NOT NULL,
  DataHoraRegistro DATETIME(3) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_SeccionamentoPdvSituacao_Pdv (SeccionamentoPdv_Id, DataHoraRegistro)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- An employee's telephone extension and its account.
CREATE TABLE IF NOT EXISTS VRK.VoipRamal (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  Ramal VARCHAR(20) NULL,
  Usuario VARCHAR(60) NULL,
  Senha VARCHAR(60) NULL,
  URL VARCHAR(200) NULL,
  PRIMARY KEY (Id),
  KEY IX_VoipRamal_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.TamanhoTela (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Terminal_Nome VARCHAR(60) NOT NULL,
  Tamanho_Largura INT NOT NULL,
  Tamanho_Altura INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_TamanhoTela_Terminal (Terminal_Nome, Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PesquisaSatisfacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Usuario_Id INT NOT NULL,
  FormularioUrl VARCHAR(500) NULL,
  DataHoraRegistro DATETIME NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PesquisaSatisfacao_Usuario (Usuario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Polo (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(50) NOT NULL,
  CEEM_Id INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PoloSeccionamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Polo_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PoloSeccionamento_Seccionamento (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The agency's account in the card programme.
CREATE TABLE IF NOT EXISTS VRK.SeccionamentoCartaoKacard (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  -- Card-programme accounts of an agency and their movements.
  Pessoa_Id INT NULL,
  CartaoNumero VARCHAR(30) NULL,
  CartaoCarteira VARCHAR(30) NULL,
  CartaoSenha VARCHAR(128) NULL,
  Token VARCHAR(255) NULL,
  PRIMARY KEY (Id),
  KEY IX_SeccionamentoCartaoKacard_Secc (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Companies an agency sells vouchers for; the newest link wins.
CREATE TABLE IF NOT EXISTS VRK.SeccionamentoAgenciadora (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NOT NULL,
  Pessoa_Id_Empresa INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_SeccionamentoAgenciadora_Secc (Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.GrupoSeccionamentoItem (
  Id INT NOT NULL AUTO_INCREMENT,
  GrupoSeccionamento_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_GrupoSeccionamentoItem_Grupo (GrupoSeccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
