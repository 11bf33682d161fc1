-- The virtual boarding fee: credit batches, boardings, tickets, fees and fare kinds.

CREATE TABLE IF NOT EXISTS Embarque_Eletronico.tipo_tarifa (
  id INT NOT NULL AUTO_INCREMENT,
  nome VARCHAR(50) NOT NULL,
  gratuidade TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A fee: company (last two digits of its code), boarding town (IBGE code), the greatest
-- distance it covers and the regulator.
CREATE TABLE IF NOT EXISTS Embarque_Eletronico.taxa (
  id INT NOT NULL AUTO_INCREMENT,
  empresa CHAR(2) NOT NULL,
  localidade VARCHAR(10) NOT NULL,
  km INT NOT NULL,
  orgao_regulador VARCHAR(20) NOT NULL,
  id_tipo_tarifa INT NOT NULL,
  PRIMARY KEY (id),
  KEY ix_taxa_busca (empresa, localidade, orgao_regulador, km)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS Embarque_Eletronico.lote (
  id INT NOT NULL AUTO_INCREMENT,
  id_taxa INT NOT NULL,
  PRIMARY KEY (id),
  KEY ix_lote_taxa (id_taxa)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One boarding ticket (credit); used once.
CREATE TABLE IF NOT EXISTS Embarque_Eletronico.bilhete (
  id INT NOT NULL AUTO_INCREMENT,
  id_lote INT NOT NULL,
  numero VARCHAR(50) NOT NULL,
  usado TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY ix_bilhete_lote (id_lote, usado)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A use of a boarding ticket by a passenger ticket; a cancellation is a second row.
CREATE TABLE IF NOT EXISTS Embarque_Eletronico.embarque (
  id INT NOT NULL AUTO_INCREMENT,
  id_bilhete INT NOT NULL,
  id_taxa INT NOT NULL,
  id_passagem INT NOT NULL,
  status VARCHAR(20) NOT NULL DEFAULT 'Normal',
  PRIMARY KEY (id),
  KEY ix_embarque_passagem (id_passagem, status),
  KEY ix_embarque_bilhete (id_bilhete, status)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
