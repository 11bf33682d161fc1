-- Sale recording of priced seats: the alternative boarding point and the line prefix a
-- recorded ticket keeps, and the surcharge of its fare class.
CREATE TABLE IF NOT EXISTS DaROD.MSGPA50EmbarqueAlternativo (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Embarque_Codigo VARCHAR(10) NULL,
  PRIMARY KEY (Id),
  KEY IX_MSGPA50EmbarqueAlternativo_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PassagemLinhaPrefixo (
  Id INT NOT NULL AUTO_INCREMENT,
  Passagem_Id INT NOT NULL,
  Linha_Id INT NULL,
  Prefixo VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_PassagemLinhaPrefixo_Passagem (Passagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

ALTER TABLE VRK.ClasseTarifariaPassagem ADD COLUMN IF NOT EXISTS ValorAcrescimo DECIMAL(12,4) NOT NULL DEFAULT 0;

-- Travel insurance: the certificate's series, number and lucky number; the insurance
-- record of a voucher (a certificate for one insurer, the outside insurer's operation,
-- ticket and policy link for the other); a certificate is taken by one record only.
ALTER TABLE VRK.SeguroViagemCertificado ADD COLUMN IF NOT EXISTS Serie VARCHAR(10) NULL;
ALTER TABLE VRK.SeguroViagemCertificado ADD COLUMN IF NOT EXISTS Certificado INT NULL;
ALTER TABLE VRK.SeguroViagemCertificado ADD COLUMN IF NOT EXISTS NumeroSorte VARCHAR(20) NULL;
ALTER TABLE VRK.SeguroViagemPassagem MODIFY COLUMN SeguroViagemCertificado_Id INT NULL;
ALTER TABLE VRK.SeguroViagemPassagem ADD COLUMN IF NOT EXISTS ValorReferencia DECIMAL(12,2) NULL;
ALTER TABLE VRK.SeguroViagemPassagem ADD COLUMN IF NOT EXISTS KmReferencia DECIMAL(12,2) NULL;
ALTER TABLE VRK.SeguroViagemPassagem ADD COLUMN IF NOT EXISTS CanalVenda VARCHAR(10) NULL;
ALTER TABLE VRK.SeguroViagemPassagem ADD COLUMN IF NOT EXISTS Seguradora VARCHAR(20) NULL;
ALTER TABLE VRK.SeguroViagemPassagem ADD COLUMN IF NOT EXISTS Operacao VARCHAR(50) NULL;
ALTER TABLE VRK.SeguroViagemPassagem ADD COLUMN IF NOT EXISTS Bilhete VARCHAR(50) NULL;
ALTER TABLE VRK.SeguroViagemPassagem ADD COLUMN IF NOT EXISTS LinkPDF TEXT NULL;
ALTER TABLE VRK.SeguroViagemPassagem ADD COLUMN IF NOT EXISTS DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP;
ALTER TABLE VRK.SeguroViagemPassagem ADD INDEX IF NOT EXISTS IX_SeguroViagemPassagem_Passagem (Passagem_Id);
ALTER TABLE VRK.SeguroViagemPassagem ADD UNIQUE INDEX IF NOT EXISTS UK_SeguroViagemPassagem_Certificado (SeguroViagemCertificado_Id);

CREATE TABLE IF NOT EXISTS VRK.SeguroViagemPassagemCancelamento (
  Id INT NOT NULL AUTO_INCREMENT,
  SeguroViagemPassagem_Id INT NOT NULL,
  DataHoraRegistro DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (Id),
  KEY IX_SeguroViagemPassagemCancelamento_Seguro (SeguroViagemPassagem_Id)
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

-- Key/value settings of a web-platform gateway.
CREATE TABLE IF NOT EXISTS KaPassagem.Gateway_Param (
  Id INT NOT NULL AUTO_INCREMENT,
  Gateway_Id INT NOT NULL,
  Index_Key VARCHAR(50) NOT NULL,
  index_value VARCHAR(255) NULL,
  PRIMARY KEY (Id),
  KEY IX_Gateway_Param_Gateway (Gateway_Id, Index_Key)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The seat check looks a departure's tickets up by line, direction, date and time.
ALTER TABLE DaROD.MSGPA50 ADD INDEX IF NOT EXISTS IX_MSGPA50_PartidaPoltrona (CodLin, Sentido, Saida, HorInic);
