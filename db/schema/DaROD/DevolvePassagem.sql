-- The legacy refund slip of a ticket: the passenger's data as written on the slip, the
-- operator and agency that refunded it, and the tickets it covers (by their key: company
-- as given, model and series without padding, number zero-filled to 10).
CREATE TABLE IF NOT EXISTS DaROD.DevolvePassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  Guia VARCHAR(20) NULL,
  DataDevolucao DATE NULL,
  Confirmada TINYINT(1) NOT NULL DEFAULT 0,
  Passageiro VARCHAR(60) NULL,
  Endereco VARCHAR(100) NULL,
  Bairro VARCHAR(60) NULL,
  Localidade VARCHAR(60) NULL,
  UF CHAR(2) NULL,
  RG VARCHAR(20) NULL,
  OrgExp VARCHAR(10) NULL,
  Telefone VARCHAR(20) NULL,
  -- Employee code (PessoaFuncionario.Codigo) and agency code (Seccionamento.Codigo).
  Operador VARCHAR(10) NULL,
  Agencia VARCHAR(10) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS DaROD.DevolvePassagemItem (
  Id INT NOT NULL AUTO_INCREMENT,
  DevolvePassagem_Id INT NOT NULL,
  Empresa VARCHAR(5) NOT NULL,
  Modelo VARCHAR(10) NOT NULL,
  Serie VARCHAR(5) NOT NULL,
  Bilhete VARCHAR(10) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_DevolvePassagemItem_Bilhete (Empresa, Modelo, Serie, Bilhete),
  KEY IX_DevolvePassagemItem_Devolve (DevolvePassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
