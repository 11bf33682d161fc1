-- The fast recording route's side records: the segment sale of a sale and the line prefix
-- and alternative boarding point of a ticket.

CREATE TABLE IF NOT EXISTS VRK.VendaTrecho (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  Seccionamento_Id_Origem INT NULL,
  Seccionamento_Id_Destino INT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaTrecho_Venda (Venda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.VendaTrecho ADD COLUMN IF NOT EXISTS Seccionamento_Id_Origem INT NULL;
ALTER TABLE VRK.VendaTrecho ADD COLUMN IF NOT EXISTS Seccionamento_Id_Destino INT NULL;

CREATE TABLE IF NOT EXISTS VRK.PassagemLinhaPrefixo (
  Id INT NOT NULL AUTO_INCREMENT,
  Passagem_Id INT NOT NULL,
  Linha_Id INT NULL,
  Prefixo VARCHAR(30) NULL,
  PRIMARY KEY (Id),
  KEY IX_PassagemLinhaPrefixo_Passagem (Passagem_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS DaROD.MSGPA50EmbarqueAlternativo (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Embarque_Codigo VARCHAR(10) NULL,
  PRIMARY KEY (Id),
  KEY IX_MSGPA50EmbarqueAlternativo_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

ALTER TABLE VRK.ClasseTarifariaPassagem ADD COLUMN IF NOT EXISTS ValorAcrescimo DECIMAL(12,4) NOT NULL DEFAULT 0;
ALTER TABLE VRK.FidelidadePassagem ADD COLUMN IF NOT EXISTS Fidelidade_Id INT NULL;
ALTER TABLE VRK.FidelidadePassagem ADD COLUMN IF NOT EXISTS Porcentagem DECIMAL(10,4) NULL;
ALTER TABLE VRK.FidelidadePassagem ADD COLUMN IF NOT EXISTS ValorDesconto DECIMAL(12,2) NULL;
ALTER TABLE VRK.TipoBilhete ADD COLUMN IF NOT EXISTS TipoDescontoBPe VARCHAR(2) NULL;
