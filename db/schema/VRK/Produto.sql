-- Products, printed forms and their fields, form series and models, stock entries and
-- report layouts.

CREATE TABLE IF NOT EXISTS VRK.Embalagem (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NULL,
  -- Forms per package; an indivisible package moves only whole (1..Q, Q+1..2Q, ...).
  Quantidade INT NOT NULL DEFAULT 1,
  Divisivel TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Produto (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(20) NOT NULL,
  Descricao VARCHAR(100) NULL,
  Embalagem_Id INT NULL,
  Pessoa_Id_Empresa INT NULL,
  -- A numbered form (ProdutoIndividual) of a product of type "Impresso" sits at an agency and
  -- an agent; a stock entry (EntradaEstoque, confirmed, not reversed) gives its range a
  -- validity date; a terminal may print a product on a printer of its own.
  Tipo VARCHAR(30) NULL,
  ControlaEstoque TINYINT(1) NOT NULL DEFAULT 0,
  Numerado TINYINT(1) NOT NULL DEFAULT 0,
  Consumivel TINYINT(1) NOT NULL DEFAULT 0,
  -- The product kind of a ticket form's product ("Cortesia" counts apart in the summaries).
  SubTipo VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_Produto_Codigo (Codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ModeloImpresso (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.SerieImpresso (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(5) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.ProdutoImpresso (
  Id INT NOT NULL AUTO_INCREMENT,
  Produto_Id INT NOT NULL,
  Tipo VARCHAR(30) NULL,
  ModeloImpresso_id INT NULL,
  SerieImpresso_id INT NULL,
  SubTipo VARCHAR(30) NULL,
  Informatizado TINYINT(1) NOT NULL DEFAULT 0,
  BloquearVenda TINYINT(1) NOT NULL DEFAULT 0,
  NumeroInicial INT NULL,
  NumeroFinal INT NULL,
  PRIMARY KEY (Id),
  KEY IX_ProdutoImpresso_Produto (Produto_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One pre-printed ticket form of a product.
CREATE TABLE IF NOT EXISTS VRK.ProdutoIndividual (
  Id INT NOT NULL AUTO_INCREMENT,
  Produto_Id INT NOT NULL,
  Numero INT NOT NULL,
  Seccionamento_Id INT NULL,
  Pessoa_Id_Funcionario INT NULL,
  Cancelado TINYINT(1) NOT NULL DEFAULT 0,
  Utilizado TINYINT(1) NOT NULL DEFAULT 0,
  Destruido TINYINT(1) NOT NULL DEFAULT 0,
  EmTransito TINYINT(1) NOT NULL DEFAULT 0,
  Extraviado TINYINT(1) NOT NULL DEFAULT 0,
  EntradaEstoque_Id INT NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_ProdutoIndividual_Produto (Produto_Id, Numero),
  -- The item-selection lists of the shipments name this index (FORCE INDEX).
  KEY Seccionamento (Seccionamento_Id, Produto_Id, Numero)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.EntradaEstoque (
  Id INT NOT NULL AUTO_INCREMENT,
  Confirmada TINYINT(1) NOT NULL DEFAULT 0,
  -- Where and when the forms entered the stock (a form's movement list starts here).
  Seccionamento_Id INT NULL,
  DataEntrada DATE NULL,
  HoraEntrada TIME NULL,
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
  FonteQuebra1 INT NULL,
  FonteQuebra2 INT NULL,
  FonteQuebra3 INT NULL,
  FonteQuebra4 INT NULL,
  FonteQuebra5 INT NULL,
  LinDetalhe INT NULL,
  LinQuebra1 INT NULL,
  LinQuebra2 INT NULL,
  LinQuebra3 INT NULL,
  LinRodape INT NULL,
  Traco TINYINT(1) NOT NULL DEFAULT 0,
  QteColunas INT NULL,
  Quebra1 VARCHAR(30) NULL,
  Quebra2 VARCHAR(30) NULL,
  Quebra3 VARCHAR(30) NULL,
  Quebra4 VARCHAR(30) NULL,
  Quebra5 VARCHAR(30) NULL,
  Quebra6 VARCHAR(30) NULL,
  Quebra7 VARCHAR(30) NULL,
  Quebra8 VARCHAR(30) NULL,
  NewPage1 TINYINT(1) NOT NULL DEFAULT 0,
  NewPage2 TINYINT(1) NOT NULL DEFAULT 0,
  NewPage3 TINYINT(1) NOT NULL DEFAULT 0,
  Espaco1 INT NULL,
  Espaco2 INT NULL,
  Espaco3 INT NULL,
  Cabecalho TINYINT(1) NOT NULL DEFAULT 0,
  QtdLinhas INT NULL,
  TotalLinhas INT NULL,
  TituloColunaQuebra1 TINYINT(1) NOT NULL DEFAULT 0,
  TituloColunaQuebra2 TINYINT(1) NOT NULL DEFAULT 0,
  TituloColunaQuebra3 TINYINT(1) NOT NULL DEFAULT 0,
  RepeteQuebraPagina1 TINYINT(1) NOT NULL DEFAULT 0,
  RepeteQuebraPagina2 TINYINT(1) NOT NULL DEFAULT 0,
  RepeteQuebraPagina3 TINYINT(1) NOT NULL DEFAULT 0,
  Documento TINYINT(1) NOT NULL DEFAULT 0,
  ImpRodape1 TINYINT(1) NOT NULL DEFAULT 0,
  ImpRodape2 TINYINT(1) NOT NULL DEFAULT 0,
  ImpRodape3 TINYINT(1) NOT NULL DEFAULT 0,
  ImpRodape4 TINYINT(1) NOT NULL DEFAULT 0,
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
