-- Demo data of the vacancy look-ups, on line 4000 (stops 0001, 0045, 0120, 0200, all bus
-- stations): trip 4001 of 2027-06-15 gains a disabled passengers' quota and a women's
-- seat beside its elderly and young quotas, driver's bed and tickets on several
-- segments; schedule 4001 runs again on 2027-06-16 (its elderly quota of 2 used up by
-- two free tickets) and 2027-06-17 (free). The schedule's special seats carry a sale
-- rule with an age band, running days and a vehicle category. Ids from 41100 keep clear
-- of other seed files. Idempotent.

UPDATE VRK.Seccionamento SET eRodoviaria = 1 WHERE Id IN (1, 2202, 2203, 4001, 4002) AND eRodoviaria = 0;
UPDATE VRK.Horario SET Seccionamento_Id_Referencia = 1 WHERE Id = 4001 AND Seccionamento_Id_Referencia IS NULL;
UPDATE VRK.ViagemItem SET TempoParada = IF(Id IN (4002, 4003), 5, 0) WHERE Id IN (4001, 4002, 4003, 4004) AND TempoParada IS NULL;

INSERT IGNORE INTO VRK.ItinerarioLinha (Id, Linha_Id, SeccionamentoInicial_Id, SeccionamentoFinal_Id) VALUES
  (41101, 4001, 1, 4001), (41102, 4002, 2203, 4002);

INSERT IGNORE INTO VRK.ViagemPoltronaEspecial (Id, Viagem_Id, Tipo, Quantidade) VALUES
  (41101, 4001, 'Deficiente', 1), (41102, 4001, 'Espaço mulher', 1);
INSERT IGNORE INTO VRK.ViagemPoltronaEspecialNumero (Id, ViagemPoltronaEspecial_Id, Poltrona, Plataforma) VALUES
  (41101, 41102, '8', 'Ambos');

-- The following days of the 08:00.
INSERT IGNORE INTO VRK.Viagem (Id, MapaViagem, Horario_Id, DataSaida, HoraSaida, TipoVeiculo_Id, MapaPoltrona_Id) VALUES
  (41101, 9416, 4001, '2027-06-16', '08:00:00', 3101, 4001),
  (41102, 9417, 4001, '2027-06-17', '08:00:00', 3101, 4001);
INSERT IGNORE INTO VRK.ViagemItem (Id, Viagem_Id, ComplementoRota_Id, TempoTotal, TempoParada) VALUES
  (41101, 41101, 4001, 0, 0), (41102, 41101, 4002, 95, 5), (41103, 41101, 4003, 210, 5), (41104, 41101, 4004, 330, 0),
  (41105, 41102, 4001, 0, 0), (41106, 41102, 4002, 95, 5), (41107, 41102, 4003, 210, 5), (41108, 41102, 4004, 330, 0);
INSERT IGNORE INTO VRK.ViagemPoltronaEspecial (Id, Viagem_Id, Tipo, Quantidade) VALUES
  (41103, 41101, 'Idoso', 2), (41104, 41102, 'Idoso', 2);
INSERT IGNORE INTO DaROD.MSGPA50
  (Id, Codigo, Modelo, Serie, Bilhete, Empresa, CodLin, Sentido, Saida, HorInic, Viagem, HorPart, TipoBilh, Tipo,
   Tarifa, Poltrona, CodAgExt, CodEmb, Desemb, NomePass, NumDoc, OrgExp, SitBilh) VALUES
  (41101, '00001', 'BPE', '001', '0000041101', '00001', '4000', '1', '2027-06-16', '08:00:00', '2027-06-16', '08:00:00',
   '11', '00', 0.00, '03', '0001', '0001', '0200', 'Mário Demonstração', '3141592', 'SSP', 'N'),
  (41102, '00001', 'BPE', '001', '0000041102', '00001', '4000', '1', '2027-06-16', '08:00:00', '2027-06-16', '09:35:00',
   '11', '00', 0.00, '04', '0045', '0045', '0120', 'Nair Demonstração', '2718281', 'SSP', 'N');

-- The elderly seats of the 08:00 and their sale rule.
INSERT IGNORE INTO VRK.TipoBilhete (Codigo, Descricao, Id) VALUES ('V1', 'Idoso gratuito de demonstração', 41101);
INSERT IGNORE INTO VRK.VendaBilhete (Id, TipoBilhete_Codigo, TipoBilhete_Id, Confirmado, DescontoTipo, DescontoValor,
  ValidarIdadeMinima, ValidarIdadeMaxima, PermitirAplicarDesconto, PermitirDescontoFaixaEtaria, TipoTrecho) VALUES
  (41101, 'V1', 41101, 1, 1, 100.0000, 60, 0, 0, 1, 'Ambos');
INSERT IGNORE INTO VRK.VendaBilheteDescontoFaixaEtaria (Id, VendaBilhete_Id, IdadeInicial, IdadeFinal, Percentagem) VALUES
  (41101, 41101, 60, 64, 50.0000), (41102, 41101, 65, 120, 100.0000);
INSERT IGNORE INTO VRK.VendaBilheteFrequencia (Id, VendaBilhete_Id, Frequencia_Id) VALUES (41101, 41101, 4001);
INSERT IGNORE INTO VRK.VendaBilheteCategoria (Id, VendaBilhete_Id, TipoVeiculo_Id) VALUES (41101, 41101, 3101);
INSERT IGNORE INTO VRK.HorarioPoltronaEspecial (Id, Horario_Id, Tipo, Quantidade, VendaBilhete_Id) VALUES
  (41101, 4001, 'Idoso', 2, 41101);
INSERT IGNORE INTO VRK.HorarioPoltronaEspecialNumero (Id, HorarioPoltronaEspecial_Id, Poltrona, Plataforma) VALUES
  (41101, 41101, '3', 'Ambos'), (41102, 41101, '4', 'Internet');

-- The demo tickets of line 4000 carry their journey's ends, as the sale records them.
UPDATE DaROD.MSGPA50 SET CodOrig = CodEmb, CodDes = Desemb
 WHERE CodLin = '4000' AND Saida BETWEEN '2027-06-15' AND '2027-06-17' AND CodOrig IS NULL AND CodDes IS NULL;
