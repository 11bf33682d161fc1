-- The pricing module's tables: the calculation memory kept with a sold ticket, and the
-- stand-in tables of the pricing routines (seat spaces, per-seat percentages and
-- occupancy classes of a rule, the outside service's rules, promotional actions).

CREATE TABLE IF NOT EXISTS DaROD.MSGPA50MemoriaCalculo (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Precificacao_Id INT NOT NULL,
  TarifaPraticada DECIMAL(12,4) NOT NULL DEFAULT 0,
  TarifaPrecificada DECIMAL(12,4) NOT NULL DEFAULT 0,
  MemoriaCalculo TEXT NULL,
  PRIMARY KEY (Id),
  KEY IX_MSGPA50MemoriaCalculo_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The space type of a seat of a layout ("Espaço panorâmico", "Espaço confort", ...), or
-- of one trip when Viagem_Id is set (a trip's row wins); seats without a row are "Normal".
CREATE TABLE IF NOT EXISTS VRK.PrecificacaoPoltronaEspaco (
  Id INT NOT NULL AUTO_INCREMENT,
  MapaPoltrona_Id INT NULL,
  Viagem_Id INT NULL,
  Poltrona INT NOT NULL,
  Tipo VARCHAR(30) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PrecificacaoPoltronaEspaco_Mapa (MapaPoltrona_Id, Poltrona),
  KEY IX_PrecificacaoPoltronaEspaco_Viagem (Viagem_Id, Poltrona)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Seats a rule prices on their own: a percentage added to (or, negative, taken from) the
-- priced fare, and for the outside service's rules the seats the rule is restricted to.
CREATE TABLE IF NOT EXISTS VRK.PrecificacaoPoltrona (
  Id INT NOT NULL AUTO_INCREMENT,
  Precificacao_Id INT NOT NULL,
  Poltrona INT NOT NULL,
  Percentagem DECIMAL(10,4) NOT NULL DEFAULT 0,
  Ativo TINYINT NOT NULL DEFAULT 1,
  PRIMARY KEY (Id),
  KEY IX_PrecificacaoPoltrona_Regra (Precificacao_Id, Poltrona)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Occupancy classes ("Ótimo", "Bom", "Médio", "Mínimo") an outside service's rule is
-- restricted to.
CREATE TABLE IF NOT EXISTS VRK.PrecificacaoAproveitamento (
  Id INT NOT NULL AUTO_INCREMENT,
  Precificacao_Id INT NOT NULL,
  Tipo VARCHAR(20) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PrecificacaoAproveitamento_Regra (Precificacao_Id, Tipo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Rules under which the outside dynamic-pricing service prices a stretch (its routines'
-- stand-in table), optionally of one line or schedule.
CREATE TABLE IF NOT EXISTS VRK.PrecificacaoZozididoz (
  Id INT NOT NULL AUTO_INCREMENT,
  Ativo TINYINT NOT NULL DEFAULT 1,
  Linha_Id INT NULL,
  Horario_Id INT NULL,
  Origem_Id INT NOT NULL,
  Destino_Id INT NOT NULL,
  ExisteRegraDePoltrona TINYINT NOT NULL DEFAULT 0,
  ExisteRegraDeAproveitamento TINYINT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_PrecificacaoZozididoz_Trecho (Origem_Id, Destino_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- What a promotional sale rule gives: the discount (an amount when DescontoTipo is 1, else
-- a percentage), the charges it waives and the text printed on the ticket.
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS PermitirDescontoFaixaEtaria INT NOT NULL DEFAULT 0;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS PermitirAplicarDesconto INT NOT NULL DEFAULT 0;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS DescontoTipo INT NOT NULL DEFAULT 0;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS DescontoValor DECIMAL(12,4) NOT NULL DEFAULT 0;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS IncluirTaxaEmbarque INT NOT NULL DEFAULT 0;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS IncluirSeguro INT NOT NULL DEFAULT 0;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS IncluirPedagio INT NOT NULL DEFAULT 0;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS IncluirOutros INT NOT NULL DEFAULT 0;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS BilheteMensagem VARCHAR(200) NULL;

-- The schedule sells the elderly benefit.
ALTER TABLE VRK.Horario ADD COLUMN IF NOT EXISTS VendaMelhorIdade TINYINT NOT NULL DEFAULT 0;
