-- Demo data of the print data of a sale (ids 90000-90999). Idempotent.
--   sale 90001, confirmed, of the demo agency: a system-printed form (IMP/9 no. 90001),
--     two BP-e tickets (fares 30.00 and 70.00, the first with DAV 90001), a fiscal-printer
--     ticket, a ticket of company 00002 sold for it (departure 14:30), paid 50.00 in cash
--     and 50.00 by credit card;
--   sale 90002, confirmed, one BP-e ticket paid by a two-instalment credit settlement plan;
--   sale 90003, not confirmed, one BP-e ticket;
--   ALP 90001 paid by settlement plans (cash 50.00, card 30.00), ALP 90002 paid on the web
--     by debit card;
--   agency 0209 with three stock boarding tickets, numbers 501 to 503;
--   the demo terminal prints form IMP/9 on "Impressora Balcão".

INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('HabilitarCodigoBarraCatracaCuritiba', 'S'), ('EmiteEmbarqueEletronicoGratuidades', 'N'),
  ('HabilitarCatracaEletronicaEmitente', 'N');

INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, Localidade_Id) VALUES (90209, '0209', 'Agência Catraca', 2201);
INSERT IGNORE INTO VRK.TicketEmbarque (Id, Seccionamento_Id_Embarque, Confirmado, TipoImpressao)
  VALUES (90001, 90209, 1, 0);
INSERT IGNORE INTO VRK.TicketEmbarqueEstoque (Id, TicketEmbarque_Id, Numero, Ticket) VALUES
  (90001, 90001, 501, '000501'), (90002, 90001, 502, '000502'), (90003, 90001, 503, '000503');

-- The printed form and its product.
INSERT IGNORE INTO VRK.ModeloImpresso (Id, Codigo) VALUES (90001, 'IMP');
INSERT IGNORE INTO VRK.SerieImpresso (Id, Codigo) VALUES (90001, '9');
INSERT IGNORE INTO VRK.Produto (Id, Codigo, Descricao, Pessoa_Id_Empresa, Tipo)
  VALUES (90001, 'IMP9', 'Bilhete impresso IMP série 9', 2201, 'Impresso');
INSERT IGNORE INTO VRK.ProdutoImpresso (Id, Produto_Id, Tipo, ModeloImpresso_id, SerieImpresso_id, Informatizado)
  VALUES (90001, 90001, 'Bilhete', 90001, 90001, 1);
INSERT IGNORE INTO VRK.ProdutoIndividual (Id, Produto_Id, Numero, Seccionamento_Id, Utilizado)
  VALUES (90001, 90001, 90001, 1, 1);
INSERT IGNORE INTO VRK.ProdutoImpressora (Id, Produto_Id, SeccionamentoPDV_Id, Impressora)
  VALUES (90001, 90001, 1, 'Impressora Balcão');

INSERT IGNORE INTO VRK.Venda (Id, Tipo, Confirmada, DataOperacao, DataRegistro, HoraRegistro, Seccionamento_Id,
                              Pessoa_Id_Vendedor, Usuarios_Id) VALUES
  (90001, 'Venda', 1, '2026-12-01', '2026-12-01', '10:00:00', 1, 3001, 3002),
  (90002, 'Venda', 1, '2026-12-01', '2026-12-01', '10:05:00', 1, 3001, 3002),
  (90003, 'Venda', 0, '2026-12-01', '2026-12-01', '10:10:00', 1, 3001, 3002);

INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, Linha, CodLin, Sentido, Saida, HorInic,
                                  Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Operador,
                                  TipoBilh, Tipo, SitBilh, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, NomePass, Venda,
                                  DataCaixa, Categ) VALUES
  (90001, '00001', '00001', '       IMP', '    9', '0000090001', '1000', '1000', '1', '2027-07-20', '20:00:00',
   '2027-07-20', '20:00:00', '11', '0001', '0120', '0001', '0120', '0001', '3001', '01', 'PA', 'N', 10.05, 0, 0, 0, 0,
   'Passageira do impresso', '2026-12-01', '2026-12-01', '01'),
  (90002, '00001', '00001', '       BPE', '    1', '0000090002', '1000', '1000', '1', '2027-07-20', '20:00:00',
   '2027-07-20', '20:00:00', '12', '0001', '0120', '0001', '0120', '0001', '3001', '01', 'PA', 'N', 30.00, 0, 0, 0, 0,
   'Passageiro BP-e um', '2026-12-01', '2026-12-01', '01'),
  (90003, '00001', '00001', '       BPE', '    1', '0000090003', '1000', '1000', '1', '2027-07-20', '20:00:00',
   '2027-07-20', '20:00:00', '13', '0001', '0120', '0001', '0120', '0001', '3001', '01', 'PA', 'N', 70.00, 0, 0, 0, 0,
   'Passageira BP-e dois', '2026-12-01', '2026-12-01', '01'),
  (90004, '00001', '00001', '       ECF', '    1', '0000090004', '1000', '1000', '1', '2027-07-20', '20:00:00',
   '2027-07-20', '20:00:00', '14', '0001', '0120', '0001', '0120', '0001', '3001', '01', 'PA', 'N', 10.05, 0, 0, 0, 0,
   'Passageiro do ECF', '2026-12-01', '2026-12-01', '01'),
  (90005, '00002', '00002', '   TURISMO', '    1', '0000090005', '1000', '1000', '1', '2027-07-20', '14:30:00',
   '2027-07-20', '14:30:00', '15', '0001', '0120', '0001', '0120', '0001', '3001', '01', 'PA', 'N', 25.00, 0, 0, 0, 0,
   'Passageira de turismo', '2026-12-01', '2026-12-01', '01'),
  (90006, '00001', '00001', '       BPE', '    1', '0000090006', '1000', '1000', '1', '2027-07-20', '20:00:00',
   '2027-07-20', '20:00:00', '16', '0001', '0120', '0001', '0120', '0001', '3001', '01', 'PA', 'N', 40.00, 0, 0, 0, 0,
   'Passageiro do plano', '2026-12-01', '2026-12-01', '01'),
  (90007, '00001', '00001', '       BPE', '    1', '0000090007', '1000', '1000', '1', '2027-07-20', '20:00:00',
   '2027-07-20', '20:00:00', '17', '0001', '0120', '0001', '0120', '0001', '3001', '01', 'PA', 'N', 40.00, 0, 0, 0, 0,
   'Passageiro sem confirmação', '2026-12-01', '2026-12-01', '01');

