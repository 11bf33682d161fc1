-- The one seat guard (see Proc_GuardarPoltrona): one row per departure and seat, locked by
-- whoever sells, holds, reserves or issues the seat until that transaction ends. The rows
-- carry no state of their own; a departure needs no trip row to have them.
CREATE TABLE IF NOT EXISTS VRK.PoltronaGuarda (
  Linha VARCHAR(10) NOT NULL,
  Sentido CHAR(1) NOT NULL,
  DataSaida DATE NOT NULL,
  HoraSaida TIME NOT NULL,
  Poltrona INT NOT NULL,
  Vezes INT NOT NULL DEFAULT 1,
  PRIMARY KEY (Linha, Sentido, DataSaida, HoraSaida, Poltrona)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
