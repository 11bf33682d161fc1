-- Demo data of shipments between agents, receipts, write-offs and second copies: forms
-- 1-100 of ticket product 62501 "EST62" (model EST62, series 62, packages of 10) at agency
-- 0001; an agent shipment of forms 1-10 from the agency's stock to the demo agent, saved
-- and ready to confirm; a confirmed conductor shipment of forms 21-40 (in transit with
-- conductor 61501) to agency 0120 whose form 25 was lost, ready to receive; a saved
-- write-off of each kind (cancellation 41-50 with form 41 never sold and form 42 sold,
-- consumption 51-60 of consumable product 62502, loss 61-70, destruction 71-80); a ticket
-- that replaced another; and a sale with two card settlements. Idempotent.

INSERT IGNORE INTO VRK.Embalagem (Id, Descricao, Quantidade, Divisivel) VALUES
  (62501, 'Pacote de 10 passagens', 10, 0),
  (62502, 'Bloco de consumo', 10, 1);
INSERT IGNORE INTO VRK.ModeloImpresso (Id, Codigo) VALUES (62501, 'EST62'), (62502, 'CON62');
INSERT IGNORE INTO VRK.SerieImpresso (Id, Codigo) VALUES (62501, '62');
INSERT IGNORE INTO VRK.Produto (Id, Codigo, Descricao, Embalagem_Id, Pessoa_Id_Empresa, Tipo, ControlaEstoque,
                                Numerado, Consumivel) VALUES
  (62501, 'EST62', 'Passagem de remessa', 62501, 2201, 'Impresso', 1, 1, 0),
  (62502, 'CON62', 'Formulário de consumo', 62502, 2201, 'Impresso', 1, 1, 1);
INSERT IGNORE INTO VRK.ProdutoImpresso (Id, Produto_Id, Tipo, SubTipo, Informatizado, NumeroInicial, NumeroFinal,
                                        ModeloImpresso_Id, SerieImpresso_Id) VALUES
  (62501, 62501, 'Passagem', 'Normal', 0, 1, 100, 62501, 62501),
  (62502, 62502, 'Outros', 'Normal', 0, 1, 100, 62502, 62501);
INSERT IGNORE INTO VRK.ProdutoIndividual (Id, Produto_Id, Numero, Seccionamento_Id)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)
  SELECT 62500 + i, 62501, i, 1 FROM n;
INSERT IGNORE INTO VRK.ProdutoIndividual (Id, Produto_Id, Numero, Seccionamento_Id)
  WITH RECURSIVE n(i) AS (SELECT 51 UNION ALL SELECT i + 1 FROM n WHERE i < 60)
  SELECT 62700 + i, 62502, i, 1 FROM n;

-- Agent shipment to confirm: forms 1-10 from the agency's stock to the demo agent 3001.
INSERT IGNORE INTO VRK.RemessaEstoqueAgente (Id, Tipo, Seccionamento_Id, Pessoa_Id_AgenteOrigem,
                                             Pessoa_Id_AgenteDestino, DataRemessa, HoraRemessa, Confirmada) VALUES
  (62501, 'Remessa', 1, NULL, 3001, '2026-02-01', '09:00:00', 0);
INSERT IGNORE INTO VRK.RemessaEstoqueAgenteItem (Id, RemessaEstoqueAgente_Id, Produto_Id, NumeroInicial, NumeroFinal)
  VALUES (62501, 62501, 62501, 1, 10);

-- Conductor shipment to receive at 0120: forms 21-40 in transit with the conductor, 25 lost.
INSERT IGNORE INTO VRK.RemessaEstoqueCob (Id, Seccionamento_Id_Origem, Seccionamento_Id_Destino, Pessoa_Id_Cobrador,
                                          DataRemessa, HoraRemessa, Confirmada) VALUES
  (62501, 1, 2203, 61501, '2026-02-01', '10:00:00', 1);
INSERT IGNORE INTO VRK.RemessaEstoqueCobItem (Id, RemessaEstoqueCob_Id, Produto_Id, NumeroInicial, NumeroFinal)
  VALUES (62501, 62501, 62501, 21, 40);