INSERT IGNORE INTO VRK.VendaItem (Id, Venda_Id, ProdutoIndividual_Id, MSGPA50_Id) VALUES (90001, 90001, 90001, 90001);
INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id, ChaveAcesso, Protocolo, Processado) VALUES
  (90001, 90001, 90002, '35261200000000000000630010000900021000900020', '135260000090002', 1),
  (90002, 90001, 90003, '35261200000000000000630010000900031000900030', '135260000090003', 1),
  (90003, 90002, 90006, NULL, NULL, NULL),
  (90004, 90003, 90007, NULL, NULL, NULL);
INSERT IGNORE INTO VRK.VendaItemECF (Id, Venda_Id, MSGPA50_Id) VALUES (90001, 90001, 90004);
INSERT IGNORE INTO VRK.VendaItemTerceiro (Id, Venda_Id, MSGPA50_Id) VALUES (90001, 90001, 90005);
INSERT IGNORE INTO VRK.DAVPassagem (Id, Passagem_Id, Numero) VALUES (90001, 90002, 90001);

INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor) VALUES
  (90001, 90001, 'Dinheiro', 50.00), (90002, 90001, 'Cartão de crédito', 50.00);
INSERT IGNORE INTO VRK.VendaPagamentoItem (Id, VendaPagamento_Id, Operacao, QtdParcela, Valor, ComprovanteNSU,
                                           Comprovante1Via, Comprovante2Via, AutorizacaoCodigo, CartaoBandeira)
  VALUES (90001, 90002, 'Crédito', 1, 50.00, '900001', 'Via do cliente', 'Via do estabelecimento', 'A90001', 'Visa');

-- Settlement plans: the sale's credit card plan, the ALP's cash and card plans.
INSERT IGNORE INTO VRK.BandeiraTEF (Id, Descricao) VALUES (90001, 'Bandeira Demonstração');
INSERT IGNORE INTO VRK.AcertoTEF (Id, Descricao, BandeiraTEF_Id, QtdParcela, Comprovante1Via, Comprovante2Via,
                                  NSUComprovante, NSU, CodigoAutorizacao, Valor) VALUES
  (90001, 'Crédito em duas vezes', 90001, 2, 'Via do cliente', 'Via do estabelecimento', '900011', '900011', 'A90011',
   40.00),
  (90002, 'Crédito da ALP', 90001, 1, 'Via ALP cliente', 'Via ALP estabelecimento', '900012', '900012', ' ', 30.00);
INSERT IGNORE INTO VRK.PlanoAcerto (Id, PlanoPagto_Id, Valor, ValorPago) VALUES
  (90001, 14, 40.00, 40.00), (90002, 10, 50.00, 50.00), (90003, 14, 30.00, 30.00);
INSERT IGNORE INTO VRK.PlanoAcertoTEF (Id, PlanoAcerto_Id, AcertoTEF_Id) VALUES (90001, 90001, 90001), (90002, 90003, 90002);
INSERT IGNORE INTO VRK.VendaPlanoAcerto (Id, Venda_Id, PlanoAcerto_Id) VALUES (90001, 90002, 90001);
INSERT IGNORE INTO VRK.ALP (Id, Tipo) VALUES (90001, 'Normal'), (90002, 'Web');
INSERT IGNORE INTO VRK.ALPPlanoAcerto (Id, ALP_Id, PlanoAcerto_Id) VALUES (90001, 90001, 90002), (90002, 90001, 90003);
INSERT IGNORE INTO VRK.AlpTransacaoWEB (Id, ALP_Id, Situacao, TipoPagamento) VALUES (90001, 90002, 'Aprovada', 'D');
