-- A web check-in ALP to issue at the agency (built on 64_alp.sql and 65_alp_atendimento.sql):
--   66001 "Agência", confirmed, issued and served at 0001 by the demo agent: one itinerary
--         0001 -> 0120 of two seats of 100,00 with its stops and a web check-in, held by the
--         future reservations 66001 and 66002 of company 00001.
-- Issued on the printer VK610001 of point of sale 2 (61_estoque.sql, model "ECF..."), on
-- the demo agent's computerised forms of 61_estoque.sql, or on BP-e once
-- BPeHabilitado_Seccionamento is "S" for 0001. Ids 66001-66999. Idempotent.

INSERT IGNORE INTO VRK.Alp (Id, Tipo, Emissor, Informatizada, Numero, Idoso, DataOperacao, DataRegistro,
  HoraRegistro, Confirmada, Seccionamento_Id_AgenciaEmitente, Seccionamento_Id_AgenciaDestino,
  Pessoa_Id_AgenteEmitente, Pessoa_Id_Cliente, Pessoa_Nome_Destino, DataValidade, ValorDespesa, ValorDinheiro)
  VALUES
  (66001, 'Agência', NULL, 1, 66001, 0, '2026-12-01', '2026-12-01', '09:00:00', 1, 1, 1, 3001, 64001,
   'Wagner Checkin', '2027-12-31', 0.00, 0.00);

INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Linha, Sentido, Saida, HorInic,
  Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Categ, TipoBilh, SitBilh, Tarifa, Seguro,
  TaxaEmb, Pedagio, Balsa, Venda, NomePass, NumDoc, OrgExp) VALUES
  (66001, '00001', '00001', '   RESERVA', '    1', '0000066001', '4000', '4000', '1', '2027-08-18', '08:00:00',
   '2027-08-18', '08:00:00', '31', '0001', '0120', '0001', '0120', '0001', '01', '01', 'N', 100.00, 0.00, 0.00,
   0.00, 0.00, '2026-12-01', 'Wagner Checkin', '5678765', 'SSP'),
  (66002, '00001', '00001', '   RESERVA', '    1', '0000066002', '4000', '4000', '1', '2027-08-18', '08:00:00',
   '2027-08-18', '08:00:00', '32', '0001', '0120', '0001', '0120', '0001', '01', '01', 'N', 100.00, 0.00, 0.00,
   0.00, 0.00, '2026-12-01', 'Wanda Checkin', '6789876', 'SSP');

INSERT IGNORE INTO VRK.AlpPassagem (Id, Alp_Id, Quantidade, Seccionamento_Id_Origem, Seccionamento_Id_Destino,
  Viagem_Id, Tarifa, Seguro, TaxaEmbarque) VALUES
  (66001, 66001, 2, 1, 2203, 4001, 100.00, 0.00, 0.00);
INSERT IGNORE INTO VRK.AlpPassagemRecurso (Id, AlpPassagem_Id, Seccionamento_Id_Embarque,
  Seccionamento_Id_Desembarque) VALUES (66001, 66001, 1, 2203);
INSERT IGNORE INTO VRK.AlpPassagemReserva (Id, AlpPassagem_Id, MSGPA50_Id) VALUES
  (66001, 66001, 66001), (66002, 66001, 66002);
INSERT IGNORE INTO VRK.AlpPassagemCheckin (Id, ALPPassagem_Id, DataHoraCheckIn, Status) VALUES
  (66001, 66001, '2026-12-01 18:00:00', 0);
