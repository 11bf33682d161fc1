-- BP-e demo: the service's address on 127.0.0.1 (scripts/run points it at the fake
-- service with VELUMAR_BPE_FAKE=1), its demo token and the cancellation window parameter
-- (the zero date: cancellations only up to 15 minutes after boarding); a terminal's series
-- with numbers already used; a sale of the demo company at agency 0001 with BP-e tickets
-- boarding ahead (96001) and past (96002), one issued in contingency (96003), a voucher
-- without item (96004), and tickets of a free-pass holder (96005), a youth card holder
-- (96006) and an elderly passenger (96007) whose benefit texts the checks give.
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('ApiBPeHostProducao', 'http://127.0.0.1:8888/bpe.v2/'),
  ('ApiBPeHostHomologacao', 'http://127.0.0.1:8888/bpe.v2/'),
  ('ApiBPeToken', '3C71B0E2-94D5-4A6B-8E0F-27D96C5B1A43'),
  ('DataEmbarqueParaCancelamentoBPe', '30/12/1899');

INSERT IGNORE INTO VRK.BpeControleSerie (Id, MAC, CNPJ, TipoAmbiente, Serie) VALUES
  (96001, 'AA:BB:CC:00:00:01', '11222333000181', '1', '001');
INSERT IGNORE INTO VRK.bpehistorico (Id, CNPJ, Serie, Numero) VALUES
  (96001, '11222333000181', '001', 1), (96002, '11222333000181', '001', 2);

INSERT IGNORE INTO VRK.Pessoa (Id, Nome) VALUES
  (96001, 'Paulo Passe Livre'), (96002, 'Joana Jovem'), (96003, 'Ida Idosa');
INSERT IGNORE INTO VRK.PessoaFisica (Id, Pessoa_Id, RG, CPF) VALUES
  (96001, 96001, '12.345.678-9', '804.217.396-51'), (96002, 96002, NULL, NULL),
  (96003, 96003, '98.765.432-1', NULL);
INSERT IGNORE INTO VRK.PessoaPasse (Id, Numero, Tipo, Confirmado, Pessoa_Id_Beneficiario, Pessoa_Id_Instituicao)
  VALUES (96001, 'PL-96001', 'Passe Livre', 1, 96001, 96001);
INSERT IGNORE INTO VRK.PessoaJovem (Id, Pessoa_Id, NISNumero) VALUES (96001, 96002, '12345678901');
INSERT IGNORE INTO VRK.PessoaIdoso (Id, Pessoa_Id, NumeroDocumento) VALUES (96001, 96003, 'ID-96003');

INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, Sistema)
  VALUES (96001, 1, 'Venda', 1, '2026-01-12', '09:00:00', 'VRK');
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodOrig, CodDes, CodLin, Sentido, Saida,
    HorInic, Viagem, Tarifa, TipoBilh, SitBilh, NomePass)
  VALUES (96001, '00001', '00001', 'BPE0001SP', '  001', '0000000001', '0001', '0120', '1000', '1', '2099-01-10',
          '10:00:00', '96001', 80.00, '01', 'N', 'ANA AHEAD'),
         (96002, '00001', '00001', 'BPE0001SP', '  001', '0000000002', '0001', '0120', '1000', '1', '2026-01-10',
          '08:00:00', '96002', 80.00, '01', 'N', 'BRUNO PASSADO'),
         (96003, '00001', '00001', 'BPE0001SP', '  001', '0000000003', '0001', '0120', '1000', '1', '2099-01-10',
          '10:00:00', '96003', 80.00, '01', 'N', 'CIDA CONTINGENCIA'),
         (96004, '00001', '00001', '   VOUCHER', '    1', '0000096004', '0001', '0120', '1000', '1', '2099-01-10',
          '10:00:00', '96004', 80.00, '01', 'N', 'DANI VOUCHER'),
         (96005, '00001', '00001', 'BPE0001SP', '  001', '0000000005', '0001', '0120', '1000', '1', '2099-01-10',
          '10:00:00', '96005', 0.00, '06', 'N', 'PAULO PASSE LIVRE'),
         (96006, '00001', '00001', 'BPE0001SP', '  001', '0000000006', '0001', '0120', '1000', '1', '2099-01-10',
          '10:00:00', '96006', 0.00, '10', 'N', 'JOANA JOVEM'),
         (96007, '00001', '00001', 'BPE0001SP', '  001', '0000000007', '0001', '0120', '1000', '1', '2099-01-10',
          '10:00:00', '96007', 0.00, '09', 'N', 'IDA IDOSA');
-- Sold at agency 0001, which issued them.
UPDATE DaROD.MSGPA50 SET CodAgExt = '0001' WHERE Id BETWEEN 96001 AND 96007 AND CodAgExt IS NULL;
INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, Pessoa_Id) VALUES
  (96005, 96005, 96001), (96006, 96006, 96002), (96007, 96007, 96003);
INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id, ChaveAcesso, Protocolo, DataHoraContingencia,
    DataHoraAutorizacao, Processado)
  VALUES (96001, 96001, 96001, '50990111222333000181630010000000011000960010', '135990000000001', NULL,
          '2026-01-12 09:00:00', 1),
         (96002, 96001, 96002, '50260111222333000181630010000000021000960025', '135990000000002', NULL,
          '2026-01-09 09:00:00', 1),
         (96003, 96001, 96003, '50990111222333000181630010000000032000960037', NULL, '2026-01-12 09:05:00',
          NULL, 1),
         (96005, 96001, 96005, NULL, NULL, NULL, NULL, NULL),
         (96006, 96001, 96006, NULL, NULL, NULL, NULL, NULL),
         (96007, 96001, 96007, NULL, NULL, NULL, NULL, NULL);

-- What the BP-e service recorded for the three issued tickets (production keys).
INSERT IGNORE INTO BPe.ChaveAcesso (Id, TipoAmbiente, Chave) VALUES
  (96001, 1, '50990111222333000181630010000000011000960010'),
  (96002, 1, '50260111222333000181630010000000021000960025'),
  (96003, 1, '50990111222333000181630010000000032000960037');
INSERT IGNORE INTO BPe.Transacao (Id, Protocolo, ChaveAcesso_Id) VALUES
  (96001, '135990000000001', 96001), (96002, '135990000000002', 96002);
INSERT IGNORE INTO BPe.BPE (Id, ChaveAcesso_Id, DataHoraEmbarque, FusoHorario) VALUES
  (96001, 96001, '2099-01-10 10:00:00', '-03:00'),
  (96002, 96002, '2026-01-10 08:00:00', '-03:00'),
  (96003, 96003, '2099-01-10 10:00:00', '-03:00');

-- The state of São Paulo, where agency 0001's trips start, with its IBGE code and its BP-e
-- addresses: the BP-e of a ticket of line 1000 carries the state's QR-code address in its
-- QR code, and the walk of docs/sale.md sells and issues one.
UPDATE VRK.Uf SET CodigoIBGE = 35 WHERE Id = 2201 AND CodigoIBGE IS NULL;
INSERT IGNORE INTO BPe.WebService (Id, UF_CodigoIBGE, ContingenciaManual, ConsultaPublica, URLQRCode)
  VALUES (96001, 35, 0, 'https://bpe.exemplo.invalid/sp/consulta', 'https://bpe.exemplo.invalid/sp/qrcode');
