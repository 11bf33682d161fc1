-- Vacancies and seat checks: the sale rules behind a schedule's special seats (age bands,
-- running days, vehicle categories, the kind of stretch), a line's first and last stops,
-- the stop times of a trip, and the passenger data a reservation carries. Columns of
-- tables other files created are added here when these modules need them.

-- The sale rule's kind of stretch ('Estadual', 'Interestadual', 'Ambos').
ALTER TABLE VRK.VendaBilhete ADD COLUMN IF NOT EXISTS TipoTrecho VARCHAR(20) NULL;

-- Age bands of a sale rule and the discount each gives.
CREATE TABLE IF NOT EXISTS VRK.VendaBilheteDescontoFaixaEtaria (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaBilhete_Id INT NOT NULL,
  IdadeInicial INT NOT NULL,
  IdadeFinal INT NOT NULL,
  Percentagem DECIMAL(10,4) NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY IX_VendaBilheteDescontoFaixaEtaria_Venda (VendaBilhete_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Running days of a sale rule (frequencies, each with its validities).
CREATE TABLE IF NOT EXISTS VRK.VendaBilheteFrequencia (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaBilhete_Id INT NOT NULL,
  Frequencia_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaBilheteFrequencia_Venda (VendaBilhete_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Vehicle types a sale rule applies to.
CREATE TABLE IF NOT EXISTS VRK.VendaBilheteCategoria (
  Id INT NOT NULL AUTO_INCREMENT,
  VendaBilhete_Id INT NOT NULL,
  TipoVeiculo_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaBilheteCategoria_Venda (VendaBilhete_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The first and last stops of a line, whatever the direction its schedules run.
CREATE TABLE IF NOT EXISTS VRK.ItinerarioLinha (
  Id INT NOT NULL AUTO_INCREMENT,
  Linha_Id INT NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE VRK.ItinerarioLinha ADD COLUMN IF NOT EXISTS SeccionamentoInicial_Id INT NULL;
ALTER TABLE VRK.ItinerarioLinha ADD COLUMN IF NOT EXISTS SeccionamentoFinal_Id INT NULL;
ALTER TABLE VRK.ItinerarioLinha ADD INDEX IF NOT EXISTS IX_ItinerarioLinha_Linha (Linha_Id);

-- The stop from which a schedule's times are counted.
ALTER TABLE VRK.Horario ADD COLUMN IF NOT EXISTS Seccionamento_Id_Referencia INT NULL;

-- Minutes the bus stands at a stop (NULL: not known).
ALTER TABLE VRK.ViagemItem ADD COLUMN IF NOT EXISTS TempoParada INT NULL;

-- 'Garagem' stops and stops that are not bus stations take no passengers.
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS Tipo VARCHAR(30) NULL;
ALTER TABLE VRK.Seccionamento ADD COLUMN IF NOT EXISTS eRodoviaria TINYINT(1) NOT NULL DEFAULT 0;

-- The passenger a reservation was made for.
CREATE TABLE IF NOT EXISTS DaROD.MSGPA50Complemento (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Pessoa_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_MSGPA50Complemento_MSGPA50 (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS Pessoa_Id INT NULL;
ALTER TABLE DaROD.MSGPA50Complemento ADD COLUMN IF NOT EXISTS PassageiroDataNascimento DATE NULL;
ALTER TABLE VRK.Pessoa ADD COLUMN IF NOT EXISTS EmailWeb VARCHAR(100) NULL;
