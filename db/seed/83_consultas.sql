-- Demo data of the ticket queries and sale-side checks (ids 83000-83999). Idempotent.
--   sale 83001: one computerised pre-printed form ticket and two BP-e tickets;
--   voucher 83010 issued as BP-e 83011, substituted by 83012, with excess-baggage 83013;
--   83020 refunded, 83021 and 83022 below it by substitution links;
--   BP-e 83030 issued in contingency from voucher 83031;
--   tourism agency 0830 with only an inactive contract; line 8300 blocked for sales here.

INSERT IGNORE INTO VRK.TipoBilhete (Codigo, Descricao) VALUES
  ('02', 'Requisitada'), ('05', 'Passe livre'), ('08', 'Criança'), ('13', 'Excesso de bagagem'),
  ('14', 'Cliente com desconto'), ('25', 'Taxa de remarcação'), ('27', 'Seguro viagem'),
  ('28', 'Multa de devolução');

INSERT IGNORE INTO VRK.ModeloImpresso (Id, Codigo) VALUES (83001, 'BPC');
INSERT IGNORE INTO VRK.SerieImpresso (Id, Codigo) VALUES (83001, '3');
INSERT IGNORE INTO VRK.Produto (Id, Codigo, Descricao, Pessoa_Id_Empresa, Tipo)
  VALUES (83001, 'BPC3', 'Passagem informatizada BPC 3', 2201, 'Impresso');
INSERT IGNORE INTO VRK.ProdutoImpresso (Id, Produto_Id, Tipo, ModeloImpresso_id, SerieImpresso_id, SubTipo,
    Informatizado, NumeroInicial, NumeroFinal)
  VALUES (83001, 83001, 'Passagem', 83001, 83001, 'Normal', 1, 5001, 5010);
INSERT IGNORE INTO VRK.ProdutoIndividual (Id, Produto_Id, Numero, Seccionamento_Id, Utilizado)
  VALUES (83001, 83001, 5001, 1, 1);

INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, Sistema)
  VALUES (83001, 0, 'Venda', 1, '2026-01-10', '10:00:00', 'VRK'),
         (83002, 1, 'Venda', 1, '2026-01-10', '11:00:00', 'VRK');

INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Sentido, Saida, HorInic,
    Categ, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa,
    TipoBilh, SitBilh, NomePass, Venda)
  VALUES
  (83001, '00001', '00001', '       BPC', '    3', '0000005001', '1000', '1', '2026-02-01', '08:00:00', '01', '10',
   '0001', '0120', '0001', '0120', '0001', 100.00, 2.00, 3.00, 0, 0, '01', 'N', 'ANA DEMO', '2026-01-10'),
  (83002, '00001', '00001', '       BPE', '    1', '0000083002', '1000', '1', '2026-02-01', '08:00:00', '01', '11',
   '0001', '0120', '0001', '0120', '0001', 100.00, 2.00, 3.00, 0, 0, '01', 'N', 'BRUNO DEMO', '2026-01-10'),
  (83003, '00001', '00001', '       BPE', '    1', '0000083003', '1000', '1', '2026-02-01', '08:00:00', '01', '12',
   '0001', '0120', '0001', '0120', '0001', 100.00, 2.00, 3.00, 0, 0, '01', 'N', 'CARLA DEMO', '2026-01-10'),
  (83010, '00001', '00001', '   VOUCHER', '    1', '0000083010', '1000', '1', '2026-02-01', '08:00:00', '01', NULL,
   '0001', '0120', '0001', '0120', '0001', 100.00, 0, 0, 0, 0, '01', 'E', 'DANI DEMO', '2026-01-10'),
  (83011, '00001', '00001', '       BPE', '    1', '0000083011', '1000', '1', '2026-02-01', '08:00:00', '01', '13',
   '0001', '0120', '0001', '0120', '0001', 100.00, 0, 0, 0, 0, '01', 'C', 'DANI DEMO', '2026-01-10'),
  (83012, '00001', '00001', '       BPE', '    1', '0000083012', '1000', '1', '2026-02-02', '08:00:00', '01', '14',
   '0001', '0120', '0001', '0120', '0001', 100.00, 0, 0, 0, 0, '01', 'N', 'DANI DEMO', '2026-01-11'),
  (83013, '00001', '00001', '       BPE', '    1', '0000083013', '1000', '1', '2026-02-02', '08:00:00', '01', NULL,
   '0001', '0120', '0001', '0120', '0001', 20.00, 0, 0, 0, 0, '13', 'N', 'DANI DEMO', '2026-01-11'),
  (83020, '00001', '00001', '       BPE', '    1', '0000083020', '1000', '1', '2026-02-03', '08:00:00', '01', '15',
   '0001', '0120', '0001', '0120', '0001', 100.00, 0, 0, 0, 0, '01', 'D', 'EVA DEMO', '2026-01-12'),
  (83021, '00001', '00001', '       BPE', '    1', '0000083021', '1000', '1', '2026-02-04', '08:00:00', '01', '16',
   '0001', '0120', '0001', '0120', '0001', 100.00, 0, 0, 0, 0, '01', 'C', 'EVA DEMO', '2026-01-12'),
  (83022, '00001', '00001', '       BPE', '    1', '0000083022', '1000', '1', '2026-02-05', '08:00:00', '01', '17',
   '0001', '0120', '0001', '0120', '0001', 100.00, 0, 0, 0, 0, '01', 'N', 'EVA DEMO', '2026-01-12'),
  (83030, '00001', '00001', '       BPE', '    1', '0000083030', '1000', '1', '2026-02-06', '08:00:00', '01', '18',
   '0001', '0120', '0001', '0120', '0001', 100.00, 0, 0, 0, 0, '01', 'N', 'FABIO DEMO', '2026-01-13'),
  (83031, '00001', '00001', '   VOUCHER', '    1', '0000083031', '1000', '1', '2026-02-06', '08:00:00', '01', NULL,
   '0001', '0120', '0001', '0120', '0001', 100.00, 0, 0, 0, 0, '01', 'E', 'FABIO DEMO', '2026-01-13');

INSERT IGNORE INTO VRK.VendaItem (Id, Venda_Id, ProdutoIndividual_Id, MSGPA50_Id) VALUES (83001, 83001, 83001, 83001);
INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id, ChaveAcesso, Protocolo, DataHoraContingencia) VALUES
  (83002, 83001, 83002, NULL, NULL, NULL),
  (83003, 83001, 83003, NULL, NULL, NULL),
  (83011, 83002, 83011, '35260100000000000100630010000830111000830110', '135260000083011', NULL),
  (83030, 83002, 83030, '35260100000000000100630010000830301000830300', NULL, '2026-01-13 09:00:00');

INSERT IGNORE INTO VRK.PassagemVinculo (Id, Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo, TipoSubstituicao) VALUES
  (83010, 83010, 83011, 10, NULL),
  (83011, 83011, 83012, 3, 1),
  (83020, 83020, 83021, 3, 1),
  (83021, 83021, 83022, 3, 2),
  (83030, 83031, 83030, 10, NULL);
INSERT IGNORE INTO VRK.ExcessoBagagem (Id, Passagem_Id_Bilhete, Passagem_Id_Excesso) VALUES (83013, 83012, 83013);

INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, Localidade_Id, Tipo)
  VALUES (83001, '0830', 'Agência Turismo Demo', 2201, 'Agência de Turismo');
INSERT IGNORE INTO VRK.SeccionamentoContrato (Id, Seccionamento_Id, Situacao, DataInicial, DataFinal)
  VALUES (83001, 83001, 'Inativo', '2020-01-01', '2099-12-31');

INSERT IGNORE INTO VRK.LinhaBloqueadaVRK (Id, Codigo) VALUES (83001, '8300');

-- BP-e issue is configured for every agency and trip.
INSERT IGNORE INTO VRK.ConfigEmitirBPe (Id, EmitirBPe) VALUES (83001, 1);

INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('TempoCancelarPassagem', '180'),
  ('ModeloPassagemCortesia', 'CORTESIA, CORT');
