-- Demo data of seat holds, seat maps, fare classes and the trip look-ups, on the demo day
-- 2027-06-15 of line 4000: more tickets on trip 4001 (a disabled passenger's free
-- ticket, young passengers' free and paid, an elderly passenger's paid ticket, a
-- military and a student ticket, and a reservation of series 99999 that never expires),
-- their revenue amounts and one discount, a bus-in-transit record at Campinas, an
-- intermediate trip at 10:00 and three fare classes. Ids from 41000 keep clear of other
-- seed files. Idempotent.

INSERT IGNORE INTO VRK.TipoBilhete (Codigo, Descricao) VALUES
  ('01', 'Normal'), ('16', 'Militar'), ('18', 'Estudante');

INSERT IGNORE INTO DaROD.MSGPA50
  (Id, Codigo, Modelo, Serie, Bilhete, Empresa, CodLin, Sentido, Saida, HorInic, Viagem, HorPart, TipoBilh, Tipo,
   Tarifa, Poltrona, CodAgExt, CodEmb, Desemb, NomePass, NumDoc, OrgExp, SitBilh) VALUES
  (41001, '00001', 'BPE', '001', '0000041001', '00001', '4000', '1', '2027-06-15', '08:00:00', '2027-06-15', '08:00:00',
   '06', '00', 0.00, '09', '0001', '0001', '0120', 'Fábio Demonstração', '6789012', 'SSP', 'N'),
  (41002, '00001', 'BPE', '001', '0000041002', '00001', '4000', '1', '2027-06-15', '08:00:00', '2027-06-15', '08:00:00',
   '10', '00', 0.00, '11', '0001', '0001', '0045', 'Gabi Demonstração', '7890123', 'SSP', 'N'),
  (41003, '00001', 'BPE', '001', '0000041003', '00001', '4000', '1', '2027-06-15', '08:00:00', '2027-06-15', '09:35:00',
   '10', '00', 45.00, '11', '0045', '0045', '0200', 'Heitor Demonstração', '8901234', 'SSP', 'N'),
  (41004, '00001', 'BPE', '001', '0000041004', '00001', '4000', '1', '2027-06-15', '08:00:00', '2027-06-15', '11:30:00',
   '11', '00', 30.00, '01', '0120', '0120', '0200', 'Iara Demonstração', '9012345', 'SSP', 'N'),
  (41005, '00001', 'BPE', '001', '0000041005', '00001', '4000', '1', '2027-06-15', '08:00:00', '2027-06-15', '08:00:00',
   '16', '00', 0.00, '02', '0001', '0001', '0045', 'João Demonstração', '0123456', 'EB', 'N'),
  (41006, '00001', 'BPE', '001', '0000041006', '00001', '4000', '1', '2027-06-15', '08:00:00', '2027-06-15', '11:30:00',
   '18', '00', 40.00, '09', '0120', '0120', '0200', 'Karina Demonstração', '1357913', 'SSP', 'N'),
  (41007, '00001', 'RESERVA', '99999', '0000041007', '00001', '4000', '1', '2027-06-15', '08:00:00', '2027-06-15',
   '08:00:00', '01', '00', 0.00, '10', '0001', '0001', '0045', 'Lia Demonstração', '2468024', 'SSP', 'N');

-- Revenue amounts of the first tickets, and a discount recorded on one of them.
UPDATE DaROD.MSGPA50 SET Seguro = 2.50, Pedagio = 3.00, Balsa = 0.00, TaxaEmb = 4.50
 WHERE Id IN (4001, 4002) AND Seguro IS NULL;
INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, IntermediacaoValor, TaxaServicoValor) VALUES
  (41001, 4001, 1.00, 2.00);
INSERT IGNORE INTO DaROD.DescontoItem (Id, Desconto_Id, Empresa, Modelo, Serie, Bilhete, Tipo, ValorDesconto) VALUES
  (41001, 41001, '00001', 'BPE', '001', '0000004002', 'Promocional', 10.00);

-- The bus of trip 4001 left Campinas 12 minutes late, as its telemetry reported.
INSERT IGNORE INTO VRK.CarroTransito (Id, ViagemItem_Id, DataSaida, HoraSaida, Importado) VALUES
  (41001, 4002, '2027-06-15', '09:47:00', 1);

-- An intermediate trip of line 4000 at 10:00 on the demo day.
INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, Descricao, Sentido, HoraSaida, TipoVeiculo_Id, MapaPoltrona_Id) VALUES
  (41001, 4001, '4000 ida 10:00 intermediário', 'Ida', '10:00:00', 3101, 4002);
INSERT IGNORE INTO VRK.Viagem (Id, MapaViagem, Horario_Id, DataSaida, HoraSaida, TipoVeiculo_Id, Intermediaria) VALUES
  (41001, 9411, 41001, '2027-06-15', '10:00:00', 3101, 1);

-- Fare classes of 2027: one for the Central-Pouso Alegre pair on line 4000, one for trips
-- within a state, one for any stretch (the last one found only when no other serves).
INSERT IGNORE INTO VRK.ClasseTarifaria
  (Id, Descricao, TipoTrecho, PercentualLight, PercentualStandard, PercentualPremium, Confirmado,
   DataVigenciaInicial, DataVigenciaFinal) VALUES
  (41001, 'Classe Central-Pouso Alegre', 'Ambos', 5.0000, 10.0000, 20.0000, 1, '2027-01-01', '2027-12-31'),
  (41002, 'Classe estadual', 'Estadual', 0.0000, 7.5000, 15.0000, 1, '2027-01-01', '2027-12-31'),
  (41003, 'Classe geral', 'Ambos', 0.0000, 5.0000, 10.0000, 1, '2027-01-01', '2027-12-31');
INSERT IGNORE INTO VRK.ClasseTarifariaLinha (Id, ClasseTarifaria_Id, Linha_Id) VALUES (41001, 41001, 4001);
INSERT IGNORE INTO VRK.ClasseTarifariaItinerario (Id, ClasseTarifaria_Id, Seccionamento_Id_Inicial, Seccionamento_Id_Final) VALUES
  (41001, 41001, 1, 2203);
