-- Refund records demo: the parameters the confirmation of a recorded refund reads, a
-- confirmed SCD refund whose document (identifier SCD5400100001) waits at the counter with
-- an open reprint authorisation, and a reversed refund.
--   54041  ticket of the SCD refund 54041 (number 54041), 30,00 in cash, of which 5,00 came
--          back as cashback;
--   54051  ticket of refund 54051, reversed the next day;
--   54045  a recorded request of agency 1 not yet confirmed: tickets 54045 (fare 40,00) and
--          54046 (fare 20,00 + 4,00 boarding fee, to be given back), with a balance of 12,00
--          still owed to the customer. Agent 3002 has the open cash session 82001 at agency 1:
--          with `HabilitarFechamentoDeTurno` on for agency 0001 its confirmation is recorded
--          there as a cash exit (the parameter stays off in the demo data).
-- Ids 54040-54059. Idempotent.
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('SeccNaoConfDevolucao', '');

INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, CodOrig, CodDes, CodEmb,
    Desemb, CodAgExt, Tarifa, TaxaEmb, Seguro, Pedagio, Balsa, TipoBilh, SitBilh, NomePass, NumDoc, Venda, Hora,
    Viagem, HorPart, Poltrona, Sentido)
  VALUES (54041, '00001', '00001', '       BPE', '    1', '0000054041', '1000', '0001', '0120', '0001', '0120', '0001',
          35.00, 0, 0, 0, 0, '01', 'D', 'RENATA REEMBOLSO', '11122233344', '2026-12-02', '10:00:00', NULL, NULL, NULL,
          '1'),
         (54051, '00001', '00001', '       BPE', '    1', '0000054051', '1000', '0001', '0120', '0001', '0120', '0001',
          25.00, 0, 0, 0, 0, '01', 'N', 'RENATA REEMBOLSO', '11122233344', '2026-12-02', '10:10:00', NULL, NULL, NULL,
          '1'),
         (54045, '00001', '00001', '       BPE', '    1', '0000054045', '1000', '0001', '0120', '0001', '0120', '0001',
          40.00, 0, 0, 0, 0, '01', 'N', 'RENATA REEMBOLSO', '11122233344', '2026-12-05', '09:00:00', NULL, NULL, NULL,
          '1'),
         (54046, '00001', '00001', '       BPE', '    1', '0000054046', '1000', '0120', '0001', '0120', '0001', '0001',
          20.00, 4.00, 0, 0, 0, '01', 'N', 'RENATA REEMBOLSO', '11122233344', '2026-12-05', '09:00:00', NULL, NULL,
          NULL, '2');
INSERT IGNORE INTO VRK.DevolucaoPassagem (Id, Numero, DevolucaoPassagemTipo_Id, Seccionamento_Id_AgenciaEmitente,
    Usuario_Id, Pessoa_Id_Cliente, DataOperacao, DataRegistro, HoraRegistro, Confirmada, Situacao,
    ValorRestituirViaAgencia, ValorCashback, DataLiberarPagamento, Obs)
  VALUES (54041, 54041, 54001, 1, 3002, 54001, '2026-12-03', '2026-12-03', '11:00:00', 1, 'SCD', 30.00, 5.00,
          '2027-01-02', 'SCD demo'),
         (54051, 54051, 54001, 1, 3002, 54001, '2026-12-03', '2026-12-03', '11:10:00', 1, 'Devolução', 25.00, 0,
          NULL, 'Estornada demo');
INSERT IGNORE INTO VRK.DevolucaoPassagemItem (Id, DevolucaoPassagem_Id, MSGPA50_Id, ValorDinheiro, ValorCashback,
    Identificador)
  VALUES (54041, 54041, 54041, 30.00, 5.00, 'SCD5400100001'),
         (54051, 54051, 54051, 25.00, 0, NULL);
INSERT IGNORE INTO VRK.DevolucaoPassagemCancel (Id, DevolucaoPassagem_Id, Usuario_Id, DataRegistro, HoraRegistro, Obs)
  VALUES (54051, 54051, 3002, '2026-12-04', '09:00:00', 'Cliente desistiu da devolução');
INSERT IGNORE INTO VRK.SCDAutorizacao (Id, Passagem_Id) VALUES (54041, 54041);

INSERT IGNORE INTO VRK.DevolucaoPassagem (Id, DevolucaoPassagemTipo_Id, Seccionamento_Id_AgenciaEmitente, Usuario_Id,
    Pessoa_Id_Cliente, DataOperacao, DataRegistro, HoraRegistro, Confirmada, CobrarMulta, DevolverTaxaEmb, Situacao,
    Obs)
  VALUES (54045, 54001, 1, 3002, 54001, '2026-12-06', '2026-12-06', '14:00:00', 0, 0, 1, 'Devolução',
          'Solicitação com saldo demo');
INSERT IGNORE INTO VRK.DevolucaoPassagemItem (Id, DevolucaoPassagem_Id, MSGPA50_Id, ValorDinheiro)
  VALUES (54045, 54045, 54045, 40.00),
         (54046, 54045, 54046, 24.00);
INSERT IGNORE INTO VRK.DevolucaoPassagemSaldo (Id, DevolucaoPassagem_Id, DataRegistro, HoraRegistro, Valor)
  VALUES (54045, 54045, '2026-12-06', '14:00:00', 12.00);
