-- Printing: report definitions the clients print from, and the settlement plans whose
-- names go on a printed ticket.

-- A report's header: title, source, page layout, break levels and footers.
CREATE TABLE IF NOT EXISTS VRK.Geralst (
  Codigo INT NOT NULL AUTO_INCREMENT,
  Numero INT NOT NULL,
  Titulo VARCHAR(150) NULL,
  SubTitulo VARCHAR(150) NULL,
  Alias VARCHAR(80) NULL,
  `SQL` TEXT NULL,
  LPP INT NULL,
  Formulario INT NULL,
  Fonte INT NULL,
  FonteQuebra1 INT NULL, FonteQuebra2 INT NULL, FonteQuebra3 INT NULL, FonteQuebra4 INT NULL, FonteQuebra5 INT NULL,
  LinDetalhe INT NULL, LinQuebra1 INT NULL, LinQuebra2 INT NULL, LinQuebra3 INT NULL, LinRodape INT NULL,
  Traco TINYINT(1) NOT NULL DEFAULT 0,
  QteColunas INT NULL,
  Quebra1 VARCHAR(30) NULL, Quebra2 VARCHAR(30) NULL, Quebra3 VARCHAR(30) NULL, Quebra4 VARCHAR(30) NULL,
  Quebra5 VARCHAR(30) NULL, Quebra6 VARCHAR(30) NULL, Quebra7 VARCHAR(30) NULL, Quebra8 VARCHAR(30) NULL,
  NewPage1 TINYINT(1) NOT NULL DEFAULT 0, NewPage2 TINYINT(1) NOT NULL DEFAULT 0, NewPage3 TINYINT(1) NOT NULL DEFAULT 0,
  Espaco1 INT NULL, Espaco2 INT NULL, Espaco3 INT NULL,
  Cabecalho TINYINT(1) NOT NULL DEFAULT 0,
  QtdLinhas INT NULL,
  TotalLinhas INT NULL,
  TituloColunaQuebra1 TINYINT(1) NOT NULL DEFAULT 0, TituloColunaQuebra2 TINYINT(1) NOT NULL DEFAULT 0,
  TituloColunaQuebra3 TINYINT(1) NOT NULL DEFAULT 0,
  RepeteQuebraPagina1 TINYINT(1) NOT NULL DEFAULT 0, RepeteQuebraPagina2 TINYINT(1) NOT NULL DEFAULT 0,
  RepeteQuebraPagina3 TINYINT(1) NOT NULL DEFAULT 0,
  Documento TINYINT(1) NOT NULL DEFAULT 0,
  ImpRodape1 TINYINT(1) NOT NULL DEFAULT 0, ImpRodape2 TINYINT(1) NOT NULL DEFAULT 0,
  ImpRodape3 TINYINT(1) NOT NULL DEFAULT 0, ImpRodape4 TINYINT(1) NOT NULL DEFAULT 0,
  Bloqueio TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Codigo),
  KEY IX_Geralst_Numero (Numero)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A report's columns. No key on the content: the clients' editor may store a column twice,
