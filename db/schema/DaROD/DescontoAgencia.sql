-- The agency discount of a ticket (by the ticket's key) and the cash closing that took it.
CREATE TABLE IF NOT EXISTS DaROD.DescontoAgencia (
  Id INT NOT NULL AUTO_INCREMENT,
  Empresa VARCHAR(5) NOT NULL,
  Modelo VARCHAR(10) NOT NULL,
  Serie VARCHAR(5) NOT NULL,
  Bilhete VARCHAR(10) NOT NULL,
  Valor DECIMAL(12,2) NOT NULL DEFAULT 0,
  DataCaixa DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_DescontoAgencia_Bilhete (Empresa, Modelo, Serie, Bilhete)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
