-- Demo ALPs to serve (built on 64_alp.sql), issued at 0001 by the demo agent:
--   65001 "Agência", confirmed, served at 0001: one itinerary 0001 -> 0120 of 80.00 with
--         its stops, held by the "   RESERVA" ticket 65001;
--   65002 "Internet", confirmed: one itinerary with a web check-in, its web passenger and
--         two future reservations (tickets 65002 and 65003);
--   65003 "Televenda", confirmed, paid by a card-terminal transaction of code 65003 (a
--         phone sale refunded later through Proc_AlpTelevenda_Devolucao);
--   65004 "Requisitada", confirmed: an itinerary of three seats with its three requisition
--         passengers, served by vouchers;
--   65005 "Agência" for an elderly passenger, confirmed: an unpriced reservation (ticket
--         65005, fare 0,00) the conversion prices at half.
-- A pair of stations (6501 and 6502) served through the outside RavuvOdu system, so an
-- itinerary between them is never pending. Ids 65001-65999. Idempotent.

INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES
  (65001, '6501', 'Parada RavuvOdu Norte'), (65002, '6502', 'Parada RavuvOdu Sul');
INSERT IGNORE INTO VRK.SeccionamentoRavuvOdu (Id, Seccionamento_Id, ConsultarRavuvOdu) VALUES
  (65001, 65001, 1), (65002, 65002, 1);

INSERT IGNORE INTO VRK.Alp (Id, Tipo, Emissor, Informatizada, Numero, Idoso, DataOperacao, DataRegistro,
  HoraRegistro, Confirmada, Seccionamento_Id_AgenciaEmitente, Seccionamento_Id_AgenciaDestino,
  Pessoa_Id_AgenteEmitente, Pessoa_Id_Cliente, Pessoa_Nome_Destino, DataValidade, ValorDespesa, ValorDinheiro)
  VALUES
  (65001, 'Agência', NULL, 1, 65001, 0, '2026-11-20', '2026-11-20', '09:00:00', 1, 1, 1, 3001, 64001,
   'Helena Atendimento', '2027-12-31', 2.00, 30.00),
  (65002, 'Internet', 'Brevona', 1, 65002, 0, '2026-11-20', '2026-11-20', '09:30:00', 1, 1, NULL, 3001, 64001,
   'Paula Web', '2027-12-31', 0.00, 0.00),
  (65003, 'Televenda', NULL, 1, 65003, 0, '2026-11-20', '2026-11-20', '10:00:00', 1, 1, 1, 3001, 64001,
   'Otávio Televenda', '2027-12-31', 0.00, 0.00),
  (65004, 'Requisitada', NULL, 1, 65004, 0, '2026-11-20', '2026-11-20', '10:30:00', 1, 1, 1, 3001, 64001,
   'Equipe Requisitada', '2027-12-31', 0.00, 0.00),
  (65005, 'Agência', NULL, 1, 65005, 1, '2026-11-20', '2026-11-20', '11:00:00', 1, 1, 1, 3001, 64001,
   'Ivo Idoso', '2027-12-31', 0.00, 0.00);

INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Sentido, Saida, HorInic,
  Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Categ, TipoBilh, SitBilh, Tarifa, Venda,
  NomePass, NumDoc, OrgExp) VALUES
  (65001, '00001', '00001', '   RESERVA', '    1', '0000065001', '4000', '1', '2027-08-18', '08:00:00',
   '2027-08-18', '08:00:00', '20', '0001', '0120', '0001', '0120', '0001', '01', '01', 'N', 80.00, '2026-11-20',
   'Helena Atendimento', '1234321', 'SSP'),
  (65002, '00001', '00001', '   RESERVA', '    1', '0000065002', '4000', '1', '2027-08-18', '08:00:00',
   '2027-08-18', '08:00:00', '21', '0001', '0120', '0001', '0120', '0001', '01', '01', 'N', 80.00, '2026-11-20',
   'Paula Web', '2345432', 'SSP'),
  (65003, '00001', '00001', '   RESERVA', '    1', '0000065003', '4000', '1', '2027-08-18', '08:00:00',
   '2027-08-18', '08:00:00', '22', '0001', '0120', '0001', '0120', '0001', '01', '01', 'N', 80.00, '2026-11-20',
   'Paulo Web', '3456543', 'SSP'),
  (65005, '00001', '00001', '   RESERVA', '    1', '0000065005', '4000', '1', '2027-08-18', '08:00:00',
   '2027-08-18', '08:00:00', '23', '0001', '0120', '0001', '0120', '0001', '01', '01', 'N', 0.00, '2026-11-20',
   'Ivo Idoso', '4567654', 'SSP');