-- and the reader answers it once.
CREATE TABLE IF NOT EXISTS VRK.Geradet (
  Id INT NOT NULL AUTO_INCREMENT,
  Relatorio INT NOT NULL,
  Ordem INT NULL,
  NomeCampo VARCHAR(80) NULL,
  TituloCampo VARCHAR(150) NULL,
  MascCampo VARCHAR(60) NULL,
  SizeCampo INT NULL,
  Linha INT NULL,
  Coluna INT NULL,
  Imprimir TINYINT(1) NOT NULL DEFAULT 0,
  Totalizar INT NULL,
  Tipo VARCHAR(10) NULL,
  Contar VARCHAR(10) NULL,
  Negrito TINYINT(1) NOT NULL DEFAULT 0,
  Italico TINYINT(1) NOT NULL DEFAULT 0,
  Centralizado TINYINT(1) NOT NULL DEFAULT 0,
  Direita TINYINT(1) NOT NULL DEFAULT 0,
  Cor INT NULL,
  Quebra INT NULL,
  PRIMARY KEY (Id),
  KEY IX_Geradet_Relatorio (Relatorio)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Settlement plans of a sale: each names its payment plan (10 cash, 14 credit card,
-- 15 debit card, 39 PIX); a card plan's instalments are on its TEF settlement.
CREATE TABLE IF NOT EXISTS VRK.PlanoPagto (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS VRK.PlanoAcerto (
  Id INT NOT NULL AUTO_INCREMENT,
  PlanoPagto_Id INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.PlanoAcerto ADD COLUMN IF NOT EXISTS PlanoPagto_Id INT NULL;
ALTER TABLE VRK.PlanoAcerto ADD COLUMN IF NOT EXISTS Valor DECIMAL(12,2) NULL;
ALTER TABLE VRK.AcertoTEF ADD COLUMN IF NOT EXISTS QtdParcela INT NULL;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS ImprimirBilheteMensagem TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS BilheteMensagem VARCHAR(200) NULL;

-- Pre-printed ticket forms: a form is a page of fields placed by line and column, bound
-- to a ticket product for a range of form numbers. Two forms may cover one number; their
-- fields then print together.
CREATE TABLE IF NOT EXISTS VRK.Formulario (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NULL,
  Altura INT NULL,
  Largura INT NULL,
  LPP VARCHAR(10) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS VRK.FormularioCampo (
  Id INT NOT NULL AUTO_INCREMENT,
  Formulario_Id INT NOT NULL,
  Nome VARCHAR(60) NOT NULL,
  Superior INT NOT NULL DEFAULT 0,
  Esquerda INT NOT NULL DEFAULT 0,
  Prefixo VARCHAR(40) NULL,
  Sufixo VARCHAR(40) NULL,
  FonteTamanho INT NOT NULL DEFAULT 10,
  FonteNegrito TINYINT(1) NOT NULL DEFAULT 0,
  FonteItalico TINYINT(1) NOT NULL DEFAULT 0,
  FonteSublinhado TINYINT(1) NOT NULL DEFAULT 0,
  Imprimir TINYINT(1) NOT NULL DEFAULT 1,
  FormatarValor TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_FormularioCampo_Formulario (Formulario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS VRK.ProdutoFormulario (
  Id INT NOT NULL AUTO_INCREMENT,
  Produto_Id INT NOT NULL,
  Formulario_Id INT NOT NULL,
  NumeroInicial BIGINT NOT NULL,
  NumeroFinal BIGINT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_ProdutoFormulario_Produto (Produto_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- What a printed ticket reads beside its own row: the requisition it was issued under,
-- the ALP itinerary it served, the reference departure time of its schedule and the
-- surcharge a requisition adds.
CREATE TABLE IF NOT EXISTS VRK.Requisicao (
  Id INT NOT NULL AUTO_INCREMENT,
  Contrato_Id INT NULL,
  NumeroManual VARCHAR(20) NULL,
  Confirmada TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.Requisicao ADD COLUMN IF NOT EXISTS NumeroManual VARCHAR(20) NULL;
ALTER TABLE VRK.Contrato ADD COLUMN IF NOT EXISTS CupomDesctoUnico TINYINT(1) NOT NULL DEFAULT 0;
ALTER TABLE VRK.PassagemTemp ADD COLUMN IF NOT EXISTS ValorAcrescimo DECIMAL(12,4) NULL;
ALTER TABLE VRK.Horario ADD COLUMN IF NOT EXISTS HoraSaidaRef TIME NULL;
ALTER TABLE VRK.ALP ADD COLUMN IF NOT EXISTS Numero INT NULL;
ALTER TABLE VRK.ALP ADD COLUMN IF NOT EXISTS Idoso TINYINT(1) NOT NULL DEFAULT 0;
CREATE TABLE IF NOT EXISTS VRK.AlpPassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  ALP_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpPassagem_ALP (ALP_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS VRK.AlpPassagemEmitida (
  Id INT NOT NULL AUTO_INCREMENT,
  ALPPassagem_Id INT NOT NULL,
  MSGPA50_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_AlpPassagemEmitida_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
