-- The service invoices (NFS-e) the customer-card system keeps in its own schema, read in
-- place beside this system's.
CREATE TABLE IF NOT EXISTS Kamais.NFSe (
  Id INT NOT NULL AUTO_INCREMENT,
  Situacao VARCHAR(30) NULL,
  Motivo_Situacao VARCHAR(500) NULL,
  Data_Registro DATETIME NULL,
  Data_Competencia DATETIME NULL,
  Data_Ultima_Tentativa DATETIME NULL,
  Link_PDF VARCHAR(500) NULL,
  XML MEDIUMTEXT NULL,
  PRIMARY KEY (Id)
);
