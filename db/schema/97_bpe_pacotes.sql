-- The BP-e ticket packet and the filling of a sale ticket's document: the CST codes of a
-- ticket type in a state, the lines run together with another between two agencies, the
-- names a state's BP-e expects for an agency, and the columns of earlier tables the packet
-- reads (the state's IBGE code, the service's consultation addresses, the courtesy kinds).

ALTER TABLE VRK.Uf ADD COLUMN IF NOT EXISTS CodigoIBGE INT NULL;
ALTER TABLE VRK.TipoBilhete ADD COLUMN IF NOT EXISTS TipoOperacaoBPe VARCHAR(2) NULL;
-- 0: an employee's courtesy; any other: a third party's.
ALTER TABLE VRK.CortesiaAutorizacao ADD COLUMN IF NOT EXISTS Tipo INT NULL;
ALTER TABLE VRK.CortesiaTipo ADD COLUMN IF NOT EXISTS IsentarICMS TINYINT(1) NULL;
ALTER TABLE BPe.WebService ADD COLUMN IF NOT EXISTS ConsultaPublica VARCHAR(255) NULL;
ALTER TABLE BPe.WebService ADD COLUMN IF NOT EXISTS URLQRCode VARCHAR(255) NULL;

ALTER TABLE VRK.PassagemVinculo ADD INDEX IF NOT EXISTS IX_PassagemVinculo_VinculadaTipo (Passagem_Id_Vinculada, Tipo);
ALTER TABLE VRK.Feriado ADD INDEX IF NOT EXISTS IX_Feriado_Fixo (Mes, Dia);
ALTER TABLE VRK.Feriado ADD INDEX IF NOT EXISTS IX_Feriado_Movel (DataMovel);

-- The CST codes a ticket type declares in a state (full and partial benefit) and whether
-- its fare is an ICMS base there.
CREATE TABLE IF NOT EXISTS VRK.UFTipoBilhete (
  Id INT NOT NULL AUTO_INCREMENT,
  UF_Id INT NOT NULL,
  TipoBilhete_Codigo VARCHAR(2) NOT NULL,
  CSTBPe VARCHAR(3) NULL,
  CSTBPeParcial VARCHAR(3) NULL,
  ICMSBaseCalculo TINYINT(1) NULL,
  PRIMARY KEY (Id),
  KEY IX_UFTipoBilhete_Tipo (TipoBilhete_Codigo, UF_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A line run together with another (simultaneous use) between two of its agencies.
CREATE TABLE IF NOT EXISTS VRK.LinhaAproveitamentoSimultaneo (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  LinhaSimultanea_Id INT NOT NULL,
  Seccionamento_Id_Origem INT NOT NULL,
  Seccionamento_Id_Destino INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_LinhaAproveitamentoSimultaneo_Linha (Linha_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- What a state's BP-e calls a row's field (an agency's code or name) when it differs from ours.
CREATE TABLE IF NOT EXISTS VRK.BPeMapeamentoCampoUF (
  Id INT NOT NULL AUTO_INCREMENT,
  UF_Id INT NOT NULL,
  Tabela VARCHAR(50) NOT NULL,
  Registro_Id INT NOT NULL,
  Campo VARCHAR(50) NOT NULL,
  Valor VARCHAR(100) NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_BPeMapeamentoCampoUF (UF_Id, Tabela, Registro_Id, Campo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
