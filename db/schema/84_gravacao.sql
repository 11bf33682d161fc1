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
