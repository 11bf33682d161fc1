-- Trip operation demo: the driver's trip sheet and the bus-in-transit entries.
-- Line 6901 runs 0001 -> 6902 -> 6903 -> 6904 -> 6905; trip 69001 leaves 0001 on 01/10/2027
-- at 08:00 and reaches its stops after 0, 120, 360, 540 and 720 minutes. Its crew: three
-- drivers taking the leg 0001 -> 6903 in turns of four hours, two taking 6903 -> 6904 stop
-- by stop, a bridge 6904 -> 6905, a conductor from 0001; entries typed at 6902 and imported
-- at 6903. Trip 69002 left 0001 yesterday and still waits for 0001's entry. The line is
-- run by company 00001 (00002 before it); trip 69001 carries tickets sold in one confirmed
-- sale and parcels 0001 -> 6904, 6903 -> 6904, 0001 -> 6903, 0001 -> 6902 and, in two legs,
-- 0001 -> 6902 -> 6905, with an unconfirmed one that no report shows.

INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('intervaloFichaMovimentacaoMotorista', '04:00'),
  ('DataAberturaOSTREVAN', '01/01/2020'), ('CodigoEmpresaOSTREVAN', '00002');

UPDATE VRK.Seccionamento SET DigitacaoCarroRequerida = 1 WHERE Id = 1;
INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, DigitacaoCarroRequerida) VALUES
  (69001, '6902', 'Parada Serra', 1), (69002, '6903', 'Parada Vale', 1), (69003, '6904', 'Parada Rio', 0),
  (69004, '6905', 'Parada Mar', 0);

INSERT IGNORE INTO VRK.Linha (Id, Codigo, Pessoa_Id, EmpresaAnterior_Id, SeccionamentoOrigem_Id,
  SeccionamentoDestino_Id) VALUES (69001, '6901', 2201, 2202, 1, 69004);
INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, Sentido, HoraSaida, HoraSaidaRef, Seccionamento_Id_Referencia) VALUES
  (69001, 69001, 'Ida', '08:00:00', '08:00:00', 1);
INSERT IGNORE INTO VRK.ItinerarioLinhaRota (Id, Linha_Id, Rota_Id) VALUES (69001, 69001, 69001);
INSERT IGNORE INTO VRK.ComplementoRota (Id, Rota_Id, Seccionamento_Id) VALUES
  (69001, 69001, 1), (69002, 69001, 69001), (69003, 69001, 69002), (69004, 69001, 69003), (69005, 69001, 69004);
INSERT IGNORE INTO VRK.LinhaKmTempo (Id, ItinerarioLinhaRota_Id, ComplementoRota_Id, Sentido, KmPercurso) VALUES
  (69001, 69001, 69001, 'Ida', 0), (69002, 69001, 69002, 'Ida', 100), (69003, 69001, 69003, 'Ida', 250),
  (69004, 69001, 69004, 'Ida', 380), (69005, 69001, 69005, 'Ida', 500);

INSERT IGNORE INTO VRK.Viagem (Id, MapaViagem, Horario_Id, DataSaida, HoraSaida) VALUES
  (69001, 69001, 69001, '2027-10-01', '08:00:00');
INSERT IGNORE INTO VRK.ViagemItem (Id, Viagem_Id, ComplementoRota_Id, TempoTotal, TempoParada) VALUES
  (69001, 69001, 69001, 0, 0), (69002, 69001, 69002, 120, 0), (69003, 69001, 69003, 360, 0),
  (69004, 69001, 69004, 540, 0), (69005, 69001, 69005, 720, 0);

INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Tipo) VALUES
  (69001, 'Motorista Ana', 'Ana', 'Fisica'), (69002, 'Motorista Bruno', 'Bruno', 'Fisica'),
  (69003, 'Motorista Carla', 'Carla', 'Fisica'), (69004, 'Cobrador Davi', 'Davi', 'Fisica');
INSERT IGNORE INTO VRK.PessoaFuncionario (Id, Pessoa_Id, Codigo, CodigoSAT) VALUES
  (69001, 69001, '6901', 'S6901'), (69002, 69002, '6902', 'S6902'), (69003, 69003, '6903', 'S6903'),
  (69004, 69004, '6904', 'S6904');
INSERT IGNORE INTO VRK.ViagemMotorista (Id, Pessoa_Id_Motorista, ViagemItem_Id_Origem, ViagemItem_Id_Destino, Tipo,
  Situacao, Alternancia) VALUES
  (69001, 69001, 69001, 69003, 'DUPLA', 'DIRIGINDO', 'HORA'), (69002, 69002, 69001, 69003, 'DUPLA', NULL, 'HORA'),
  (69003, 69003, 69001, 69003, 'DUPLA', NULL, 'HORA'),
  (69004, 69002, 69003, 69004, 'DUPLA', 'DIRIGINDO', 'SECCIONAMENTO'),
  (69005, 69003, 69003, 69004, 'DUPLA', NULL, 'SECCIONAMENTO'),
  (69006, 69001, 69004, 69005, 'PONTE', 'DIRIGINDO', 'SECCIONAMENTO');
INSERT IGNORE INTO VRK.viagemmotoristadupla (Id, ViagemMotorista1_Id, ViagemMotorista2_Id) VALUES
  (69001, 69001, 69002), (69002, 69004, 69005);
INSERT IGNORE INTO VRK.ViagemCobrador (Id, ViagemItem_Id, Pessoa_Id_Cobrador) VALUES (69001, 69001, 69004);
INSERT IGNORE INTO VRK.Veiculo (Id, Codigo, Placa, ArCondicionado, Sanitario) VALUES
  (69001, '6901', 'DEM6901', 1, 1), (69002, '6902', 'DEM6902', 1, 0);
