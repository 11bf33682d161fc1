-- Object-relational mapping: the tables the mapped entities read and write that no earlier
-- file creates, and the columns their joins read. The change history the data-access
-- object writes (Historico.Historico) is created by 21_hostlogs.sql.

-- The trips attached to a conductor's shipment of pre-printed forms.
CREATE TABLE IF NOT EXISTS VRK.RemessaEstoqueCobViagem (
  Id INT NOT NULL AUTO_INCREMENT,
  RemessaEstoqueCob_Id INT NULL,
  Viagem_Id INT NULL,
  PRIMARY KEY (Id),
  KEY IX_RemessaEstoqueCobViagem_Cob (RemessaEstoqueCob_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- What the trip's joins read (created by earlier files; added here if absent).
ALTER TABLE VRK.Viagem ADD COLUMN IF NOT EXISTS DataSaida DATE NULL;
ALTER TABLE VRK.Viagem ADD COLUMN IF NOT EXISTS HoraSaida TIME NULL;
ALTER TABLE VRK.Viagem ADD COLUMN IF NOT EXISTS Horario_Id INT NULL;
ALTER TABLE VRK.Horario ADD COLUMN IF NOT EXISTS Sentido VARCHAR(5) NULL;
ALTER TABLE VRK.Horario ADD COLUMN IF NOT EXISTS Linha_Id INT NULL;
ALTER TABLE VRK.Linha ADD COLUMN IF NOT EXISTS Codigo VARCHAR(10) NULL;
