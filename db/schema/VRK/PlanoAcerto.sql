-- Settlement plans of sales, ALPs and parcels.

-- A sale's settlement plans; a plan paid by card has a TEF settlement.
CREATE TABLE IF NOT EXISTS VRK.VendaPlanoAcerto (
  Id INT NOT NULL AUTO_INCREMENT,
  Venda_Id INT NOT NULL,
  PlanoAcerto_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_VendaPlanoAcerto_Venda (Venda_Id),
  KEY IX_VendaPlanoAcerto_Plano (PlanoAcerto_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.PlanoAcerto (
  Id INT NOT NULL AUTO_INCREMENT,
  PlanoPagto_Id INT NULL,
  Valor DECIMAL(12,2) NULL,
  ValorPago DECIMAL(12,2) NULL,
  PessoaEmpresa_Id INT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS VRK.EncomendaPlanoAcerto (
  Id INT NOT NULL AUTO_INCREMENT,
  Encomenda_Id INT NOT NULL,
  PlanoAcerto_Id INT NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_EncomendaPlanoAcerto_Encomenda (Encomenda_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