INSERT IGNORE INTO VRK.ViagemVeiculo (Id, ViagemItem_Id, Veiculo_Id) VALUES (69001, 69001, 69001),
  (69002, 69003, 69002);

INSERT IGNORE INTO VRK.CarroTransitoMotivo (Id, Descricao) VALUES (69001, 'Trânsito lento');
INSERT IGNORE INTO VRK.CarroTransito (Id, ViagemItem_Id, Pessoa_Id_Agente, DataChegada, HoraChegada, DataSaida,
  HoraSaida, PassChegada, PassEmbarque, PassSaida, DataRegistro, HoraRegistro, Importado) VALUES
  (69001, 69002, 69004, '2027-10-01', '09:58:00', '2027-10-01', '10:00:00', 3, 1, 3, '2027-10-01', '10:01:00', 0),
  (69002, 69003, NULL, '2027-10-01', '13:55:00', '2027-10-01', '14:02:00', 3, 1, 3, '2027-10-01', '14:03:00', 1);

-- Tickets of trip 69001: seats 3 and 5, twice 7 (a lap child), and a reservation.
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, Empresa, CodLin, Sentido, Saida, HorInic,
  HorPart, Viagem, Poltrona, SitBilh, TipoBilh, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, NomePass, Linha, Tarifa) VALUES
  (69001, '00001', 'BPE', '001', '0000069001', '00001', '6901', '1', '2027-10-01', '08:00:00', '08:00:00',
   '2027-10-01', '03', 'N', '01', '0001', '6905', '0001', '6905', '0001', 'Passageiro Tres', '6901', 120.00),
  (69002, '00001', 'BPE', '001', '0000069002', '00001', '6901', '1', '2027-10-01', '08:00:00', '10:00:00',
   '2027-10-01', '05', 'N', '01', '6902', '6903', '6902', '6903', '6902', 'Passageiro Cinco', '6901', 45.50),
  (69003, '00001', 'BPE', '001', '0000069003', '00001', '6901', '1', '2027-10-01', '08:00:00', '08:00:00',
   '2027-10-01', '07', 'N', '01', '0001', '6904', '0001', '6904', '0001', 'Passageira Sete', '6901', 98.00),
  (69004, '00001', 'BPE', '001', '0000069004', '00001', '6901', '1', '2027-10-01', '08:00:00', '08:00:00',
   '2027-10-01', '07', 'N', '08', '0001', '6904', '0001', '6904', '0001', 'Criança Sete', '6901', 0.00),
  (69005, '00001', 'RESERVA', '001', '0000069005', '00001', '6901', '1', '2027-10-01', '08:00:00', '08:00:00',
   '2027-10-01', '09', 'N', '04', '0001', '6905', '0001', '6905', '0001', 'Reserva Nove', '6901', 120.00);

INSERT IGNORE INTO VRK.Venda (Id, Confirmada) VALUES (69001, 1);
INSERT IGNORE INTO VRK.VendaItemBPE (Id, Venda_Id, MSGPA50_Id) VALUES (69001, 69001, 69001), (69002, 69001, 69002),
  (69003, 69001, 69003), (69004, 69001, 69004), (69005, 69001, 69005);

-- Parcels of trip 69001, sent by one customer and issued at 0001.
INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Tipo) VALUES (69005, 'Remetente Viagem', 'Remetente', 'Fisica');
INSERT IGNORE INTO VRK.PessoaFisica (Id, Pessoa_Id, CPF) VALUES (69005, 69005, '482.155.306-64');
INSERT IGNORE INTO VRK.Encomenda (Id, DataRegistro, HoraRegistro, Seccionamento_Id_AgenciaEmitente,
  Pessoa_Id_AgenteEmitente, Pessoa_Id_Remetente, Pessoa_Nome_Destinatario, Confirmada) VALUES
  (69001, '2027-09-30', '10:00:00', 1, 69004, 69005, 'Destino Rio', 1),
  (69002, '2027-09-30', '10:05:00', 1, 69004, 69005, 'Destino Rio Dois', 1),
  (69003, '2027-09-30', '10:10:00', 1, 69004, 69005, 'Destino Vale', 1),
  (69004, '2027-09-30', '10:15:00', 1, 69004, 69005, 'Destino Serra', 1),
  (69005, '2027-09-30', '10:20:00', 1, 69004, 69005, 'Nunca Confirmada', 0),
  (69006, '2027-09-30', '10:25:00', 1, 69004, 69005, 'Destino Mar', 1);
INSERT IGNORE INTO VRK.EncomendaExpedicao (Id, Encomenda_Id, Viagem_Id, Seccionamento_Id_Inicial,
  Seccionamento_Id_Final) VALUES
  (69001, 69001, 69001, 1, 69003), (69002, 69002, 69001, 69002, 69003), (69003, 69003, 69001, 1, 69002),
  (69004, 69004, 69001, 1, 69001), (69005, 69005, 69001, 1, 69004), (69006, 69006, 69001, 1, 69001),
  (69007, 69006, 69001, 69001, 69004);

-- A trip that left 0001 yesterday: its entry is still owed.
INSERT IGNORE INTO VRK.Viagem (Id, MapaViagem, Horario_Id, DataSaida, HoraSaida) VALUES
  (69002, 69002, 69001, CURRENT_DATE - INTERVAL 1 DAY, '08:00:00');
INSERT IGNORE INTO VRK.ViagemItem (Id, Viagem_Id, ComplementoRota_Id, TempoTotal, TempoParada) VALUES
  (69006, 69002, 69001, 0, 0), (69007, 69002, 69002, 120, 0);
