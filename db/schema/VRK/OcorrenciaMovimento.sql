-- Occurrence movements of an agency's cash (signed amounts) and their kinds.

CREATE TABLE IF NOT EXISTS VRK.OcorrenciaTipo (
  Id INT NOT NULL AUTO_INCREMENT,
  Descricao VARCHAR(60) NOT NULL,
  -- The occurrence kind the closing lists ask for by name.
  Tipo VARCHAR(30) NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.OcorrenciaMovimento (
  Id INT NOT NULL AUTO_INCREMENT,
  OcorrenciaTipo_Id INT NOT NULL,
  Seccionamento_Id INT NOT NULL,
  -- The agent's person and the operating company's person.
  Pessoa_Id INT NULL,
  Empresa_Id INT NULL,
  DataMovimento DATE NOT NULL,
  Valor DECIMAL(12,2) NOT NULL DEFAULT 0,
  Confirmado TINYINT(1) NOT NULL DEFAULT 0,
  Obs VARCHAR(255) NULL,
  PRIMARY KEY (Id),
  KEY IX_OcorrenciaMovimento_Agencia (Seccionamento_Id, DataMovimento)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
