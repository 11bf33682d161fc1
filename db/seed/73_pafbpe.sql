-- The BP-e point of sale of agency 7101 (company 07101, db/seed/71_ecf.sql): one BP-e
-- ticket a day from 01/10/2026 to 12/10/2026, boarded at 7101 to 7102 (RS to SC):
-- days 1 to 6 valid and authorised (day 2 issued in contingency, day 3 with DAV 7301 and
-- CCE 7302, days 1 and 4 for the passenger of CPF 731.010.001-91), day 7 not confirmed,
-- day 8 cancelled, days 9 and 10 free voucher tickets of types 06 and 10 (day 9 with DAV
-- 7309), day 11 a sale of another system ("WEB", DAV 7311 and CRE 7312) and day 12 one of
-- this system ("VRK"); all on line 4000 (db/seed/40_horarios.sql). Vehicle category 01 is PAF service type 01. Ids from 73100; the product-list line below from 73200.

INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Tipo) VALUES (73101, 'Passageira BP-e Demo', 'PBD', 'Fisica');
INSERT IGNORE INTO VRK.PessoaFisica (Id, Pessoa_Id, CPF) VALUES (73101, 73101, '73101000191');
UPDATE VRK.TipoVeiculo SET CategoriaPAF = '01' WHERE CategoriaSAT = '01' AND CategoriaPAF IS NULL;

INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, SitBilh, TipoBilh, CodEmb, Desemb,
                                  CodOrig, CodDes, CodAgExt, Tarifa, TaxaEmb, Seguro, Pedagio, NomePass, NumDoc,
                                  OrgExp, Venda, Hora, Categ, Poltrona, CodLin)
  WITH RECURSIVE Dia (N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM Dia WHERE N < 12)
  SELECT 73100 + N, '07101', '07101', IF(N IN (9, 10), 'VOUCHER', 'BPE'), '  1', LPAD(73100 + N, 10, '0'),
         IF(N IN (9, 10, 11), 'E', 'N'), CASE N WHEN 9 THEN '06' WHEN 10 THEN '10' ELSE '01' END, '7101', '7102',
         '7101', '7102', '7101', IF(N IN (9, 10), 0, 50), 5, 1.5, 0, CONCAT('Passageiro BP-e ', N),
         IF(N IN (1, 4), '73101000191', CONCAT('RG', N)), IF(N IN (1, 4), 'CPF', 'RG'),
         DATE_ADD('2026-09-30', INTERVAL N DAY), '10:00:00', '01', LPAD(N, 2, '0'), '4000'
  FROM Dia;
INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, Pessoa_Id, DescontoPercentagem, TarifaReal)
  WITH RECURSIVE Dia (N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM Dia WHERE N < 12)
  SELECT 73100 + N, 73100 + N, IF(N IN (1, 4), 73101, NULL), 0, IF(N IN (9, 10), 0, 50) FROM Dia;
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro, Sistema)
  WITH RECURSIVE Dia (N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM Dia WHERE N < 12)
  SELECT 73100 + N, IF(N = 7, 0, 1), 'Venda', 71001, DATE_ADD('2026-09-30', INTERVAL N DAY),
         CASE N WHEN 11 THEN 'WEB' WHEN 12 THEN 'VRK' ELSE NULL END
  FROM Dia;
INSERT IGNORE INTO VRK.VendaItem (Id, Venda_Id, MSGPA50_Id)
  WITH RECURSIVE Dia (N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM Dia WHERE N < 12)
  SELECT 73100 + N, 73100 + N, 73100 + N FROM Dia;