INSERT IGNORE INTO VRK.AlpPassagem (Id, Alp_Id, Quantidade, Seccionamento_Id_Origem, Seccionamento_Id_Destino,
  Viagem_Id, Tarifa, Seguro, TaxaEmbarque) VALUES
  (65001, 65001, 1, 1, 2203, 4001, 80.00, 0.00, 5.00),
  (65002, 65002, 2, 1, 2203, 4001, 80.00, 0.00, 5.00),
  (65003, 65003, 1, 1, 2203, 4001, 80.00, 0.00, 5.00),
  (65004, 65001, 1, 65001, 65002, NULL, 40.00, 0.00, 0.00),
  (65005, 65004, 3, 1, 2203, 4001, 80.00, 0.00, 5.00),
  (65006, 65005, 1, 1, 2203, 4001, 0.00, 0.00, 0.00);
INSERT IGNORE INTO VRK.AlpPassagemRecurso (Id, AlpPassagem_Id, Seccionamento_Id_Embarque,
  Seccionamento_Id_Desembarque) VALUES
  (65001, 65001, 1, 2203), (65002, 65002, 1, 2203), (65003, 65003, 1, 2203), (65004, 65004, 65001, 65002),
  (65005, 65005, 1, 2203), (65006, 65006, 1, 2203);
INSERT IGNORE INTO VRK.AlpPassagemReserva (Id, AlpPassagem_Id, MSGPA50_Id) VALUES
  (65001, 65001, 65001), (65002, 65002, 65002), (65003, 65002, 65003), (65004, 65006, 65005);
INSERT IGNORE INTO VRK.AlpRequisitadaPassageiro (Id, AlpPassagem_Id, Nome, NumDoc, OrgExp, DataNascimento) VALUES
  (65001, 65005, 'Rita Requisitada', '5550001', 'SSP', '1980-01-15'),
  (65002, 65005, 'Rui Requisitado', '5550002', 'SSP', '1975-06-30'),
  (65003, 65005, 'Rosa Requisitada', '5550003', 'SSP', NULL);
INSERT IGNORE INTO VRK.AlpPassagemCheckin (Id, ALPPassagem_Id, DataHoraCheckIn, Status) VALUES
  (65001, 65002, '2026-11-21 18:00:00', 0);
INSERT IGNORE INTO VRK.AlpPassagemPassageiro (Id, AlpPassagem_Id, Nome, CPF, OrgExp, NumDoc, Telefone) VALUES
  (65001, 65002, 'Paula Web', '98765432100', 'SSP', '2345432', '35988887777');

INSERT IGNORE INTO VRK.AcertoTEF (Id, Descricao, DataRegistro, HoraRegistro, NSU, CodigoAutorizacao,
  NumeroCartao, ALP_Id, Valor, TipoCartao, Codigo) VALUES
  (65001, 'Crédito à vista', '2026-11-20', '10:05:00', '650001', 'AUT650001', '411111******', 65003, 85.00, 1,
   '65003');
INSERT IGNORE INTO VRK.AlpAcertoTEF (Id, ALP_Id, AcertoTEF_Id) VALUES (65001, 65003, 65001);
