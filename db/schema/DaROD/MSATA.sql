-- Legacy companies and agency tables.

-- History lines of a ticket, numbered "01".."99" per ticket key. The unique key is the
-- last guard against two writers sharing an order number.
CREATE TABLE IF NOT EXISTS DaROD.MSATA63 (
  Id INT NOT NULL AUTO_INCREMENT,
  cCodigo VARCHAR(5) NOT NULL,
  cMod VARCHAR(10) NOT NULL,
  cSerie VARCHAR(5) NOT NULL,
  cBilhet VARCHAR(10) NOT NULL,
  cOrdem CHAR(2) NOT NULL,
  mOp TEXT NULL,
  PRIMARY KEY (Id),
  UNIQUE KEY UK_MSATA63_Ordem (cCodigo, cMod, cSerie, cBilhet, cOrdem)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- RMD types of the legacy ticket system.
CREATE TABLE IF NOT EXISTS DaROD.MSATA18 (
  cCodAg VARCHAR(4) NOT NULL,
  cDescri VARCHAR(60) NOT NULL,
  PRIMARY KEY (cCodAg)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
