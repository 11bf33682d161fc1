-- Travel insurance: prices, certificate models, certificates and the tickets they went to.

-- A travel-insurance certificate bought by a company; free until a ticket takes it.
CREATE TABLE IF NOT EXISTS VRK.SeguroViagemCertificado (
  Id INT NOT NULL AUTO_INCREMENT,
  EmpresaCodigo VARCHAR(10) NOT NULL,
  Numero VARCHAR(30) NULL,
  -- Travel insurance: the certificate's series, number and lucky number; the insurance
  -- record of a voucher (a certificate for one insurer, the outside insurer's operation,
  -- ticket and policy link for the other); a certificate is taken by one record only.
  Serie VARCHAR(10) NULL,
  Certificado INT NULL,
  NumeroSorte VARCHAR(20) NULL,
  PRIMARY KEY (Id),
  KEY IX_SeguroViagemCertificado_Empresa (EmpresaCodigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.SeguroViagemPassagem (
  Id INT NOT NULL AUTO_INCREMENT,
  SeguroViagemCertificado_Id INT NULL,
  Passagem_Id INT NULL,
  ValorReferencia DECIMAL(12,2) NULL,
  KmReferencia DECIMAL(12,2) NULL,
  CanalVenda VARCHAR(10) NULL,
  Seguradora VARCHAR(20) NULL,
  Operacao VARCHAR(50) NULL,
  Bilhete VARCHAR(50) NULL,
  LinkPDF TEXT NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_SeguroViagemPassagem_Certificado (SeguroViagemCertificado_Id),
  KEY IX_SeguroViagemPassagem_Passagem (Passagem_Id),
  UNIQUE KEY UK_SeguroViagemPassagem_Certificado (SeguroViagemCertificado_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Travel-insurance price of a stretch (origin and destination agencies), for one issuing
-- agency or for any (NULL); read only by the stand-in of Func_ConsSeguroViagemPreco.
CREATE TABLE IF NOT EXISTS VRK.SeguroViagemPreco (
  Id INT NOT NULL AUTO_INCREMENT,
  Seccionamento_Id_Emitente INT NULL,
  Origem_Id INT NOT NULL,
  Destino_Id INT NOT NULL,
  Preco DECIMAL(12,2) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_SeguroViagemPreco_Trecho (Origem_Id, Destino_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.SeguroViagemPassagemCancelamento (
  Id INT NOT NULL AUTO_INCREMENT,
  SeguroViagemPassagem_Id INT NOT NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  -- One cancellation per insurance record, however many paths cancel its voucher.
  UNIQUE KEY UK_SeguroViagemPassagemCancelamento_Seguro (SeguroViagemPassagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Certificate print templates; the newest matching row applies.
CREATE TABLE IF NOT EXISTS VRK.SeguroViagemCertificadoModelo (
  Id INT NOT NULL AUTO_INCREMENT,
  Seguradora VARCHAR(20) NULL,
  PoderConcedente_Id INT NULL,
  EmpresaCodigo VARCHAR(10) NULL,
  Modelo MEDIUMTEXT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
