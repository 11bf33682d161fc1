-- Tables of the person module: persons and their physical, legal and address rows, the
-- elderly, young and student registrations with their situation histories, a person's
-- situations, passengers, e-mail preferences, refund accounts, debts, the registration
-- scores and their weights, the first-name genders and the LGPD log. Tables another file
-- owns (Pessoa, PessoaFisica, PessoaJuridica, Venda) are stubbed there or here and only
-- gain columns. Pessoa.Nome becomes nullable: the registration writers store NULL for an
-- empty name.

ALTER TABLE VRK.Pessoa MODIFY Nome VARCHAR(100) NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS NomeUsual VARCHAR(60) NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS Telefone1 VARCHAR(20) NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS Telefone2 VARCHAR(20) NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS Telefone3 VARCHAR(20) NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS eMailWeb VARCHAR(100) NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS HomePage VARCHAR(100) NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS Tipo VARCHAR(10) NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS eEmpresa SMALLINT NOT NULL DEFAULT 0;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS eFornecedor SMALLINT NOT NULL DEFAULT 0;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS eFuncionario SMALLINT NOT NULL DEFAULT 0;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS eCliente SMALLINT NOT NULL DEFAULT 0;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS eUsuario SMALLINT NOT NULL DEFAULT 0;
-- 1: the customer has an account on the web platform, whose e-mail the counter keeps.
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS AtivoWeb TINYINT NOT NULL DEFAULT 0;
-- 1: the customer is on the anti-fraud allow list.
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS IgnorarAntifraude TINYINT NOT NULL DEFAULT 0;

ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS Pessoa_Id INT NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS CPF VARCHAR(14) NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS RG VARCHAR(20) NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS DataNascimento DATE NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS Sexo VARCHAR(20) NULL;
-- The registrations store the sex as a word ("Feminino", "Não informado").
ALTER TABLE VRK.PessoaFisica MODIFY Sexo VARCHAR(20) NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS Profissao_Id INT NULL;
ALTER TABLE VRK.PessoaFisica ADD COLUMN IF NOT EXISTS EstadoCivil VARCHAR(20) NULL;
ALTER TABLE VRK.PessoaFisica ADD INDEX IF NOT EXISTS IX_PessoaFisica_Pessoa (Pessoa_Id);

ALTER TABLE VRK.PessoaJuridica ADD COLUMN IF NOT EXISTS Pessoa_Id INT NULL;
ALTER TABLE VRK.PessoaJuridica ADD COLUMN IF NOT EXISTS CNPJ VARCHAR(18) NULL;
ALTER TABLE VRK.PessoaJuridica ADD COLUMN IF NOT EXISTS InscricaoEstadual VARCHAR(20) NULL;
ALTER TABLE VRK.PessoaJuridica ADD COLUMN IF NOT EXISTS TipoPessoa CHAR(1) NULL;
ALTER TABLE VRK.PessoaJuridica ADD INDEX IF NOT EXISTS IX_PessoaJuridica_Pessoa (Pessoa_Id);

