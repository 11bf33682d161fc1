-- The web platform's gateway row and its parameters.

-- Outside-service gateways of the web platform (the sale side adds its columns).
CREATE TABLE IF NOT EXISTS KaPassagem.Gateway (
  Id INT NOT NULL AUTO_INCREMENT,
  type VARCHAR(50) NULL,
  category VARCHAR(50) NULL,
  description VARCHAR(100) NULL,
  active TINYINT(1) NOT NULL DEFAULT 1,
  host VARCHAR(255) NULL,
  token VARCHAR(255) NULL,
  PRIMARY KEY (Id),
  KEY IX_Gateway_Category (category, active)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Key/value settings of a web-platform gateway.
CREATE TABLE IF NOT EXISTS KaPassagem.Gateway_Param (
  Id INT NOT NULL AUTO_INCREMENT,
  Gateway_Id INT NOT NULL,
  Index_Key VARCHAR(50) NOT NULL,
  index_value VARCHAR(255) NULL,
  PRIMARY KEY (Id),
  KEY IX_Gateway_Param_Gateway (Gateway_Id, Index_Key)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
