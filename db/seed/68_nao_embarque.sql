-- Demo data of the no-show lists (ids 68001-68099). Idempotent. Trip 68001 of line 6801
-- leaves agency 0001 at 07:00 on 20/09/2027; its agency boarding, opened at 06:30 and
-- closed at 07:15, was processed for no-shows and left three seatless normal tickets
-- behind (a fourth, with seat 12, is not counted). With the thresholds below (3 for agency
-- boardings, 3 for the app's) the boarding is listed for 20/09/2027.

INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('QtdEmbarquesPendentesVRK', '3'),
  ('QtdEmbarquesPendentesAPP', '3'), ('MinutosParaProcessarNaoEmbarque', '30'),
  ('ListaExcecaoNaoEmbarque', '07,09');

INSERT IGNORE INTO VRK.Linha (Id, Codigo) VALUES (68001, '6801');
INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, Descricao, Sentido, HoraSaida, Seccionamento_Id_Referencia)
  VALUES (68001, 68001, 'Demonstração não embarque', 'Ida', '07:00:00', 1);
INSERT IGNORE INTO VRK.ComplementoRota (Id, Rota_Id, Seccionamento_Id) VALUES (68001, 68001, 1);
INSERT IGNORE INTO VRK.Viagem (Id, Horario_Id, DataSaida, HoraSaida) VALUES (68001, 68001, '2027-09-20', '07:00:00');
INSERT IGNORE INTO VRK.ViagemItem (Id, Viagem_Id, ComplementoRota_Id, TempoTotal, TempoParada)
  VALUES (68001, 68001, 68001, 0, 0);

INSERT IGNORE INTO VRK.Embarque (Id, Agencia_Id, Viagem_Id, Tipo, UsuarioAbertura_Id, DataHoraAbertura,
    UsuarioFechamento_Id, DataHoraFechamento, ProcessadoNaoEmbarque)
  VALUES (68001, 1, 68001, 'Agência', 3001, '2027-09-20 06:30:00', 3001, '2027-09-20 07:15:00', 1);
INSERT IGNORE INTO VRK.EmbarqueSituacao (Id, Embarque_Id, Situacao, Usuario_Id)
  VALUES (68001, 68001, 'Aberto', 3001), (68002, 68001, 'Processado não embarque', 3001);

INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, Empresa, CodLin, Sentido, Saida, HorInic,
    CodEmb, SitBilh, Viagem, TipoBilh, Poltrona)
  VALUES (68001, '00001', 'BPE', '001', '0000068001', '00001', '6801', '1', '2027-09-20', '07:00:00', '0001', 'N',
          '2027-09-20', '01', NULL),
         (68002, '00001', 'BPE', '001', '0000068002', '00001', '6801', '1', '2027-09-20', '07:00:00', '0001', 'N',
          '2027-09-20', '01', NULL),
         (68003, '00001', 'BPE', '001', '0000068003', '00001', '6801', '1', '2027-09-20', '07:00:00', '0001', 'N',
          '2027-09-20', '01', ''),
         (68004, '00001', 'BPE', '001', '0000068004', '00001', '6801', '1', '2027-09-20', '07:00:00', '0001', 'N',
          '2027-09-20', '01', '12');
