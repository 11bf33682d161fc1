-- Connection itineraries, schedule checks and schedule lists: the situation history of a
-- connection (another file may have created it first) and the payment-form discounts
-- the stand-in of Proc_ConsFormaPagamento answers from.

CREATE TABLE IF NOT EXISTS VRK.HorarioConexaoSituacao (
  Id INT NOT NULL AUTO_INCREMENT,
  HorarioConexao_Id INT NOT NULL,
  Situacao VARCHAR(20) NOT NULL,
  PRIMARY KEY (Id),
  KEY IX_HorarioConexaoSituacao_Conexao (HorarioConexao_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The discount percentage of a payment form ("PIX", ...) from a date on, for every
-- agency (Seccionamento_Id NULL) or for one.
CREATE TABLE IF NOT EXISTS VRK.FormaPagamentoDesconto (
  Id INT NOT NULL AUTO_INCREMENT,
  Forma VARCHAR(30) NOT NULL,
  Valor DECIMAL(15,2) NOT NULL DEFAULT 0,
  Seccionamento_Id INT NULL,
  DataInicial DATE NOT NULL,
  DataFinal DATE NULL,
  PRIMARY KEY (Id),
  KEY IX_FormaPagamentoDesconto_Forma (Forma)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
