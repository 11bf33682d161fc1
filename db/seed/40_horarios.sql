-- Demo data of the schedules: line 4000 of four stops (Agência Central 0001, Campinas
-- 0045, Pouso Alegre 0120, Varginha 0200) both ways, and line 4100 from Pouso Alegre to
-- Lavras 0300, so that a connection 0001 -> 0300 has two legs. On the demo day
-- 2027-06-15 the outbound 08:00 runs as trip 4001 on a two-floor mixed layout with its
-- own vehicle, special seats, a driver's bed, tickets and reservations; the return 14:00
-- as trip 4002 on the schedule's layout; the 20:00 outbound has no trip yet. Ids from
-- 4000 keep clear of other seed files. Idempotent.

INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES
  (4001, '0200', 'Agência Varginha'), (4002, '0300', 'Agência Lavras');

INSERT IGNORE INTO VRK.Linha (Id, Codigo, Pessoa_Id, SeccionamentoOrigem_Id, SeccionamentoDestino_Id, PoderConcedente_Id) VALUES
  (4001, '4000', 2201, 1, 4001, 3101), (4002, '4100', 2201, 2203, 4002, 3102);
INSERT IGNORE INTO VRK.ItinerarioLinhaRota (Id, Linha_Id, Rota_Id) VALUES (4001, 4001, 4001), (4002, 4002, 4002);
INSERT IGNORE INTO VRK.ComplementoRota (Id, Rota_Id, Seccionamento_Id) VALUES
  (4001, 4001, 1), (4002, 4001, 2202), (4003, 4001, 2203), (4004, 4001, 4001),
  (4005, 4002, 2203), (4006, 4002, 4002);
INSERT IGNORE INTO VRK.LinhaKmTempo (Id, ItinerarioLinhaRota_Id, ComplementoRota_Id, Sentido, KmPercurso) VALUES
  (4001, 4001, 4001, '1', 0), (4002, 4001, 4002, '1', 95), (4003, 4001, 4003, '1', 210), (4004, 4001, 4004, '1', 330),
  (4005, 4001, 4004, '2', 0), (4006, 4001, 4003, '2', 120), (4007, 4001, 4002, '2', 235), (4008, 4001, 4001, '2', 330),
  (4009, 4002, 4005, '1', 0), (4010, 4002, 4006, '1', 90),
  (4011, 4002, 4006, '2', 0), (4012, 4002, 4005, '2', 90);
INSERT IGNORE INTO VRK.LinhaVia (Id, Linha_Id, Seccionamento_Id) VALUES (4001, 4001, 2202), (4002, 4001, 2203);

-- Layouts: 4001 two floors, conventional from seat 1 and executive from seat 9 (mixed);
-- 4002 one floor of 48 conventional seats. Four columns a floor, as the seat-map grids
-- draw them.
INSERT IGNORE INTO VRK.MapaPoltrona (Id, Descricao, TipoVeiculoMisto) VALUES
  (4001, 'Double deck 12 lugares', 1), (4002, 'Convencional 48 lugares', 0);
