-- Ticket types and the sale rules of a ticket type (categories, age bands, frequencies),
-- series counters.

CREATE TABLE IF NOT EXISTS VRK.TipoBilhete (
  Codigo VARCHAR(2) NOT NULL,
  Descricao VARCHAR(50) NOT NULL,
  Id INT NULL,
  TipoDescontoBPe VARCHAR(2) NULL,
  Classificacao VARCHAR(20) NULL,
  Intransferivel TINYINT(1) NOT NULL DEFAULT 0,
  TipoOperacaoBPe VARCHAR(2) NULL,
  PRIMARY KEY (Codigo),
  UNIQUE KEY UK_TipoBilhete_Id (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A promotional sale of a ticket type, in force between two dates.
CREATE TABLE IF NOT EXISTS VRK.VendaBilhete (
  Id INT NOT NULL AUTO_INCREMENT,
  TipoBilhete_Codigo VARCHAR(2) NOT NULL,
  DataInicial DATE NULL,
  DataFinal DATE NULL,
  TipoTrecho VARCHAR(20) NULL,
  -- A promotional sale rule: its ticket type, age limits (0: none), how the sales menu
  -- offers it and whether it is confirmed.
  TipoBilhete_Id INT NULL,
  ValidarIdadeMinima INT NOT NULL DEFAULT 0,
  ValidarIdadeMaxima INT NOT NULL DEFAULT 0,
  MenuVendaTipo VARCHAR(50) NULL,
  Confirmado TINYINT(1) NOT NULL DEFAULT 0,
  -- What a promotional sale rule gives: the discount (an amount when DescontoTipo is 1, else
  -- a percentage), the charges it waives and the text printed on the ticket.
  PermitirDescontoFaixaEtaria INT NOT NULL DEFAULT 0,
  PermitirAplicarDesconto INT NOT NULL DEFAULT 0,
  DescontoTipo INT NOT NULL DEFAULT 0,
  DescontoValor DECIMAL(12,4) NOT NULL DEFAULT 0,
  IncluirTaxaEmbarque INT NOT NULL DEFAULT 0,
  IncluirSeguro INT NOT NULL DEFAULT 0,
  IncluirPedagio INT NOT NULL DEFAULT 0,
  IncluirOutros INT NOT NULL DEFAULT 0,
  BilheteMensagem VARCHAR(200) NULL,
  -- Time limits and the per-departure quantity check of a sale rule.
  ConfPasTempoMaxAtraso INT NULL,
  ConfPasTempoMinAntecipado INT NULL,
  ValidarQtdPermitidaPorHorario TINYINT(1) NOT NULL DEFAULT 0,
  -- Ticket types for sale: the sale rule's printing flags and issuing state, the type's
  -- classification and whether it may be transferred to another passenger.
  ImprimirBilhete INT NOT NULL DEFAULT 0,
  ImprimirBilheteMensagem INT NOT NULL DEFAULT 0,
  UFEmitente_Id INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Age bands of a sale rule and the discount each gives.
CREATE TABLE IF NOT EXISTS VRK.VendaBilheteDescontoFaixaEtaria (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaBilhete_Id INT NOT NULL,
  IdadeInicial INT NOT NULL,
  IdadeFinal INT NOT NULL,
  Percentagem DECIMAL(10,4) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_VendaBilheteDescontoFaixaEtaria_Venda (VendaBilhete_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Running days of a sale rule (frequencies, each with its validities).
CREATE TABLE IF NOT EXISTS VRK.VendaBilheteFrequencia (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaBilhete_Id INT NOT NULL,
  Frequencia_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaBilheteFrequencia_Venda (VendaBilhete_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Vehicle types a sale rule applies to.
CREATE TABLE IF NOT EXISTS VRK.VendaBilheteCategoria (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaBilhete_Id INT NOT NULL,
  TipoVeiculo_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaBilheteCategoria_Venda (VendaBilhete_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Form series counters: the next number of each (agency, company, model key). Serie is the
-- series the key draws from.
CREATE TABLE IF NOT EXISTS VRK.SerieBilheteContador (
  Id INT NOT NULL AUTO_INCREMENT,
  Agencia VARCHAR(10) NOT NULL,
  Empresa VARCHAR(10) NOT NULL,
  Modelo VARCHAR(20) NOT NULL,
  Serie VARCHAR(5) NOT NULL,
  UltimoBilhete INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_SerieBilheteContador (Agencia, Empresa, Modelo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The form guard: one row per form number a recording has written (company code, model
-- and series trimmed, number as the ticket stores it). A recording locks its form's row
-- to the end of its transaction before it looks for a valid ticket on that number, so of
-- two recordings of one number the second waits and then finds the first one's ticket.
CREATE TABLE IF NOT EXISTS VRK.FormularioGuarda (
  Codigo VARCHAR(10) NOT NULL,
  Modelo VARCHAR(10) NOT NULL,
  Serie VARCHAR(5) NOT NULL,
  Bilhete VARCHAR(10) NOT NULL,
  Vezes INT NOT NULL DEFAULT 1,
  PRIMARY KEY (Codigo, Modelo, Serie, Bilhete)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The CST codes a ticket type declares in a state (full and partial benefit) and whether
-- its fare is an ICMS base there.
CREATE TABLE IF NOT EXISTS VRK.UFTipoBilhete (
  Id INT NOT NULL AUTO_INCREMENT,
  UF_Id INT NOT NULL,
  TipoBilhete_Codigo VARCHAR(2) NOT NULL,
  CSTBPe VARCHAR(3) NULL,
  CSTBPeParcial VARCHAR(3) NULL,
  ICMSBaseCalculo TINYINT(1) NULL,
  PRIMARY KEY (Id),
  KEY IX_UFTipoBilhete_Tipo (TipoBilhete_Codigo, UF_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
