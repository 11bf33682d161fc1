-- Demo data of the fare module: sales by travel date in June 2027; Minas Gerais, whose
-- ICMS base is insurance and toll only (São Paulo keeps the fare alone); the toll of line
-- 1000 (0001 to 0120, category 01) each way and the insurance price of that stretch;
-- company 00001's insurance certificates, one tied to a ticket and one free; two fare
-- classes on the demo ticket; the 07:30 outbound of line 1000 running on 2027-06-15; the
-- other-taxes rate (comma decimal) and the integrated-toll switch. Ids from 5300 keep
-- clear of other seed files. Idempotent.

INSERT IGNORE INTO VRK.Vigencia (Id, DataInicial, DataFinal) VALUES (5301, '2027-06-01', '2027-06-30');
INSERT IGNORE INTO VRK.RegrasPorData (Id, Descricao, Tipo, TipoBloqueio) VALUES (5301, 'Venda por data da viagem', 2, 3);
INSERT IGNORE INTO VRK.RegrasPorDataVigencia (Id, RegrasPorData_Id, Vigencia_Id) VALUES (5301, 5301, 5301);

INSERT IGNORE INTO VRK.UFBaseICMS (Id, UF_Id, eTarifa, eTaxaEmbarque, eSeguro, ePedagio, eBalsa) VALUES
  (5301, 2202, 0, 0, 1, 1, 0);

INSERT IGNORE INTO VRK.PedagioTrecho (Id, Linha_Id, TipoVeiculo_Id, Embarque_Id, Desembarque_Id, Sentido, DataInicial,
  Valor) VALUES
  (5301, 2201, 3101, 1, 2203, 'Ida', '2020-01-01', 6.40),
  (5302, 2201, 3101, 2203, 1, 'Volta', '2020-01-01', 6.90);
INSERT IGNORE INTO VRK.SeguroViagemPreco (Id, Seccionamento_Id_Emitente, Origem_Id, Destino_Id, Preco) VALUES
  (5301, NULL, 1, 2203, 3.90);

INSERT IGNORE INTO VRK.SeguroViagemCertificado (Id, EmpresaCodigo, Numero) VALUES
  (5301, '00001', 'SV-000001'), (5302, '00001', 'SV-000002');
INSERT IGNORE INTO VRK.SeguroViagemPassagem (Id, SeguroViagemCertificado_Id, Passagem_Id) VALUES (5301, 5301, 5001);

INSERT IGNORE INTO VRK.ClasseTarifaria (Id, Descricao) VALUES (5301, 'Promocional'), (5302, 'Flexível');
INSERT IGNORE INTO VRK.ClasseTarifariaPassagem (Id, Passagem_Id, ClasseTarifaria_Id, Tipo, Percentual) VALUES
  (5301, 5001, 5301, 'Desconto', 10), (5302, 5001, 5302, 'Acréscimo', 5);

INSERT IGNORE INTO VRK.Viagem (Id, Horario_Id, DataSaida, HoraSaida, TipoVeiculo_Id, MapaPoltrona_Id) VALUES
  (5301, 5001, '2027-06-15', '07:30:00', 3101, 5001);

INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('OutrosTributos', '1,5'), ('PedagioAdicionalIntegrado', 'N');
