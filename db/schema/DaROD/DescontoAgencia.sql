-- The agency discount of a ticket (by the ticket's key) and the cash closing that took it.
CREATE TABLE IF NOT EXISTS DaROD.DescontoAgencia (
  Id INT NOT NULL AUTO_INCREMENT,
  Empresa VARCHAR(5) NOT NULL,
  Modelo VARCHAR(10) NOT NULL,
  Serie VARCHAR(5) NOT NULL,
  Bilhete VARCHAR(10) NOT NULL,
  Valor DECIMAL(12,2) NOT NULL DEFAULT 0,
  DataCaixa DATE NULL,
  -- 1: the discount is an amount, 0: a share; the receipt it was printed on, who gave it
  -- (agency and employee code) and who authorised it, and when it was recorded.
  TipoDesconto TINYINT NOT NULL DEFAULT 1,
  NumeroRecibo INT NULL,
  Agencia VARCHAR(10) NULL,
  Funcionario VARCHAR(10) NULL,
  CodAutorizou VARCHAR(10) NULL,
  NomeAutorizou VARCHAR(60) NULL,
  DataGravou DATE NULL,
  HoraGravou TIME NULL,
  PRIMARY KEY (Id),
  KEY IX_DescontoAgencia_Bilhete (Empresa, Modelo, Serie, Bilhete)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
