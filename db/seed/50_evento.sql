-- Demo data of the reference look-ups and the base fare: São Paulo with a reduced ICMS
-- base (41.67 %) and Minas Gerais without, both in the south-east region; the agencies
-- of line 1000 administered by the central agency; the outbound kilometres of line 1000
-- (0001 at 0, 0045 at 95, 0120 at 210); a fare of category 01 from 0001 to 0120 with a
-- toll and an additional fare; a confirmed schedule of line 1000 and its trip; an
-- elderly date rule in force everywhere; a parameter restricted to the central agency;
-- trip reasons; free passes (normal, disabled, disabled digital) of a beneficiary; a
-- rebooked ticket sold at the central agency. Ids from 5000 keep clear of other seed
-- files. Idempotent; columns another file may have set are only filled when empty.

-- ---- States, regions, agencies ----
UPDATE VRK.Uf SET AliquotaReducaoBaseCalculo = 41.67 WHERE Id = 2201 AND AliquotaReducaoBaseCalculo IS NULL;
UPDATE VRK.Uf SET Regiao_Id = 3101 WHERE Id IN (2201, 2202) AND Regiao_Id IS NULL;
UPDATE VRK.Uf SET TimeZone = -3 WHERE Id IN (2201, 2202) AND TimeZone IS NULL;
UPDATE VRK.Seccionamento SET Seccionamento_Id_Administracao = 1
  WHERE Id IN (1, 2202, 2203) AND Seccionamento_Id_Administracao IS NULL;
INSERT IGNORE INTO VRK.TaxaEmbarque (Id, Seccionamento_Id, Valor) VALUES (5001, 1, 4.50);

-- ---- Line 1000: outbound kilometres, fare, schedule, trip ----
INSERT IGNORE INTO VRK.LinhaKmTempo (Id, ItinerarioLinhaRota_Id, ComplementoRota_Id, Sentido, KmPercurso) VALUES
  (5001, 2201, 2201, 'Ida', 0), (5002, 2201, 2202, 'Ida', 95), (5003, 2201, 2203, 'Ida', 210);
INSERT IGNORE INTO VRK.TarifaTrecho (Id, Linha_Id, Embarque_Id, Desembarque_Id, TipoVeiculo_Id, DataInicial,
  Mensagem, TarifaCalc, Tarifa, TarifaReferencial, Seguro, TaxaEmbarque, Adicional, Pedagio, Balsa, DescontoRecurso,
  KmTotal, KmRecurso, TarifaAntesDoRecurso, TipoRecurso) VALUES
  (5001, 2201, 1, 2203, 3101, '2020-01-01', 'OK', 120.00, 120.00, 125.00, 1.50, 4.50, 0, 6.40, 0, 0, 210, 0, 120.00, ''),
  (5002, 2201, 1, 2202, 3101, '2020-01-01', 'OK', 45.00, 45.00, 45.00, 0.80, 4.50, 0, 2.10, 0, 0, 95, 0, 45.00, '');
INSERT IGNORE INTO VRK.TarifaAdicional (Id, Linha_Id, Embarque_Id, Desembarque_Id, TipoVeiculo_Id, DataInicial,
  Descricao, Valor) VALUES (5001, 2201, 1, 2203, 3101, '2020-01-01', 'Kit lanche', 8.00);
INSERT IGNORE INTO VRK.MapaPoltrona (Id, Descricao) VALUES (5001, 'Convencional 44 lugares');
INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, HoraSaida, Sentido, Confirmado, TipoVeiculo_Id, MapaPoltrona_Id,
  Seccionamento_Id_Referencia) VALUES (5001, 2201, '07:30:00', 'Ida', 1, 3101, 5001, 1);
INSERT IGNORE INTO VRK.Viagem (Id, Horario_Id, MapaPoltrona_Id) VALUES (5001, 5001, 5001);

-- ---- Date rule, parameter, trip reasons ----
INSERT IGNORE INTO VRK.Vigencia (Id, DataInicial, DataFinal) VALUES (5001, '2020-01-01', NULL);
INSERT IGNORE INTO VRK.RegrasPorData (Id, Descricao, Tipo, TipoBloqueio) VALUES (5001, 'Melhor idade', 6, 3);
INSERT IGNORE INTO VRK.RegrasPorDataVigencia (Id, RegrasPorData_Id, Vigencia_Id) VALUES (5001, 5001, 5001);
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('MensagemAgenciaCentral', 'Bem-vindo à Agência Central');
INSERT IGNORE INTO VRK.ParametroSeccionamento (Id, Parametro_Id, Seccionamento_Id)
  SELECT 5001, Id, 1 FROM VRK.Parametro WHERE Nome = 'MensagemAgenciaCentral';
INSERT IGNORE INTO VRK.ViagemMotivoTipo (Id, Codigo, Descricao) VALUES
  (5001, 'TUR', 'Turismo'), (5002, 'TRA', 'Trabalho'), (5003, 'ACO', 'Acompanhante');

-- ---- Free passes of a beneficiary ----
INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Tipo, Telefone1, Email) VALUES
  (5001, 'Beneficiário Demonstração', 'Beneficiário', 'Fisica', '1130000000', 'beneficiario@demo.test'),
  (5002, 'Secretaria de Transportes', 'Secretaria', 'Juridica', NULL, NULL);
INSERT IGNORE INTO VRK.PessoaFisica (Id, Pessoa_Id, CPF) VALUES (5001, 5001, '529.982.247-25');
INSERT IGNORE INTO VRK.Vigencia (Id, DataInicial, DataFinal) VALUES (5002, '2020-01-01', '2099-12-31');
INSERT IGNORE INTO VRK.PessoaPasse (Id, Numero, Tipo, Confirmado, Pessoa_Id_Beneficiario, Pessoa_Id_Instituicao,
  PasseLivreDigital) VALUES
  (5001, 'PL0001', 'Normal', 1, 5001, 5002, 0), (5002, 'PD0001', 'Deficiente', 1, 5001, 5002, 0),
  (5003, 'PD0002', 'Deficiente', 1, 5001, 5002, 1);
INSERT IGNORE INTO VRK.PessoaPasseVigencia (Id, PessoaPasse_Id, Vigencia_Id) VALUES (5001, 5001, 5002), (5002, 5002, 5002);
INSERT IGNORE INTO VRK.PessoaPasseSituacao (Id, PessoaPasse_Id, Situacao) VALUES
  (5001, 5001, 'Normal'), (5002, 5002, 'Normal'), (5003, 5003, 'Normal');
INSERT IGNORE INTO VRK.PessoaPasseCategoria (Id, PessoaPasse_Id, TipoVeiculo_Id) VALUES (5001, 5001, 3101);

-- ---- A rebooked ticket sold at the central agency ----
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete) VALUES
  (5001, '00001', '       BPE', '    1', '0000005001');
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id) VALUES (5001, 1, 'Venda', 1);
INSERT IGNORE INTO VRK.VendaRemarcacao (Id, Venda_Id, Msgpa50_Id, Valor, PassReimpressa) VALUES (5001, 5001, 5001, 25.00, 0);
