-- Tables the sales module reads beyond the earlier modules' files.

-- Tickets a free pass was used for.
CREATE TABLE IF NOT EXISTS VRK.PessoaPassePassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaPasse_Id INT NOT NULL,
  MSGPA50_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaPassePassagem_Passe (PessoaPasse_Id),
  KEY IX_PessoaPassePassagem_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Which BP-e issuer issues the documents of a company at an agency (no agency: at every
-- agency without a row of its own).
CREATE TABLE IF NOT EXISTS VRK.BPeEmpresaSeccionamento (
  Id INT NOT NULL AUTO_INCREMENT,
  BPeEmpresa_Id INT NOT NULL,
  Empresa_Codigo VARCHAR(10) NOT NULL,
  Seccionamento_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_BPeEmpresaSeccionamento_Empresa (Empresa_Codigo, Seccionamento_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The seat lock's stamp of its last refresh (date, time and the writer's system name).
ALTER TABLE DaROD.MSGPA90 ADD COLUMN IF NOT EXISTS dGrav DATE NULL;
ALTER TABLE DaROD.MSGPA90 ADD COLUMN IF NOT EXISTS cHoraGr TIME NULL;
ALTER TABLE DaROD.MSGPA90 ADD COLUMN IF NOT EXISTS Sistema VARCHAR(10) NULL;

-- Ticket columns the sale checks read.
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Venda DATE NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS Fone VARCHAR(20) NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS DataCaixa DATE NULL;
ALTER TABLE DaROD.MSGPA50 ADD COLUMN IF NOT EXISTS MotViag INT NULL;

-- Intermediation and service-fee shares written back to a ticket.
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS IntermediacaoPercentagem DECIMAL(10,4) NULL;
ALTER TABLE VRK.PessoaEmpresa ADD COLUMN IF NOT EXISTS PercentualIntermediacao DECIMAL(10,4) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS TarifaReal DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS IntermediacaoValor DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS IntermediacaoPercentagem DECIMAL(10,4) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS TaxaServicoValor DECIMAL(12,2) NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS TaxaServicoPercentagem DECIMAL(10,4) NULL;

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

-- The SCD identifier sequence.
CREATE TABLE IF NOT EXISTS VRK.IdentificadorSCD (
  Id INT NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- Ticket-form stock ----------------------------------------------------------------------
-- A numbered form (ProdutoIndividual) of a product of type "Impresso" sits at an agency and
-- an agent; a stock entry (EntradaEstoque, confirmed, not reversed) gives its range a
-- validity date; a terminal may print a product on a printer of its own.

ALTER TABLE VRK.Produto ADD COLUMN IF NOT EXISTS Tipo VARCHAR(30) NULL;
ALTER TABLE VRK.Produto ADD COLUMN IF NOT EXISTS ControlaEstoque TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Produto ADD COLUMN IF NOT EXISTS Numerado TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Produto ADD COLUMN IF NOT EXISTS Consumivel TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.Embalagem ADD COLUMN IF NOT EXISTS Divisivel TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.ProdutoImpresso ADD COLUMN IF NOT EXISTS SubTipo VARCHAR(30) NULL;
ALTER TABLE VRK.ProdutoImpresso ADD COLUMN IF NOT EXISTS Informatizado TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.ProdutoImpresso ADD COLUMN IF NOT EXISTS NumeroInicial INT NULL;
ALTER TABLE VRK.ProdutoImpresso ADD COLUMN IF NOT EXISTS NumeroFinal INT NULL;
ALTER TABLE VRK.ProdutoIndividual ADD COLUMN IF NOT EXISTS Seccionamento_Id INT NULL;
ALTER TABLE VRK.ProdutoIndividual ADD COLUMN IF NOT EXISTS Pessoa_Id_Funcionario INT NULL;
ALTER TABLE VRK.ProdutoIndividual ADD COLUMN IF NOT EXISTS Cancelado TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.ProdutoIndividual ADD COLUMN IF NOT EXISTS Utilizado TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.ProdutoIndividual ADD COLUMN IF NOT EXISTS Destruido TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.ProdutoIndividual ADD COLUMN IF NOT EXISTS EmTransito TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.ProdutoIndividual ADD COLUMN IF NOT EXISTS Extraviado TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.ProdutoIndividual ADD COLUMN IF NOT EXISTS EntradaEstoque_Id INT NULL;

CREATE TABLE IF NOT EXISTS VRK.EntradaEstoque (
  Id INT NOT NULL AUTO_INCREMENT,
  Confirmada TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.EntradaEstoqueItem (
  Id INT NOT NULL AUTO_INCREMENT,
  EntradaEstoque_Id INT NOT NULL,
  Produto_Id INT NOT NULL,
  NumeroInicial INT NOT NULL,
  NumeroFinal INT NOT NULL,
  DataValidade DATETIME NULL,
  PRIMARY KEY (Id),
  KEY IX_EntradaEstoqueItem_Produto (Produto_Id, NumeroInicial)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.EstornoEntradaEstoque (
  Id INT NOT NULL AUTO_INCREMENT,
  EntradaEstoque_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_EstornoEntradaEstoque_Entrada (EntradaEstoque_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ProdutoImpressora (
  Id INT NOT NULL AUTO_INCREMENT,
  Produto_Id INT NOT NULL,
  SeccionamentoPDV_Id INT NOT NULL,
  Impressora VARCHAR(100) NULL,
  PRIMARY KEY (Id),
  KEY IX_ProdutoImpressora_Produto (Produto_Id, SeccionamentoPDV_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Time limits and the per-departure quantity check of a sale rule.
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS ConfPasTempoMaxAtraso INT NULL;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS ConfPasTempoMinAntecipado INT NULL;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS ValidarQtdPermitidaPorHorario TINYINT(1) NOT NULL DEFAULT 0;
