-- The attribute history that data-access objects write.

-- Operacao holds the operation's text ("Inclusão", "Alteração") or its code 0, 1, 2.
CREATE TABLE IF NOT EXISTS Historico.Historico (
  Id INT NOT NULL AUTO_INCREMENT,
  Operacao VARCHAR(20) NULL,
  Entidade VARCHAR(60) NOT NULL,
  Chave INT NULL,
  Atributo VARCHAR(60) NULL,
  Valor TEXT NULL,
  Tipo INT NULL,
  DataOperacao DATE NOT NULL,
  HoraOperacao TIME NOT NULL,
  Usuario INT NULL,
  PRIMARY KEY (Id),
  KEY IX_Historico_Entidade (Entidade, Chave)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
