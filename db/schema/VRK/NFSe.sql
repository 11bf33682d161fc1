-- The service invoices (NFS-e) of tickets: the invoices this system keeps and the request of
-- each ticket's invoice with the customer data it is issued to.
CREATE TABLE IF NOT EXISTS VRK.NFSe (
  Id INT NOT NULL AUTO_INCREMENT,
  Situacao VARCHAR(30) NULL,
  SituacaoMotivo VARCHAR(500) NULL,
  DataRegistro DATETIME NULL,
  DataCompetencia DATETIME NULL,
  DataUltimaTentativa DATETIME NULL,
  LinkPDF VARCHAR(500) NULL,
  XML MEDIUMTEXT NULL,
  PRIMARY KEY (Id)
);

CREATE TABLE IF NOT EXISTS VRK.VendaPassagemNFSe (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NULL,
  MSGPA50_Id INT NULL,
  NFSe_Id INT NULL,
  TipoNota VARCHAR(20) NULL,
  TipoPessoa VARCHAR(1) NULL,
  CPF_CNPJ VARCHAR(18) NULL,
  Nome VARCHAR(150) NULL,
  Email VARCHAR(150) NULL,
  Telefone VARCHAR(20) NULL,
  UF VARCHAR(2) NULL,
  Localidade VARCHAR(100) NULL,
  Logradouro VARCHAR(150) NULL,
  Numero VARCHAR(20) NULL,
  Complemento VARCHAR(100) NULL,
  Bairro VARCHAR(100) NULL,
  CEP VARCHAR(10) NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaPassagemNFSe_Passagem (MSGPA50_Id),
  KEY IX_VendaPassagemNFSe_Venda (Venda_Id)
);
