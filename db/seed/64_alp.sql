-- Demo ALP travel authorisations, issued at 0001 by the demo agent and served at 0200:
--   64001 "Agência", pending: one itinerary 0001 -> 0120 on trip 4001 held by the
--         "   RESERVA" ticket 64001 (of 2027-08-17, a day the saved trip lists do not show), with its stops, a "Limite" discount of 5.00 and a
--         customer credit given back on the web;
--   64002 "Agência", confirmed number 0, paid in cash at a card-programme agency, with a
--         card-terminal transaction and its receipts;
--   64003 "Televenda", elderly, pending, with a phone-sale receipt and anti-fraud rows;
--   64004 "Requisitada" under contract 64001 (requisition 64001) with two passengers;
--   64005 "Internet" of the company's own web sale ("Brevona"), paid on the web.
-- Expense bands, the fare-addition kinds and the parameters the ALP module reads (the
-- payment-link service on 127.0.0.1). Ids 64001-64999. Idempotent.

INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('PrazoValidadeALP', '30'),
  ('PagamentoPorLinkURL', 'http://127.0.0.1:9/pagamento'),
  ('TempoExpiracaoLinkPagamento', '30'),
  ('ValorParcelaMinimaTEF', '50'),
  ('QtdParcelaMaximaTEF', '6'),
  ('TokenLinkPagamentoVelumarPDV', 'X-Token-Link|demo-token-link'),
  ('ALP_EnviarEmail_Remetente', 'atendimento@velumar.example');

INSERT IGNORE INTO VRK.ALPDespesa (Id, ValorTeto, ValorTaxa) VALUES
  (64001, 0.00, 2.00), (64002, 100.00, 5.00), (64003, 500.00, 10.00);

INSERT IGNORE INTO VRK.TipoAdicionalTarifa (Id, Descricao) VALUES
  (3, 'Balsa'), (4, 'Pedagio'), (5, 'Pedagio'), (7, 'Pedagio');

INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Telefone1, Telefone3, EmailWeb, Tipo) VALUES
  (64001, 'Cliente ALP Demonstração', 'Cliente ALP', '3532120000', '35991230000', 'cliente.alp@exemplo.com.br',
   'Fisica');
INSERT IGNORE INTO VRK.PessoaFisica (Id, Pessoa_Id, CPF) VALUES (64001, 64001, '123.456.789-09');

INSERT IGNORE INTO VRK.Contrato (Id, Pessoa_Id_Cliente, TipoContrato, StatusContrato, Numero) VALUES
  (64001, 64001, 'Requisição', 'Ativo', 64001);
INSERT IGNORE INTO VRK.PassagemRequisitadaItinerario (Id, Contrato_Id, Seccionamento_Id_Origem,
  Seccionamento_Id_Destino, Quantidade, Valor) VALUES (64001, 64001, 1, 2203, 10, 90.00);
INSERT IGNORE INTO VRK.Requisicao (Id, Seccionamento_Id_Agencia, Contrato_Id, NumeroManual, QtdMaxPassagem)
  VALUES (64001, 1, 64001, 'REQ-64001', 2);

INSERT IGNORE INTO VRK.Alp (Id, Tipo, Emissor, Informatizada, Numero, Idoso, DataOperacao, DataRegistro,
  HoraRegistro, Confirmada, Seccionamento_Id_AgenciaEmitente, Seccionamento_Id_AgenciaDestino,
  Pessoa_Id_AgenteEmitente, Pessoa_Id_Cliente, DataValidade, ValorDespesa, ValorDinheiro, Requisicao_Id) VALUES
  (64001, 'Agência', NULL, 1, NULL, 0, '2026-12-01', '2026-12-01', '09:00:00', 0, 1, 4001, 3001, 64001,
   '2027-12-31', 5.00, 0.00, NULL),
  (64002, 'Agência', NULL, 1, 0, 0, '2026-12-01', '2026-12-01', '09:30:00', 1, 1, 4001, 3001, 64001,
   '2027-12-31', 5.00, 0.00, NULL),
  (64003, 'Televenda', NULL, 1, NULL, 1, '2026-12-02', '2026-12-02', '10:00:00', 0, 1, 4001, 3001, 64001,
   '2027-12-31', 2.00, 0.00, NULL),
  (64004, 'Requisitada', NULL, 1, NULL, 0, '2026-12-02', '2026-12-02', '11:00:00', 0, 1, 4001, 3001, 64001,
   '2027-12-31', 0.00, 0.00, 64001),
  (64005, 'Internet', 'Brevona', 1, 0, 0, '2026-12-03', '2026-12-03', '12:00:00', 1, 1, 4001, 3001, 64001,
   '2027-12-31', 0.00, 0.00, NULL);

INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Sentido, Saida, HorInic,
  Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Categ, TipoBilh, SitBilh, Tarifa, Venda,
  NomePass, NumDoc, OrgExp) VALUES
  (64001, '00001', '00001', '   RESERVA', '    1', '0000064001', '4000', '1', '2027-08-17', '08:00:00',
   '2027-08-17', '08:00:00', '15', '0001', '0120', '0001', '0120', '0001', '01', '01', 'N', 100.00, '2026-12-01',
   'Helena Demonstração', '7654321', 'SSP');