INSERT IGNORE INTO VRK.MapaPoltronaItem (Id, MapaPoltrona_Id, Numero, Linha, Coluna, Andar) VALUES
  (4001, 4001, 1, 1, 1, 1), (4002, 4001, 2, 1, 2, 1), (4003, 4001, 3, 1, 3, 1), (4004, 4001, 4, 1, 4, 1),
  (4005, 4001, 5, 2, 1, 1), (4006, 4001, 6, 2, 2, 1), (4007, 4001, 7, 2, 3, 1), (4008, 4001, 8, 2, 4, 1),
  (4009, 4001, 9, 1, 1, 2), (4010, 4001, 10, 1, 2, 2), (4011, 4001, 11, 1, 3, 2), (4012, 4001, 12, 1, 4, 2),
  (4013, 4002, 1, 1, 1, 1), (4014, 4002, 2, 1, 2, 1), (4015, 4002, 3, 1, 3, 1), (4016, 4002, 4, 1, 4, 1),
  (4017, 4002, 5, 2, 1, 1), (4018, 4002, 6, 2, 2, 1), (4019, 4002, 7, 2, 3, 1), (4020, 4002, 8, 2, 4, 1),
  (4021, 4002, 9, 3, 1, 1), (4022, 4002, 10, 3, 2, 1), (4023, 4002, 11, 3, 3, 1), (4024, 4002, 12, 3, 4, 1),
  (4025, 4002, 13, 4, 1, 1), (4026, 4002, 14, 4, 2, 1), (4027, 4002, 15, 4, 3, 1), (4028, 4002, 16, 4, 4, 1),
  (4029, 4002, 17, 5, 1, 1), (4030, 4002, 18, 5, 2, 1), (4031, 4002, 19, 5, 3, 1), (4032, 4002, 20, 5, 4, 1),
  (4033, 4002, 21, 6, 1, 1), (4034, 4002, 22, 6, 2, 1), (4035, 4002, 23, 6, 3, 1), (4036, 4002, 24, 6, 4, 1),
  (4037, 4002, 25, 7, 1, 1), (4038, 4002, 26, 7, 2, 1), (4039, 4002, 27, 7, 3, 1), (4040, 4002, 28, 7, 4, 1),
  (4041, 4002, 29, 8, 1, 1), (4042, 4002, 30, 8, 2, 1), (4043, 4002, 31, 8, 3, 1), (4044, 4002, 32, 8, 4, 1),
  (4045, 4002, 33, 9, 1, 1), (4046, 4002, 34, 9, 2, 1), (4047, 4002, 35, 9, 3, 1), (4048, 4002, 36, 9, 4, 1),
  (4049, 4002, 37, 10, 1, 1), (4050, 4002, 38, 10, 2, 1), (4051, 4002, 39, 10, 3, 1), (4052, 4002, 40, 10, 4, 1),
  (4053, 4002, 41, 11, 1, 1), (4054, 4002, 42, 11, 2, 1), (4055, 4002, 43, 11, 3, 1), (4056, 4002, 44, 11, 4, 1),
  (4057, 4002, 45, 12, 1, 1), (4058, 4002, 46, 12, 2, 1), (4059, 4002, 47, 12, 3, 1), (4060, 4002, 48, 12, 4, 1);
INSERT IGNORE INTO VRK.MapaPoltronaTipoVeiculo (Id, MapaPoltrona_Id, TipoVeiculo_Id, PoltronaInicial) VALUES
  (4001, 4001, 3101, 1), (4002, 4001, 3102, 9), (4003, 4002, 3101, 1);

-- Schedules, their stops and running days (every day from 2027).
INSERT IGNORE INTO VRK.Vigencia (Id, DataInicial) VALUES (4001, '2027-01-01');
INSERT IGNORE INTO VRK.Frequencia (Id, Descricao, Segunda, Terca, Quarta, Quinta, Sexta, Sabado, Domingo, Feriado) VALUES
  (4001, 'Diário', 1, 1, 1, 1, 1, 1, 1, 'Incluir');
INSERT IGNORE INTO VRK.FrequenciaVigencia (Id, Frequencia_Id, Vigencia_Id) VALUES (4001, 4001, 4001);
INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, Descricao, Sentido, HoraSaida, TipoVeiculo_Id, MapaPoltrona_Id, VendaMultiplasTarifas) VALUES
  (4001, 4001, '4000 ida 08:00', 'Ida', '08:00:00', 3101, 4002, 1),
  (4002, 4001, '4000 volta 14:00', 'Volta', '14:00:00', 3101, 4002, 0),
  (4003, 4001, '4000 ida 20:00', 'Ida', '20:00:00', 3101, 4002, 0),
  (4101, 4002, '4100 ida 13:00', 'Ida', '13:00:00', 3101, 4002, 0);
INSERT IGNORE INTO VRK.HorarioFrequencia (Id, Horario_Id, Frequencia_Id) VALUES
  (4001, 4001, 4001), (4002, 4002, 4001), (4003, 4003, 4001), (4004, 4101, 4001);
