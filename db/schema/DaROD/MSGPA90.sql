-- The legacy seat semaphore (seat holds per stretch).

CREATE TABLE IF NOT EXISTS DaROD.MSGPA90 (
  Id INT NOT NULL AUTO_INCREMENT,
  Agencia VARCHAR(10) NOT NULL,
  Agente VARCHAR(10) NULL,
  Linha VARCHAR(10) NOT NULL,
  DataSaida DATE NOT NULL,
  HoraSaida TIME NOT NULL,
  Sentido VARCHAR(5) NOT NULL,
  Origem VARCHAR(10) NULL,
  Destino VARCHAR(10) NULL,
  Embarque VARCHAR(10) NOT NULL,
  Desembarque VARCHAR(10) NOT NULL,
  TipoVeiculo_Id INT NULL,
  Poltrona INT NOT NULL,
  PodeSobreporReserva TINYINT(1) NOT NULL DEFAULT 0,
  Passagem_Id INT NULL,
  DataViagem DATE NULL,
  HoraViagem TIME NULL,
  DataHoraMarcacao DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  -- The seat lock's stamp of its last refresh (date, time and the writer's system name).
  dGrav DATE NULL,
  cHoraGr TIME NULL,
  Sistema VARCHAR(10) NULL,
  -- The terminal whose session took the hold: only it refreshes, uses or releases the
  -- hold. NULL for a hold taken without a terminal (the web platform): its agency's.
  Terminal_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_MSGPA90_Poltrona (Linha, DataSaida, HoraSaida, Sentido, Poltrona)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