INSERT IGNORE INTO VRK.AlpPassagem (Id, Alp_Id, Quantidade, Seccionamento_Id_Origem, Seccionamento_Id_Destino,
  Viagem_Id, Tarifa, Seguro, TaxaEmbarque) VALUES
  (64001, 64001, 1, 1, 2203, 4001, 100.00, 0.00, 5.00),
  (64002, 64002, 1, 1, 2203, 4001, 100.00, 0.00, 5.00),
  (64003, 64003, 1, 1, 2203, 4001, 50.00, 0.00, 5.00),
  (64004, 64004, 2, 1, 2203, 4001, 90.00, 0.00, 0.00),
  (64005, 64005, 1, 1, 2203, 4001, 100.00, 0.00, 5.00);
INSERT IGNORE INTO VRK.AlpPassagemRecurso (Id, AlpPassagem_Id, Seccionamento_Id_Embarque,
  Seccionamento_Id_Desembarque) VALUES
  (64001, 64001, 1, 2203), (64002, 64002, 1, 2203), (64003, 64003, 1, 2203), (64004, 64004, 1, 2203),
  (64005, 64005, 1, 2203);
INSERT IGNORE INTO VRK.AlpPassagemDesconto (Id, AlpPassagem_Id, Tipo, TipoTarifa, Valor) VALUES
  (64001, 64001, 'Limite', 'Cheia', 5.00);
INSERT IGNORE INTO VRK.AlpPassagemReserva (Id, AlpPassagem_Id, MSGPA50_Id) VALUES (64001, 64001, 64001);
INSERT IGNORE INTO VRK.AlpPassagemPassageiro (Id, AlpPassagem_Id, Nome, CPF, OrgExp, NumDoc) VALUES
  (64001, 64001, 'Helena Demonstração', '7654321', 'SSP', '7654321'),
  (64002, 64003, 'Idalina Demonstração', '8765432', 'SSP', '8765432');
INSERT IGNORE INTO VRK.AlpRequisicao (Id, AlpPassagem_Id, Requisicao_Id, RequisitadaItinerario_Id) VALUES
  (64001, 64004, 64001, 64001);
INSERT IGNORE INTO VRK.AlpRequisitadaPassageiro (Id, AlpPassagem_Id, Nome, CPF, OrgExp, NumDoc, DataNascimento)
  VALUES (64001, 64004, 'João Contrato', '11122233344', 'SSP', '1112223', '1980-05-10'),
         (64002, 64004, 'Maria Contrato', '55566677788', 'SSP', '5556667', NULL);

-- Payments: the cash plan of 64002 at 0300, a card-programme agency; its card-terminal
-- transaction with receipts; the phone sale's receipt and anti-fraud rows; the web sale.
INSERT IGNORE INTO VRK.SeccionamentoCartaoKacard (Id, Seccionamento_Id, Ativo) VALUES (64001, 4002, 1);
INSERT IGNORE INTO VRK.PlanoAcerto (Id, PlanoPagto_Id, Valor) VALUES (64001, 10, 110.00), (64002, 14, NULL);
INSERT IGNORE INTO VRK.ALPPlanoAcerto (Id, ALP_Id, PlanoAcerto_Id) VALUES (64001, 64002, 64001), (64002, 64002, 64002);
INSERT IGNORE INTO VRK.AcertoTEF (Id, Descricao, DataRegistro, HoraRegistro, Comprovante1Via, Comprovante2Via, NSU,
  CodigoAutorizacao, NumeroCartao, ALP_Id, Valor, TipoCartao, Codigo) VALUES
  (64001, 'Crédito à vista', '2026-12-01', '09:25:00', 'VIA CLIENTE ALP 64002', 'VIA ESTABELECIMENTO ALP 64002',
   '640001', 'AUT640001', '411111******', 64002, 30.00, 1, '64001');
INSERT IGNORE INTO VRK.PlanoAcertoTEF (Id, PlanoAcerto_Id, AcertoTEF_Id) VALUES (64001, 64002, 64001);
INSERT IGNORE INTO VRK.AlpAcertoTEF (Id, ALP_Id, AcertoTEF_Id) VALUES (64001, 64002, 64001);
INSERT IGNORE INTO VRK.AlpRecebimento (Id, ALP_Id, CodigoRecebimento, ComprovanteTEF) VALUES
  (64001, 64003, 'REC64003', 'COMPROVANTE TELEVENDA 64003');
INSERT IGNORE INTO VRK.AlpTransacao (Id, ALP_Id, DataRegistro, HoraRegistro, ClearSaleStatus, ClearSaleMensagem,
  CartaoNumero) VALUES
  (64001, 64003, '2026-12-02', '10:05:00', 'NVO', 'Nova análise', '5500 00** **** ****'),
  (64002, 64003, '2026-12-02', '10:07:00', 'APA', 'Aprovada automaticamente', '5500 00** **** ****');
INSERT IGNORE INTO VRK.AlpTransacaoWEB (Id, ALP_Id, Valor, TipoPagamento, Situacao, Cupom, CupomEstabelecimento)
  VALUES (64001, 64005, 105.00, 'C', 'CON', 'CUPOM WEB CLIENTE 64005', 'CUPOM WEB LOJA 64005');

-- A credit given back on the web for the itinerary of 64001, not used yet.
INSERT IGNORE INTO VRK.PessoaCredito (Id, Pessoa_Id, AlpPassagem_Id, TipoOperacao, Valor, DataHoraRegistro,
  DataValidade, Mensagem) VALUES
  (64001, 64001, 64001, 'Estorno', 20.00, '2026-12-05 14:00:00', '2027-12-05', 'Estorno parcial no site');
