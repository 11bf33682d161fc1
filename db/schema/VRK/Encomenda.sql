-- Parcels: the parcel, its dispatch legs and their transfers, its return, movements and
-- pick-up, its payments, and the tariff, promotion, discount and packaging tables.

-- One parcel handed in at an issuing agency. An authorised discount serves one parcel
-- only: the unique key backs the check made under the discount's row lock.
CREATE TABLE IF NOT EXISTS VRK.Encomenda (
  Id INT NOT NULL AUTO_INCREMENT,
  DataRegistro DATE NOT NULL,
  HoraRegistro TIME NOT NULL,
  Seccionamento_Id_AgenciaEmitente INT NOT NULL,
  Pessoa_Id_AgenteEmitente INT NOT NULL,
  Pessoa_Id_Remetente INT NOT NULL,
  Pessoa_Id_Destinatario INT NULL,
  Pessoa_Docto_Destinatario VARCHAR(20) NULL,
  Pessoa_Nome_Destinatario VARCHAR(50) NULL,
  Pessoa_Telefone_Destinatario VARCHAR(15) NULL,
  Confirmada TINYINT(1) NOT NULL DEFAULT 0,
  FormaPagamento CHAR(8) NOT NULL DEFAULT '',
  Objeto VARCHAR(50) NULL,
  ValorDeclarado DOUBLE NULL,
  ValorTarifa DOUBLE NULL,
  DataCaixa DATE NULL,
  Cortesia TINYINT(1) NOT NULL DEFAULT 0,
  EncomendaDescontoAutorizado_Id INT NULL,
  Obs VARCHAR(100) NULL,
  CaixaTipo INT NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_Encomenda_DescontoAutorizado (EncomendaDescontoAutorizado_Id),
  KEY IX_Encomenda_DataRegistro (DataRegistro),
  KEY IX_Encomenda_Remetente (Pessoa_Id_Remetente),
  KEY IX_Encomenda_Agencia (Seccionamento_Id_AgenciaEmitente)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One dispatch leg: a trip between two agencies; the legs in id order are the route.
CREATE TABLE IF NOT EXISTS VRK.EncomendaExpedicao (
  Id INT NOT NULL AUTO_INCREMENT,
  Encomenda_Id INT NOT NULL,
  Viagem_Id INT NOT NULL,
  Seccionamento_Id_Inicial INT NULL,
  Seccionamento_Id_Final INT NULL,
  PRIMARY KEY (Id),
  KEY IX_EncomendaExpedicao_Encomenda (Encomenda_Id),
  KEY IX_EncomendaExpedicao_Viagem (Viagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A leg moved to another trip.
CREATE TABLE IF NOT EXISTS VRK.EncomendaTransferencia (
  Id INT NOT NULL AUTO_INCREMENT,
  EncomendaExpedicao_Id INT NOT NULL,
  Viagem_ID INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_EncomendaTransferencia_Expedicao (EncomendaExpedicao_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The return of a parcel to its sender.
CREATE TABLE IF NOT EXISTS VRK.EncomendaDevolucao (
  Id INT NOT NULL AUTO_INCREMENT,
  Encomenda_Id INT NOT NULL,
  Pessoa_Id_AgenteEmitente INT NULL,
  DataRegistro DATE NULL,
  HoraRegistro TIME NULL,
  Motivo VARCHAR(50) NOT NULL,
  DataCaixa DATE NULL,
  CodigoDevolucao VARCHAR(25) NULL,
  ComprovanteTEF TEXT NULL,
  PRIMARY KEY (Id),
  KEY IX_EncomendaDevolucao_Encomenda (Encomenda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A parcel leaving ("Saída") or arriving at ("Entrada") an agency.
CREATE TABLE IF NOT EXISTS VRK.EncomendaMovimento (
  Id INT NOT NULL AUTO_INCREMENT,
  Encomenda_Id INT NOT NULL,
  Seccionamento_id INT NULL,
  Tipo VARCHAR(10) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_EncomendaMovimento_Encomenda (Encomenda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The pick-up by the recipient and the user who handed the parcel over.
CREATE TABLE IF NOT EXISTS VRK.EncomendaRetirada (
  Id INT NOT NULL AUTO_INCREMENT,
  Encomenda_Id INT NOT NULL,
  DataRegistro DATE NULL,
  HoraRegistro TIME NULL,
  Usuario_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_EncomendaRetirada_Encomenda (Encomenda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- How a parcel was paid (written by the payments side).
CREATE TABLE IF NOT EXISTS VRK.EncomendaPagamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Encomenda_Id INT NOT NULL,
  Tipo VARCHAR(50) NULL,
  Valor DECIMAL(15,4) NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UX_EncomendaPagamento_Encomenda (Encomenda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Distance bands: Km is the band's upper limit (exclusive).
CREATE TABLE IF NOT EXISTS VRK.EncomendaTarifa (
  Id INT NOT NULL AUTO_INCREMENT,
  Km INT NOT NULL,
  Valor DECIMAL(15,4) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_EncomendaTarifa_Km (Km)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A promotional price for a pair of agencies, valid in either direction.
CREATE TABLE IF NOT EXISTS VRK.EncomendaTarifaPromocional (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id_Inicial INT NOT NULL,
  Seccionamento_Id_Final INT NOT NULL,
  Valor DECIMAL(15,4) NOT NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (Id),
  KEY IX_EncomendaTarifaPromocional_Par (Seccionamento_Id_Inicial, Seccionamento_Id_Final)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A customer's standing discount, in percent.
CREATE TABLE IF NOT EXISTS VRK.EncomendaClienteDesconto (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  Percentual DECIMAL(9,4) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_EncomendaClienteDesconto_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A one-off discount for one sender and route; its Id is the code the operator types.
CREATE TABLE IF NOT EXISTS VRK.EncomendaDescontoAutorizado (
  Id INT NOT NULL AUTO_INCREMENT,
  Percentual DECIMAL(9,4) NOT NULL,
  Pessoa_Id_Cliente INT NOT NULL,
  Seccionamento_Id_Inicial INT NOT NULL,
  Seccionamento_Id_Final INT NOT NULL,
  Confirmada TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Packaging models offered to customers.
CREATE TABLE IF NOT EXISTS VRK.EncomendaEmbalagem (
  Id INT NOT NULL AUTO_INCREMENT,
  Modelo VARCHAR(50) NOT NULL,
  Descricao VARCHAR(100) NULL,
  Valor DECIMAL(15,4) NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
