-- Boarding lists, items, baggage tags and situations; boarding tickets and their stock;
-- turnstile codes.

CREATE TABLE IF NOT EXISTS VRK.EmbarqueItem (
  Id INT NOT NULL AUTO_INCREMENT,
  -- NULL once a no-show detaches the voucher the item was boarded on.
  MSGPA50_Id INT NULL,
  Embarque_Id INT NULL,
  DataHoraEmbarque DATETIME NULL,
  Usuario_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_EmbarqueItem_Passagem (MSGPA50_Id),
  KEY IX_EmbarqueItem_Embarque (Embarque_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Boarding lists: the agency of a list and when each ticket boarded.
CREATE TABLE IF NOT EXISTS VRK.Embarque (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id INT NULL,
  Agencia_Id INT NULL,
  UsuarioAbertura_Id INT NULL,
  DataHoraAbertura DATETIME NULL,
  UsuarioFechamento_Id INT NULL,
  DataHoraFechamento DATETIME NULL,
  -- The trip the boarding is for.
  Viagem_Id INT NULL,
  -- "Agência" for a boarding opened at the agency; other values come from the app.
  Tipo VARCHAR(20) NULL,
  -- 1 once the no-show processing has gone over the closed boarding.
  ProcessadoNaoEmbarque TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_Embarque_Fechamento (DataHoraFechamento),
  KEY IX_Embarque_Viagem (Viagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.TicketEmbarque (
  Id INT NOT NULL AUTO_INCREMENT,
  TipoImpressao INT NOT NULL DEFAULT 1,
  Seccionamento_Id_Embarque INT NOT NULL,
  Confirmado TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_TicketEmbarque_Seccionamento (Seccionamento_Id_Embarque)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.TicketEmbarqueEstoque (
  Id INT NOT NULL AUTO_INCREMENT,
  TicketEmbarque_Id INT NOT NULL,
  Ticket VARCHAR(50) NOT NULL,
  Numero INT NULL,
  Passagem_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_TicketEmbarqueEstoque_Lote (TicketEmbarque_Id),
  KEY IX_TicketEmbarqueEstoque_Passagem (Passagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaEmpresaCatracaCuritiba (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaEmpresa_Id INT NOT NULL,
  CatracaEmpresaCodigo INT NOT NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (Id),
  KEY IX_PessoaEmpresaCatracaCuritiba_Empresa (PessoaEmpresa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.EmbarqueSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Embarque_Id INT NOT NULL,
  Situacao VARCHAR(40) NOT NULL,
  Usuario_Id INT NULL,
  Obs VARCHAR(255) NULL,
  -- The boarding agency's local time when the situation was recorded.
  DataHoraRegistro DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_EmbarqueSituacao_Embarque (Embarque_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.EmbarqueItemBagagem (
  Id INT NOT NULL AUTO_INCREMENT,
  EmbarqueItem_Id INT NOT NULL,
  Empresa VARCHAR(5) NOT NULL,
  Modelo VARCHAR(10) NOT NULL,
  Serie VARCHAR(5) NOT NULL,
  Numero VARCHAR(10) NOT NULL,
  EmbarqueDataHora DATETIME NULL,
  EmbarqueUsuario_Id INT NULL,
  DesembarqueDataHora DATETIME NULL,
  DesembarqueUsuario_Id INT NULL,
  OffLine TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_EmbarqueItemBagagem_Item (EmbarqueItem_Id),
  KEY IX_EmbarqueItemBagagem_Etiqueta (Empresa, Modelo, Serie, Numero)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