UPDATE VRK.ProdutoIndividual SET EmTransito = 1, Pessoa_Id_Funcionario = 61501
 WHERE Produto_Id = 62501 AND Numero BETWEEN 21 AND 40 AND Seccionamento_Id = 1
   AND NOT EXISTS (SELECT 1 FROM VRK.RemessaEstoqueCobItemRec WHERE RemessaEstoqueCobItem_Id = 62501);
UPDATE VRK.ProdutoIndividual SET Extraviado = 1 WHERE Id = 62525;

-- A saved write-off of each kind at agency 0001.
INSERT IGNORE INTO VRK.BaixaEstoque (Id, Seccionamento_Id, DataBaixa, HoraBaixa, Confirmada, Obs) VALUES
  (62501, 1, '2026-02-02', '08:00:00', 0, 'Cancelamento de demonstração'),
  (62502, 1, '2026-02-02', '08:10:00', 0, 'Consumo de demonstração'),
  (62503, 1, '2026-02-02', '08:20:00', 0, 'Extravio de demonstração'),
  (62504, 1, '2026-02-02', '08:30:00', 0, 'Destruição de demonstração');
INSERT IGNORE INTO VRK.BaixaEstoqueItem (Id, BaixaEstoque_Id, Produto_Id, NumeroInicial, NumeroFinal) VALUES
  (62501, 62501, 62501, 41, 50),
  (62502, 62502, 62502, 51, 60),
  (62503, 62503, 62501, 61, 70),
  (62504, 62504, 62501, 71, 80);
-- Form 42 was sold; form 41 never carried a ticket.
UPDATE VRK.ProdutoIndividual SET Utilizado = 1 WHERE Id = 62542;
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, TipoBilh, SitBilh, Tarifa, Venda, Hora,
                                  CodAgExt, Categ) VALUES
  (62542, '00001', '     EST62', '   62', '0000000042', '01', 'N', 100.00, '2026-02-01', '12:00:00', '0001', NULL);

-- A ticket that replaced another (the old one is the principal of the link).
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, TipoBilh, SitBilh, Tarifa, TaxaEmb, Seguro,
                                  Balsa, Venda, Hora, CodAgExt) VALUES
  (62543, '00001', '     EST62', '   62', '0000000043', '01', 'S', 80.00, 5.00, 1.00, 0.00, '2026-02-01',
   '12:10:00', '0001'),
  (62544, '00001', '     EST62', '   62', '0000000044', '01', 'N', 90.00, 5.00, 1.00, 0.00, '2026-02-01',
   '12:20:00', '0001');
UPDATE VRK.ProdutoIndividual SET Utilizado = 1 WHERE Id IN (62543, 62544);
INSERT IGNORE INTO VRK.PassagemVinculo (Id, Passagem_Id, Passagem_Id_Vinculada, Passagem_Id_Principal, Tipo)
  VALUES (62501, 62544, 62544, 62543, 1);

-- A sale (62501) paid by two card settlements.
INSERT IGNORE INTO VRK.RedeTEF (Id, Descricao) VALUES (62501, 'Rede Demo');
INSERT IGNORE INTO VRK.BandeiraTEF (Id, Descricao) VALUES (62501, 'Bandeira Demo');
INSERT IGNORE INTO VRK.PlanoPagto (Id, Descricao) VALUES (62501, 'Cartão demo');
INSERT IGNORE INTO VRK.PlanoAcerto (Id, PlanoPagto_Id, Valor) VALUES (62501, 62501, 60.00), (62502, 62501, 40.00);
INSERT IGNORE INTO VRK.AcertoTEF (Id, RedeTEF_Id, BandeiraTEF_Id, DataRegistro, HoraRegistro, NSU, CodigoAutorizacao,
                                  QtdParcela, Venda_Id, Valor) VALUES
  (62501, 62501, 62501, '2026-02-01', '12:30:00', '000111', 'AUT111', 1, 62501, 60.00),
  (62502, 62501, 62501, '2026-02-01', '12:31:00', '000222', 'AUT222', 2, 62501, 40.00);
INSERT IGNORE INTO VRK.PlanoAcertoTEF (Id, PlanoAcerto_Id, AcertoTEF_Id) VALUES (62501, 62501, 62501),
  (62502, 62502, 62502);