INSERT IGNORE INTO VRK.HorarioItem (Id, Horario_Id, ComplementoRota_Id) VALUES
  (4001, 4001, 4001), (4002, 4001, 4002), (4003, 4001, 4003), (4004, 4001, 4004),
  (4005, 4002, 4004), (4006, 4002, 4003), (4007, 4002, 4002), (4008, 4002, 4001),
  (4009, 4003, 4001), (4010, 4003, 4002), (4011, 4003, 4003), (4012, 4003, 4004),
  (4013, 4101, 4005), (4014, 4101, 4006);
INSERT IGNORE INTO VRK.HorarioItemDetalhe (Id, HorarioItem_Id, Vigencia_Id) VALUES
  (4001, 4001, 4001), (4002, 4002, 4001), (4003, 4003, 4001), (4004, 4004, 4001),
  (4005, 4005, 4001), (4006, 4006, 4001), (4007, 4007, 4001), (4008, 4008, 4001),
  (4009, 4009, 4001), (4010, 4010, 4001), (4011, 4011, 4001), (4012, 4012, 4001),
  (4013, 4013, 4001), (4014, 4014, 4001);
INSERT IGNORE INTO VRK.HorarioPoltronaEspecial (Id, Horario_Id, Tipo, Quantidade) VALUES (4001, 4003, 'Deficiente', 1);
INSERT IGNORE INTO VRK.HorarioPoltronaEspecialNumero (Id, HorarioPoltronaEspecial_Id, Poltrona, Plataforma) VALUES
  (4001, 4001, '1', 'Ambos');
-- Agency Campinas keeps seat 8 of the 08:00 for itself.
INSERT IGNORE INTO VRK.HorarioCota (Id, Horario_Id, Seccionamento_Id_Agencia, Tipo) VALUES (4001, 4001, 2202, 'Reserva');
INSERT IGNORE INTO VRK.HorarioCotaItem (Id, HorarioCota_Id, Poltrona) VALUES (4001, 4001, 8);
INSERT IGNORE INTO VRK.HorarioCotaVigencia (Id, HorarioCota_Id, Vigencia_Id) VALUES (4001, 4001, 4001);

-- Trips of the demo day.
INSERT IGNORE INTO VRK.Veiculo (Id, Codigo, Placa, AnoChassi, MapaPoltrona_Id) VALUES (4001, '4001', 'ABC1D23', '2024', NULL);
INSERT IGNORE INTO VRK.Viagem (Id, MapaViagem, Horario_Id, DataSaida, HoraSaida, TipoVeiculo_Id, MapaPoltrona_Id) VALUES
  (4001, 9001, 4001, '2027-06-15', '08:00:00', 3101, 4001),
  (4002, 9002, 4002, '2027-06-15', '14:00:00', 3101, NULL),
  (4101, 9101, 4101, '2027-06-15', '13:00:00', 3101, NULL);
INSERT IGNORE INTO VRK.ViagemItem (Id, Viagem_Id, ComplementoRota_Id, TempoTotal) VALUES
  (4001, 4001, 4001, 0), (4002, 4001, 4002, 95), (4003, 4001, 4003, 210), (4004, 4001, 4004, 330),
  (4005, 4002, 4004, 0), (4006, 4002, 4003, 120), (4007, 4002, 4002, 235), (4008, 4002, 4001, 330),
  (4009, 4101, 4005, 0), (4010, 4101, 4006, 90);
INSERT IGNORE INTO VRK.ViagemVeiculo (Id, ViagemItem_Id, Veiculo_Id) VALUES (4001, 4001, 4001);
INSERT IGNORE INTO VRK.ViagemCamaMotorista (Id, Viagem_Id, Poltrona) VALUES (4001, 4001, 12);
INSERT IGNORE INTO VRK.ViagemPoltronaEspecial (Id, Viagem_Id, Tipo, Quantidade) VALUES
  (4001, 4001, 'Idoso', 2), (4002, 4001, 'Jovem', 1);
