-- The ticket (MSGPA50) and its satellites: complement, alternative boarding point,
-- calculation memory, integrated toll.

-- The legacy ticket table: its key is company code, model, series and form number, all
-- fixed-width texts (company zero-filled to 5, model blank-filled to 10, series to 5,
-- number zero-filled to 10).
CREATE TABLE IF NOT EXISTS DaROD.MSGPA50 (
  Id INT NOT NULL AUTO_INCREMENT,
  Codigo VARCHAR(5) NOT NULL,
  Modelo VARCHAR(10) NOT NULL,
  Serie VARCHAR(5) NOT NULL,
  Bilhete VARCHAR(10) NOT NULL,
  -- The ticket columns the voucher settings list.
  Linha VARCHAR(5) NULL,
  Sentido CHAR(1) NULL,
  Saida DATE NULL,
  HoraInic CHAR(5) NULL,
  HoraPar CHAR(5) NULL,
  Viagem VARCHAR(10) NULL,
  Viagem_Id INT NULL,
  -- Sentido '1' outbound, '2' return; Saida and HorInic the trip's departure, Viagem and
  -- HorPart the passenger's boarding; SitBilh 'N' a valid ticket; Modelo 'RESERVA' marks a
  -- reservation. Viagem is a text: dates go in as 'yyyy-mm-dd'.
  Empresa VARCHAR(5) NULL,
  CodLin VARCHAR(10) NULL,
  HorInic TIME NULL,
  HorPart TIME NULL,
  TipoBilh VARCHAR(2) NULL,
  Tipo VARCHAR(2) NULL,
  Tarifa DECIMAL(12,2) NULL,
  Poltrona VARCHAR(3) NULL,
  -- The seat as a number, as the seat checks compare it (leading blanks and zeros and any
  -- text after the digits do not count; no digits: NULL), so that they find a seat's
  -- tickets by index. Invisible: a `SELECT *` of the ticket answers the columns it always did.
  PoltronaNumero SMALLINT UNSIGNED AS (CAST(NULLIF(REGEXP_SUBSTR(Poltrona, '^ *[+]?[0-9]+'), '') AS UNSIGNED))
    VIRTUAL INVISIBLE,
  CodAgExt VARCHAR(10) NULL,
  CodEmb VARCHAR(10) NULL,
  Desemb VARCHAR(10) NULL,
  NomePass VARCHAR(60) NULL,
  NumDoc VARCHAR(20) NULL,
  OrgExp VARCHAR(10) NULL,
  SitBilh CHAR(1) NULL,
  -- Amounts of a ticket that make up the trip's revenue.
  Seguro DECIMAL(12,2) NULL,
  Pedagio DECIMAL(12,2) NULL,
  Balsa DECIMAL(12,2) NULL,
  TaxaEmb DECIMAL(12,2) NULL,
  -- Tickets: the columns the pass checks compare, links between tickets and boarded tickets.
  Categ VARCHAR(3) NULL,
  CodOrig VARCHAR(10) NULL,
  CodDes VARCHAR(10) NULL,
  -- Ticket columns the sale checks read.
  Venda DATE NULL,
  Fone VARCHAR(20) NULL,
  DataCaixa DATE NULL,
  MotViag INT NULL,
  Hora TIME NULL,
  ExcBag DECIMAL(12,2) NULL,
  Agencia VARCHAR(10) NULL,
  TipLin VARCHAR(2) NULL,
  Desconto DECIMAL(12,2) NULL,
  Class VARCHAR(2) NULL,
  TipoSI VARCHAR(2) NULL,
  OpDigit VARCHAR(10) NULL,
  DataDigit DATE NULL,
  CodOAg VARCHAR(10) NULL,
  NumRmd VARCHAR(10) NULL,
  SerieRmd VARCHAR(5) NULL,
  ModRmd VARCHAR(10) NULL,
  NumReq VARCHAR(20) NULL,
  OExpReq VARCHAR(10) NULL,
  CidOri VARCHAR(10) NULL,
  Acres DECIMAL(12,2) NULL,
  TipVenda VARCHAR(2) NULL,
  OperConf VARCHAR(10) NULL,
  Operador VARCHAR(10) NULL,
  CatViag VARCHAR(2) NULL,
  NumAlp VARCHAR(20) NULL,
  AutDesc VARCHAR(10) NULL,
  OperResv VARCHAR(10) NULL,
  PRIMARY KEY (Id),
  KEY IX_MSGPA50_Bilhete (Codigo, Modelo, Serie, Bilhete),
  KEY IX_MSGPA50_Viagem (Viagem_Id),
  KEY IX_MSGPA50_Partida (Empresa, CodLin, Sentido, Saida, HorInic),
  KEY IX_MSGPA50_ViagemData (Viagem),
  KEY IX_MSGPA50_Empresa (Empresa, Modelo, Serie, Bilhete),
  KEY IX_MSGPA50_PartidaPoltrona (CodLin, Sentido, Saida, HorInic, PoltronaNumero),
  KEY IX_MSGPA50_ReservaOperador (Codigo, Modelo, Serie, Operador),
  KEY Venda (Venda)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The passenger a reservation was made for.
CREATE TABLE IF NOT EXISTS DaROD.MSGPA50Complemento (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Pessoa_Id INT NULL,
  PassageiroDataNascimento DATE NULL,
  IntermediacaoValor DECIMAL(12,2) NULL,
  TaxaServicoValor DECIMAL(12,2) NULL,
  TarifaReal DECIMAL(12,2) NULL,
  IntermediacaoPercentagem DECIMAL(10,4) NULL,
  TaxaServicoPercentagem DECIMAL(10,4) NULL,
  -- The complement row: fare kind, fares, discount, taxes and the passenger.
  Viagem_Id INT NULL,
  TarifaTipo VARCHAR(20) NULL,
  TarifaPromocional DECIMAL(12,2) NULL,
  DescontoValor DECIMAL(12,2) NULL,
  DescontoPercentagem DECIMAL(10,4) NULL,
  DescontoMsgPassagem VARCHAR(255) NULL,
  DescontoBeneficio DECIMAL(12,2) NULL,
  ValorTotalPago DECIMAL(12,2) NULL,
  ICMSValor DECIMAL(12,2) NULL,
  ICMSPercentagem DECIMAL(10,4) NULL,
  OutrosTributosValor DECIMAL(12,2) NULL,
  OutrosTributosPercentagem DECIMAL(10,4) NULL,
  Passageiro_Id INT NULL,
  Desconto_Id INT NULL,
  IDAmigo VARCHAR(30) NULL,
  BPe_Protocolo VARCHAR(20) NULL,
  EmbarqueRealizado TINYINT(1) NULL,
  DataHoraGravacao DATETIME NULL,
  PRIMARY KEY (Id),
  KEY IX_MSGPA50Complemento_MSGPA50 (MSGPA50_Id),
  KEY IX_MSGPA50Complemento_Pessoa (Pessoa_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS DaROD.MSGPA50MemoriaCalculo (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Precificacao_Id INT NOT NULL,
  TarifaPraticada DECIMAL(12,4) NOT NULL DEFAULT 0,
  TarifaPrecificada DECIMAL(12,4) NOT NULL DEFAULT 0,
  MemoriaCalculo TEXT NULL,
  PRIMARY KEY (Id),
  KEY IX_MSGPA50MemoriaCalculo_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The toll folded into a ticket's fare.
CREATE TABLE IF NOT EXISTS DaROD.MSGPA50PedagioIntegrado (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Valor DECIMAL(12,4) NULL,
  PRIMARY KEY (Id),
  KEY IX_MSGPA50PedagioIntegrado_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS DaROD.MSGPA50EmbarqueAlternativo (
  Id INT NOT NULL AUTO_INCREMENT,
  MSGPA50_Id INT NOT NULL,
  Embarque_Codigo VARCHAR(10) NULL,
  PRIMARY KEY (Id),
  KEY IX_MSGPA50EmbarqueAlternativo_Passagem (MSGPA50_Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
