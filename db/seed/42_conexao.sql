-- Demo data of the schedule lists and connection itineraries, on the schedules' demo day
-- 2027-06-15: fares of line 4000 for the conventional (01) and executive (05) categories
-- and of line 4100, a 10:00 outbound of line 4000 that sells the fares of three
-- categories on one bus (trip 42001, layout of three blocks), a PIX discount of 1 %, a
-- loyalty rule of 10 % at agency 0001, a connection discount of 10 % on the discount leg
-- of connection 4001, the permission that lets the demo profile see restricted trips'
-- fares and the parameters the lists read. Ids from 42000. Idempotent.

INSERT IGNORE INTO VRK.TipoVeiculo (Id, CategoriaSAT, Descricao_Empresa, Descricao_Reduzida) VALUES
  (42001, '03', 'Leito', 'LEITO');

INSERT IGNORE INTO VRK.TarifaTrecho (Id, Linha_Id, Embarque_Id, Desembarque_Id, TipoVeiculo_Id, DataInicial,
  Mensagem, TarifaCalc, Tarifa, TarifaReferencial, Seguro, TaxaEmbarque, Pedagio, KmTotal, TarifaAntesDoRecurso) VALUES
  (42001, 4001, 1, 2203, 3101, '2020-01-01', 'OK', 100.00, 100.00, 100.00, 0, 5.00, 0, 210, 100.00),
  (42002, 4001, 1, 4001, 3101, '2020-01-01', 'OK', 150.00, 150.00, 150.00, 0, 5.00, 0, 330, 150.00),
  (42003, 4001, 2202, 4001, 3101, '2020-01-01', 'OK', 110.00, 110.00, 110.00, 0, 5.00, 0, 235, 110.00),
  (42004, 4001, 1, 2203, 3102, '2020-01-01', 'OK', 130.00, 130.00, 130.00, 0, 5.00, 0, 210, 130.00),
  (42005, 4001, 1, 4001, 3102, '2020-01-01', 'OK', 190.00, 190.00, 190.00, 0, 5.00, 0, 330, 190.00),
  (42006, 4001, 2202, 4001, 3102, '2020-01-01', 'OK', 140.00, 140.00, 140.00, 0, 5.00, 0, 235, 140.00),
  (42007, 4001, 1, 2203, 42001, '2020-01-01', 'OK', 180.00, 180.00, 180.00, 0, 5.00, 0, 210, 180.00),
  (42008, 4001, 1, 4001, 42001, '2020-01-01', 'OK', 250.00, 250.00, 250.00, 0, 5.00, 0, 330, 250.00),
  (42009, 4002, 2203, 4002, 3101, '2020-01-01', 'OK', 60.00, 60.00, 60.00, 0, 3.00, 0, 90, 60.00);

-- The three-category bus: conventional from seat 1, executive from seat 5, sleeper from 9.
INSERT IGNORE INTO VRK.MapaPoltrona (Id, Descricao, TipoVeiculoMisto) VALUES (42001, 'Três categorias 12 lugares', 1);
INSERT IGNORE INTO VRK.MapaPoltronaItem (Id, MapaPoltrona_Id, Numero, Linha, Coluna, Andar) VALUES
  (42001, 42001, 1, 1, 1, 1), (42002, 42001, 2, 1, 2, 1), (42003, 42001, 3, 1, 3, 1), (42004, 42001, 4, 1, 4, 1),
  (42005, 42001, 5, 2, 1, 1), (42006, 42001, 6, 2, 2, 1), (42007, 42001, 7, 2, 3, 1), (42008, 42001, 8, 2, 4, 1),
  (42009, 42001, 9, 3, 1, 1), (42010, 42001, 10, 3, 2, 1), (42011, 42001, 11, 3, 3, 1), (42012, 42001, 12, 3, 4, 1);
INSERT IGNORE INTO VRK.MapaPoltronaTipoVeiculo (Id, MapaPoltrona_Id, TipoVeiculo_Id, PoltronaInicial) VALUES
  (42001, 42001, 3101, 1), (42002, 42001, 3102, 5), (42003, 42001, 42001, 9);
INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, Descricao, Sentido, HoraSaida, TipoVeiculo_Id, MapaPoltrona_Id, VendaMultiplasTarifas) VALUES
  (42001, 4001, '4000 ida 10:00', 'Ida', '10:00:00', 3101, 42001, 1);
INSERT IGNORE INTO VRK.HorarioFrequencia (Id, Horario_Id, Frequencia_Id) VALUES (42001, 42001, 4001);
INSERT IGNORE INTO VRK.HorarioItem (Id, Horario_Id, ComplementoRota_Id) VALUES
  (42001, 42001, 4001), (42002, 42001, 4002), (42003, 42001, 4003), (42004, 42001, 4004);
INSERT IGNORE INTO VRK.HorarioItemDetalhe (Id, HorarioItem_Id, Vigencia_Id) VALUES
  (42001, 42001, 4001), (42002, 42002, 4001), (42003, 42003, 4001), (42004, 42004, 4001);
INSERT IGNORE INTO VRK.Viagem (Id, MapaViagem, Horario_Id, DataSaida, HoraSaida, TipoVeiculo_Id, MapaPoltrona_Id) VALUES
  (42001, 9201, 42001, '2027-06-15', '10:00:00', 3101, 42001);
INSERT IGNORE INTO VRK.ViagemItem (Id, Viagem_Id, ComplementoRota_Id, TempoTotal) VALUES
  (42001, 42001, 4001, 0), (42002, 42001, 4002, 95), (42003, 42001, 4003, 210), (42004, 42001, 4004, 330);

INSERT IGNORE INTO VRK.FormaPagamentoDesconto (Id, Forma, Valor, Seccionamento_Id, DataInicial) VALUES
  (42001, 'PIX', 1.00, NULL, '2020-01-01');
INSERT IGNORE INTO VRK.Fidelidade (Id, Descricao, Tipo, Valor, VendaEmAberto, VendaAntecipada, Seccionamento_Id, Ativo)
  VALUES (42001, 'Cliente fiel 10%', 'P', 10.00, 0, 1, 1, 1);
INSERT IGNORE INTO VRK.DescontoRegra (Id, Tipo, Descricao, Percentagem, TipoTarifa, Linha_Codigo, ExclusivoConexao)
  VALUES (42001, 'Efetivo', 'Desconto de conexão', 10, 'Cheia', '4000', 1);

INSERT INTO VRK.Permissoes (IdUser, Modulo, ObjName, Bloqueio)
  SELECT 3001, 'ZUVIVO', 'actConsultarTarifaHorarioRestrito', 0 FROM DUAL
   WHERE NOT EXISTS (SELECT 1 FROM VRK.Permissoes p
                      WHERE p.IdUser = 3001 AND p.Modulo = 'ZUVIVO' AND p.ObjName = 'actConsultarTarifaHorarioRestrito');

INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('HabilitaCashback', 'S'),
  ('HabilitarProgramaFidelidade', 'S'),
  ('HabilitaPrecificacaoConexao', 'N'),
  ('AutorizarRecursoDesembarqueAposDestino', 'N');
