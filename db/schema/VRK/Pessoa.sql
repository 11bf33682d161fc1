-- Persons: physical, legal, address and contact rows, employees, elderly, young and
-- student registrations, passengers, debts and refund accounts.

CREATE TABLE IF NOT EXISTS VRK.PessoaEmpresa (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(10) NOT NULL,
  Nome VARCHAR(60) NULL,
  Pessoa_Id INT NULL,
  PercentualIntermediacao DECIMAL(10,4) NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_PessoaEmpresa_Codigo (Codigo),
  KEY IX_PessoaEmpresa_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Pessoa (
  Id INT NOT NULL AUTO_INCREMENT,
  -- NULL for an empty name, as the registration writers store it.
  Nome VARCHAR(100) NULL,
  NomeUsual VARCHAR(60) NULL,
  EmailWeb VARCHAR(100) NULL,
  Tipo VARCHAR(10) NULL,
  Telefone1 VARCHAR(20) NULL,
  Telefone3 VARCHAR(20) NULL,
  Email VARCHAR(100) NULL,
  AtivoWeb TINYINT(1) NULL,
  eEmpresa TINYINT(1) NOT NULL DEFAULT 0,
  eAgencia TINYINT(1) NOT NULL DEFAULT 0,
  eFuncionario TINYINT(1) NOT NULL DEFAULT 0,
  Telefone2 VARCHAR(20) NULL,
  HomePage VARCHAR(100) NULL,
  eFornecedor SMALLINT NOT NULL DEFAULT 0,
  eCliente SMALLINT NOT NULL DEFAULT 0,
  eUsuario SMALLINT NOT NULL DEFAULT 0,
  -- 1: the customer is on the anti-fraud allow list.
  IgnorarAntifraude TINYINT NOT NULL DEFAULT 0,
  SenhaWEB VARCHAR(128) NULL,
  Codigo VARCHAR(20) NULL,
  Logo BLOB NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaFuncionario (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  Codigo VARCHAR(10) NULL,
  CodigoSAT VARCHAR(10) NULL,
  TipoRMD VARCHAR(2) NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  Funcao_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaFuncionario_Pessoa (Pessoa_Id),
  KEY IX_PessoaFuncionario_CodigoSAT (CodigoSAT)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- An employee's leave; an active row whose period holds today keeps the user out.
CREATE TABLE IF NOT EXISTS VRK.PessoaFuncionarioAfastamento (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaFuncionario_Id INT NOT NULL,
  Ativo TINYINT(1) NOT NULL DEFAULT 1,
  DataInicial DATE NULL,
  DataFinal DATE NULL,
  Motivo VARCHAR(100) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaFuncionarioAfastamento_Funcionario (PessoaFuncionario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaJuridica (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NULL,
  CNPJ VARCHAR(18) NULL,
  InscricaoEstadual VARCHAR(20) NULL,
  InscricaoMunicipal VARCHAR(20) NULL,
  TipoPessoa CHAR(1) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaJuridica_CNPJ (CNPJ),
  KEY IX_PessoaJuridica_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The companies a person is affiliated to (the person's company group); the first one's
-- CNPJ stands for a customer that has none of its own.
CREATE TABLE IF NOT EXISTS VRK.PessoaColigada (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  Pessoa_Id_Coligada INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaColigada_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaFisica (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NULL,
  CPF VARCHAR(14) NULL,
  RG VARCHAR(20) NULL,
  -- A word ("Feminino", "Não informado"), as the registrations store it.
  Sexo VARCHAR(20) NULL,
  DataNascimento DATE NULL,
  EstadoCivil VARCHAR(20) NULL,
  Profissao_id INT NULL,
  RamoAtividade_Id INT NULL,
  Tratamento VARCHAR(20) NULL,
  EmissaoRG DATE NULL,
  LocalTrabalho VARCHAR(100) NULL,
  CarteiraTrabalho VARCHAR(20) NULL,
  Serie VARCHAR(10) NULL,
  TituloEleitoral VARCHAR(20) NULL,
  Zona VARCHAR(10) NULL,
  Secao VARCHAR(10) NULL,
  NomePai VARCHAR(100) NULL,
  NomeMae VARCHAR(100) NULL,
  Passaporte VARCHAR(20) NULL,
  CarteiraNacionalHabilitacao VARCHAR(20) NULL,
  Brasileiro TINYINT(1) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaFisica_CPF (CPF),
  KEY IX_PessoaFisica_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.Profissao (
  Id INT NOT NULL AUTO_INCREMENT,
  Nome VARCHAR(100) NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaIdoso (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  Renda DECIMAL(12,2) NULL,
  NumeroDocumento VARCHAR(30) NULL,
  TipoDocumento VARCHAR(30) NULL,
  OrgaoEmissor VARCHAR(30) NULL,
  Instituicao VARCHAR(100) NULL,
  EmiteGratuito INT NULL,
  Vencimento DATE NULL,
  Tipo VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaIdoso_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaJovem (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  NISNumero VARCHAR(20) NULL,
  DataEmissao DATE NULL,
  DataVencto DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaJovem_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaEndereco (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  Tipo VARCHAR(20) NULL,
  Numero VARCHAR(20) NULL,
  Logradouro VARCHAR(100) NULL,
  Bairro VARCHAR(72) NULL,
  CEP VARCHAR(9) NULL,
  Complemento VARCHAR(100) NULL,
  CaixaPostal VARCHAR(20) NULL,
  CaixaPostalComunitaria_Id INT NULL,
  GrandeUsuarioCEP_Id INT NULL,
  UnidadeOperacionalCEP_Id INT NULL,
  Localidade_Id INT NULL,
  LocalidadeLogradouro_Id INT NULL,
  LocalidadeBairro_Id INT NULL,
  LocalidadeCEP_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaEndereco_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Usuario_Id INT NULL,
  Pessoa_Id INT NULL,
  DataSituacao DATE NULL,
  HoraSituacao TIME NULL,
  Situacao VARCHAR(30) NULL,
  Obs VARCHAR(255) NULL,
  Sistema VARCHAR(20) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaSituacao_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaIdosoSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaIdoso_Id INT NULL,
  Situacao VARCHAR(30) NULL,
  Obs VARCHAR(255) NULL,
  Usuario_Id INT NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_PessoaIdosoSituacao_Idoso (PessoaIdoso_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaJovemSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaJovem_Id INT NULL,
  Situacao VARCHAR(30) NULL,
  Obs VARCHAR(255) NULL,
  Usuario_Id INT NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_PessoaJovemSituacao_Jovem (PessoaJovem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.EntidadeEstudantil (
  Id INT NOT NULL AUTO_INCREMENT,
  Nome VARCHAR(100) NULL,
  NomeUsual VARCHAR(60) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaEstudante (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NULL,
  EntidadeEstudantil_Id INT NULL,
  CIENumero VARCHAR(30) NULL,
  DataEmissao DATE NULL,
  DataVencto DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaEstudante_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Passengers (relatives, companions) registered under a customer.
CREATE TABLE IF NOT EXISTS VRK.PessoaPassageiro (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NULL,
  Nome VARCHAR(100) NULL,
  DocumentoTipo VARCHAR(20) NULL,
  DocumentoNumero VARCHAR(30) NULL,
  CPF VARCHAR(14) NULL,
  Telefone VARCHAR(20) NULL,
  Sexo VARCHAR(20) NULL,
  GrauRelacionamento VARCHAR(30) NULL,
  Brasileiro TINYINT NOT NULL DEFAULT 1,
  DataNascimento DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaPassageiro_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaEmailPreferencia (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NULL,
  EmailTransacional TINYINT NOT NULL DEFAULT 0,
  EmailNovidades TINYINT NOT NULL DEFAULT 0,
  EmailCarrinhoAbandonado TINYINT NOT NULL DEFAULT 0,
  EmailNPS TINYINT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_PessoaEmailPreferencia_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Refund accounts (a PIX key or a bank account) and their holders.
CREATE TABLE IF NOT EXISTS VRK.ContaReembolso (
  Id INT NOT NULL AUTO_INCREMENT,
  TipoReembolso VARCHAR(20) NULL,
  TipoChave VARCHAR(20) NULL,
  ChavePix VARCHAR(100) NULL,
  Banco VARCHAR(60) NULL,
  Agencia VARCHAR(10) NULL,
  Conta VARCHAR(20) NULL,
  TipoConta VARCHAR(20) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaContaReembolso (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  ContaReembolso_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaContaReembolso_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- How many registrations gave a first name each gender.
CREATE TABLE IF NOT EXISTS VRK.PessoaNomeGenero (
  Id INT NOT NULL AUTO_INCREMENT,
  Nome VARCHAR(60) NOT NULL,
  Genero VARCHAR(20) NOT NULL,
  Cadastros INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_PessoaNomeGenero (Nome, Genero)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Registration scores: one event per registration or change, one item per field.
CREATE TABLE IF NOT EXISTS VRK.CadastroClientePontuacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Agente_Id INT NULL,
  Agencia_Id INT NULL,
  Cliente_Id INT NULL,
  Evento VARCHAR(20) NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_CadastroClientePontuacao_Cliente (Cliente_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.CadastroClientePontuacaoItem (
  Id INT NOT NULL AUTO_INCREMENT,
  CadastroClientePontuacao_Id INT NOT NULL,
  Campo VARCHAR(100) NOT NULL,
  Acao VARCHAR(50) NOT NULL,
  Preenchido TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_CadastroClientePontuacaoItem_Evento (CadastroClientePontuacao_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.CadastroClientePontuacaoPeso (
  Id INT NOT NULL AUTO_INCREMENT,
  Campo VARCHAR(30) NOT NULL,
  Peso INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_CadastroClientePontuacaoPeso (Campo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Debts of a customer; a cancellation row lifts one.
CREATE TABLE IF NOT EXISTS VRK.Negativacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  Confirmada TINYINT NOT NULL DEFAULT 0,
  DataOperacao DATE NOT NULL,
  HoraOperacao TIME NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_Negativacao_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.NegativacaoCancel (
  Id INT NOT NULL AUTO_INCREMENT,
  Negativacao_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_NegativacaoCancel_Negativacao (Negativacao_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Dependants of a physical person.
CREATE TABLE IF NOT EXISTS VRK.PessoaDependente (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaFisica_Id INT NOT NULL,
  Nome VARCHAR(100) NULL,
  Parentesco VARCHAR(30) NULL,
  DataNascimento DATE NULL,
  CPF VARCHAR(14) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaDependente_PessoaFisica (PessoaFisica_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaCartao (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  Numero VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaCartao_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaContato (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NOT NULL,
  Nome VARCHAR(100) NULL,
  Telefone VARCHAR(20) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaContato_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaFuncionarioAuditoriaLGPD (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaFuncionario_Id INT NOT NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_PessoaFuncionarioAuditoriaLGPD_Funcionario (PessoaFuncionario_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Earlier answers of the outside CPF consultation.
CREATE TABLE IF NOT EXISTS VRK.PessoaReceitaFederal (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_CPF VARCHAR(14) NOT NULL,
  Pessoa_Id INT NULL,
  Nome VARCHAR(100) NULL,
  Situacao VARCHAR(60) NULL,
  DataConsulta DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaReceitaFederal_CPF (Pessoa_CPF)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