-- One address of a person per kind ("Residencial", "Comercial", ...).
CREATE TABLE IF NOT EXISTS VRK.PessoaEndereco (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NULL,
  Tipo VARCHAR(20) NULL,
  LocalidadeCEP_Id INT NULL,
  UnidadeOperacionalCEP_Id INT NULL,
  GrandeUsuarioCEP_Id INT NULL,
  CaixaPostalComunitaria_Id INT NULL,
  LocalidadeLogradouro_Id INT NULL,
  LocalidadeBairro_Id INT NULL,
  Localidade_Id INT NULL,
  Numero VARCHAR(20) NULL,
  Complemento VARCHAR(100) NULL,
  CaixaPostal VARCHAR(20) NULL,
  Logradouro VARCHAR(100) NULL,
  Bairro VARCHAR(72) NULL,
  CEP VARCHAR(9) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaEndereco_Pessoa (Pessoa_Id, Tipo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS Tipo VARCHAR(20) NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS LocalidadeCEP_Id INT NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS UnidadeOperacionalCEP_Id INT NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS GrandeUsuarioCEP_Id INT NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS CaixaPostalComunitaria_Id INT NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS LocalidadeLogradouro_Id INT NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS LocalidadeBairro_Id INT NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS Localidade_Id INT NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS Numero VARCHAR(20) NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS Complemento VARCHAR(100) NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS CaixaPostal VARCHAR(20) NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS Logradouro VARCHAR(100) NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS Bairro VARCHAR(72) NULL;
ALTER TABLE VRK.PessoaEndereco ADD COLUMN IF NOT EXISTS CEP VARCHAR(9) NULL;

CREATE TABLE IF NOT EXISTS VRK.PessoaSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  Usuario_Id INT NULL,
  Pessoa_Id INT NULL,
  DataSituacao DATE NULL,
  HoraSituacao TIME NULL,
  Situacao VARCHAR(30) NULL,
  Obs VARCHAR(255) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaSituacao_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PessoaIdoso (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NULL,
  Renda DOUBLE NULL,
  NumeroDocumento VARCHAR(30) NULL,
  TipoDocumento VARCHAR(30) NULL,
  OrgaoEmissor VARCHAR(30) NULL,
  Instituicao VARCHAR(60) NULL,
  EmiteGratuito INT NULL,
  Vencimento DATE NULL,
  Tipo VARCHAR(20) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaIdoso_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.PessoaIdoso ADD COLUMN IF NOT EXISTS Vencimento DATE NULL;
ALTER TABLE VRK.PessoaIdoso ADD COLUMN IF NOT EXISTS Tipo VARCHAR(30) NULL;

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

CREATE TABLE IF NOT EXISTS VRK.PessoaJovem (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NULL,
  NISNumero VARCHAR(20) NULL,
  DataEmissao DATE NULL,
  DataVencto DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaJovem_Pessoa (Pessoa_Id)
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

-- Situations and companions of a free pass (the pass belongs to the free-pass records).
CREATE TABLE IF NOT EXISTS VRK.PessoaPasseSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaPasse_Id INT NULL,
  Situacao VARCHAR(30) NULL,
  Obs VARCHAR(255) NULL,
  DataOperacao DATE NULL,
  HoraOperacao TIME NULL,
  Usuario_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaPasseSituacao_Passe (PessoaPasse_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.PessoaPasseSituacao ADD COLUMN IF NOT EXISTS Obs VARCHAR(255) NULL;
ALTER TABLE VRK.PessoaPasseSituacao ADD COLUMN IF NOT EXISTS DataOperacao DATE NULL;
ALTER TABLE VRK.PessoaPasseSituacao ADD COLUMN IF NOT EXISTS HoraOperacao TIME NULL;
ALTER TABLE VRK.PessoaPasseSituacao ADD COLUMN IF NOT EXISTS Usuario_Id INT NULL;

CREATE TABLE IF NOT EXISTS VRK.PessoaPasseAcompanhante (
  Id INT NOT NULL AUTO_INCREMENT,
  PessoaPasse_Id INT NULL,
  Nome VARCHAR(100) NULL,
  Documento VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_PessoaPasseAcompanhante_Passe (PessoaPasse_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.PessoaPasseAcompanhante ADD COLUMN IF NOT EXISTS Documento VARCHAR(30) NULL;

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

CREATE TABLE IF NOT EXISTS VRK.LogSistemaLGPD (
  Id INT NOT NULL AUTO_INCREMENT,
  Pessoa_Id INT NULL,
  Usuario_Id INT NULL,
  Seccionamento_Id INT NULL,
  Sistema VARCHAR(30) NULL,
  Operacao VARCHAR(60) NULL,
  Texto TEXT NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_LogSistemaLGPD_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A sale belongs to the sales files; a customer is attached to it here.
CREATE TABLE IF NOT EXISTS VRK.Venda (
  Id INT NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.Venda ADD COLUMN IF NOT EXISTS Pessoa_Id_Cliente INT NULL;
