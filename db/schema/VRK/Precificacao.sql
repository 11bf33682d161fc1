-- Pricing rules: occupancy classes, seat spaces and percentages, promotional actions and
-- the outside service's rules.

-- The company's own pricing rules (the pricing routine's stand-in table): prices of a
-- stretch, optionally of one trip or vehicle category; a trip's own rule wins.
CREATE TABLE IF NOT EXISTS VRK.PrecificacaoRegra (
  Id INT NOT NULL AUTO_INCREMENT,
  Ativo TINYINT NOT NULL DEFAULT 1,
  Viagem_Id INT NULL,
  Categoria_Id INT NULL,
  Origem_Id INT NOT NULL,
  Destino_Id INT NOT NULL,
  PrecificacaoPorPoltrona TINYINT NOT NULL DEFAULT 0,
  Preco DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoApOtimo DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoApBom DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoApMedio DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoApMinimo DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoApNenhum DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoEspacoPanoramico DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoEspacoConfort DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoEspacoEconomico DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoEspacoMulher DECIMAL(12,4) NOT NULL DEFAULT 0,
  PrecoEspacoNenhum DECIMAL(12,4) NOT NULL DEFAULT 0,
  -- The text of the calculation behind a rule's prices, kept with the tickets it priced.
  MemoriaCalculo TEXT NULL,
  PRIMARY KEY (Id),
  KEY IX_PrecificacaoRegra_Trecho (Origem_Id, Destino_Id)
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