INSERT IGNORE INTO VRK.VendaItemBPE (Id, Venda_Id, MSGPA50_Id, ChaveAcesso, Protocolo, DataHoraAutorizacao,
                                     DataHoraContingencia)
  WITH RECURSIVE Dia (N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM Dia WHERE N < 12)
  SELECT 73100 + N, 73100 + N, 73100 + N, CONCAT('43261007101', LPAD(73100 + N, 33, '0')),
         CONCAT('1432600', 73100 + N), TIMESTAMP(DATE_ADD('2026-09-30', INTERVAL N DAY), '10:01:00'),
         IF(N = 2, TIMESTAMP('2026-10-02', '09:58:00'), NULL)
  FROM Dia;
INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor)
  WITH RECURSIVE Dia (N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM Dia WHERE N < 12)
  SELECT 73100 + N, 73100 + N, 'Dinheiro', IF(N IN (9, 10), 6.5, 56.5) FROM Dia;
INSERT IGNORE INTO VRK.VendaCancelamento (Id, Venda_Id) VALUES (73108, 73108);
INSERT IGNORE INTO VRK.DAVPassagem (Id, Passagem_Id, Numero, DataHoraRegistro) VALUES
  (73103, 73103, 7301, '2026-10-03 10:05:00'), (73109, 73109, 7309, '2026-10-09 10:05:00'),
  (73111, 73111, 7311, '2026-10-11 10:05:00');
INSERT IGNORE INTO VRK.CCEPassagem (Id, Passagem_Id, Numero) VALUES (73103, 73103, 7302);
INSERT IGNORE INTO VRK.CREPassagem (Id, Passagem_Id, Numero) VALUES (73111, 73111, 7312);

-- The product lists (register P2): line 16037 of company 07101, one of the lines the
-- BP-e list takes, from agency 7301 (RS) through 7303 (RS) to the outsourced agency 7302
-- (SC), run by a conventional bus (category 01); fares for it and for the printer list's
-- category 06. Section 7301-7302 costs 50.00 with a boarding fee of 3.00, 7301-7303 30.00
-- with insurance 1.20 and toll 2.40, 7303-7302 has no fare (it gives no product).
INSERT IGNORE INTO VRK.TipoVeiculo (Id, CategoriaSAT, Descricao_Empresa, Descricao_Reduzida) VALUES
  (73201, '06', 'Semileito', 'SEMI');
INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, Localidade_Id, Tipo) VALUES
  (73201, '7301', 'Serra Demo', 71001, 'Agência'), (73202, '7302', 'Litoral Demo', 71002, 'Agência Terceirizada'),
  (73203, '7303', 'Campanha Demo', 71001, 'Agência');
INSERT IGNORE INTO VRK.Linha (Id, Codigo, Pessoa_Id, SeccionamentoOrigem_Id, SeccionamentoDestino_Id) VALUES
  (73201, '16037', 71001, 73201, 73202);
INSERT IGNORE INTO VRK.ItinerarioLinha (Id, Linha_Id, SeccionamentoInicial_Id, SeccionamentoFinal_Id, Position) VALUES
  (73201, 73201, 73201, 73202, 1), (73202, 73201, 73201, 73203, 2), (73203, 73201, 73203, 73202, 3);
INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, Descricao, Sentido, HoraSaida, TipoVeiculo_Id) VALUES
  (73201, 73201, '16037 ida 07:00', 'Ida', '07:00:00', 3101);
INSERT IGNORE INTO VRK.TarifaTrecho (Id, Linha_Id, Embarque_Id, Desembarque_Id, TipoVeiculo_Id, DataInicial, TarifaCalc,
                                     Tarifa, TaxaEmbarque, Seguro, Pedagio) VALUES
  (73201, 73201, 73201, 73202, 3101, '2020-01-01', 50.00, 50.00, 3.00, 0, 0),
  (73202, 73201, 73201, 73203, 3101, '2020-01-01', 30.00, 30.00, 0, 1.20, 2.40),
  (73203, 73201, 73201, 73202, 73201, '2020-01-01', 50.00, 50.00, 3.00, 0, 0),
  (73204, 73201, 73201, 73203, 73201, '2020-01-01', 30.00, 30.00, 0, 1.20, 2.40);