INSERT IGNORE INTO VRK.ViagemPoltronaEspecialNumero (Id, ViagemPoltronaEspecial_Id, Poltrona, Plataforma) VALUES
  (4001, 4001, '3', 'Ambos'), (4002, 4001, '4', 'Agência'), (4003, 4002, '5', 'Ambos');

-- Tickets of trip 4001: two sold, an elderly passenger's, and two reservations (one of
-- them for an ALP authorisation).
INSERT IGNORE INTO DaROD.MSGPA50
  (Id, Codigo, Modelo, Serie, Bilhete, Empresa, CodLin, Sentido, Saida, HorInic, Viagem, HorPart, TipoBilh, Tipo,
   Tarifa, Poltrona, CodAgExt, CodEmb, Desemb, NomePass, NumDoc, OrgExp, SitBilh) VALUES
  (4001, '00001', 'BPE', '001', '0000004001', '00001', '4000', '1', '2027-06-15', '08:00:00', '2027-06-15', '08:00:00',
   '01', '00', 120.00, '01', '0001', '0001', '0120', 'Ana Demonstração', '1234567', 'SSP', 'N'),
  (4002, '00001', 'BPE', '001', '0000004002', '00001', '4000', '1', '2027-06-15', '08:00:00', '2027-06-15', '09:35:00',
   '01', '00', 90.00, '02', '0045', '0045', '0200', 'Bruno Demonstração', '2345678', 'SSP', 'N'),
  (4003, '00001', 'BPE', '001', '0000004003', '00001', '4000', '1', '2027-06-15', '08:00:00', '2027-06-15', '08:00:00',
   '11', '00', 0.00, '07', '0001', '0001', '0200', 'Carlos Demonstração', '3456789', 'SSP', 'N'),
  (4004, '00001', 'RESERVA', '001', '0000004004', '00001', '4000', '1', '2027-06-15', '08:00:00', '2027-06-15', '08:00:00',
   '01', '00', 60.00, '06', '0045', '0001', '0045', 'Dora Demonstração', '4567890', 'SSP', 'N'),
  (4005, '00001', 'RESERVA', '001', '0000004005', '00001', '4000', '1', '2027-06-15', '08:00:00', '2027-06-15', '11:30:00',
   '01', '00', 50.00, '10', '0001', '0120', '0200', 'Eva Demonstração', '5678901', 'SSP', 'N');
INSERT IGNORE INTO VRK.ALPPassagemReserva (Id, MSGPA50_Id, Ativo) VALUES (4001, 4005, 1);

-- The connection 0001 -> 0300: trip 4001 to Pouso Alegre (carrying the discount), then
-- trip 4101 to Lavras.
INSERT IGNORE INTO VRK.HorarioConexao (Id, Descricao, Seccionamento_Id_Origem, Seccionamento_Id_Destino) VALUES
  (4001, 'Central x Lavras via Pouso Alegre', 1, 4002);
INSERT IGNORE INTO VRK.HorarioConexaoTrecho
  (Id, HorarioConexao_Id, Horario_Id, Viagem_Id, Seccionamento_Id_Inicial, Seccionamento_Id_Final, EmitirDescto) VALUES
  (4001, 4001, 4001, 4001, 1, 2203, 1), (4002, 4001, 4101, 4101, 2203, 4002, 0);

INSERT IGNORE INTO VRK.Cashback (Id, Linha_Id, Descricao, Tipo, Valor, VendaEmAberto, Emissor) VALUES
  (4001, 4001, 'Volte com 10 reais', 'Valor', 10.00, 0, 'Agência');

INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('HabilitarBuscaTarifaConsultaDeHorario', 'S'),
  ('DesabilitarHorarioDeLinhaSemRecursoCadastrado', 'N'),
  ('DesabilitarBuscaTarifaConsultaDeHorarioEstadualRO', 'N'),
  ('AgenciaDigital', 'S');
