-- Payments demo: the parameters the closing and the manual-payment notice read; a customer
-- whose wallet holds cashback credits of 30,00 and 50,00 and an expired one; an open sale
-- of two tickets at an agency that runs the card programme; and sales paid by settlement
-- plans (86004, see 86_fechamento.sql), by payment rows and by a payment link.
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('UFICMSTotal', 'MG,RJ'),
  ('Substituicao_EnviarEmail_Remetente', 'pagamentos@velumar.example'),
  ('Pagamento_EnviarEmail_Destinatario', 'financeiro@velumar.example');

-- Cashback rule 1, the one the demo credits name: 5 % of what was paid for a ticket. It is on
-- no line, so no trip lists it; exchanges name it by id.
INSERT IGNORE INTO VRK.Cashback (Id, Linha_Id, Descricao, Tipo, Valor, VendaEmAberto, Emissor)
  VALUES (1, 0, 'Cashback demo', 'Percentual', 5.00, 0, 'Agência');

INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual) VALUES (95001, 'Carla Carteira Demo', 'Carla');
INSERT IGNORE INTO VRK.CarteiraDigital (Id, Pessoa_Id) VALUES (95001, 95001);
INSERT IGNORE INTO VRK.CarteiraDigitalSituacao (Id, CarteiraDigital_Id, Usuario_Id, Situacao, Obs)
  VALUES (95001, 95001, 3002, 'Normal', 'Inclusão automática Velumar PDV');
INSERT IGNORE INTO VRK.CarteiraDigitalItem (Id, CarteiraDigital_Id, Usuario_Id, Seccionamento_Id, Referencia_Id, Tipo,
    Valor, Utilizado, DataHoraRegistro, DataValidade, Observacao)
  VALUES (95001, 95001, 3002, 1, 86004, 'Cashback', 30.00, 'Não', '2026-01-12 10:00:00', '2099-12-31', 'Cashback demo'),
         (95002, 95001, 3002, 1, 86004, 'Cashback', 50.00, 'Não', '2026-01-13 10:00:00', '2099-06-30', 'Cashback demo'),
         (95003, 95001, 3002, 1, 86004, 'Cashback', 20.00, 'Não', '2020-01-10 10:00:00', '2020-06-30', 'Vencido');
INSERT IGNORE INTO VRK.CarteiraDigitalItemCashback (Id, CarteiraDigitalItem_Id, Cashback_Id, Passagem_Id, Percentual,
    Ativo, Sistema, DataHoraRegistro)
  VALUES (95001, 95001, 1, 86004, 5.0, 1, 'VRK', '2026-01-12 10:00:00'),
         (95002, 95002, 1, 86004, 5.0, 1, 'VRK', '2026-01-13 10:00:00'),
         (95003, 95003, 1, 86004, 5.0, 1, 'VRK', '2020-01-10 10:00:00');

-- Agency 9501 runs the card programme; its open sale 95001 has two tickets of 60,00 and 40,00.
INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES (95001, '9501', 'Agência Cartão Demo');
INSERT IGNORE INTO VRK.SeccionamentoCartaoKacard (Id, Seccionamento_Id, Ativo) VALUES (95001, 95001, 1);
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, Pessoa_Id_Cliente, DataRegistro, HoraRegistro, Sistema)
  VALUES (95001, 0, 'Venda', 95001, 95001, '2026-01-12', '10:00:00', 'VRK'),
         (95002, 1, 'Venda', 1, NULL, '2026-01-12', '11:00:00', 'VRK'),
         (95003, 0, 'Venda', 1, NULL, '2026-01-12', '12:00:00', 'VRK');
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodOrig, CodDes, CodEmb, Desemb, Tarifa,
    Seguro, TaxaEmb, Pedagio, Balsa, TipoBilh, SitBilh, NomePass)
  VALUES (95001, '00001', '00001', '   VOUCHER', '    1', '0000095001', '0001', '0120', '0001', '0120', 60.00, 0, 0, 0,
          0, '01', 'N', 'CARLA DEMO'),
         (95002, '00001', '00001', '   VOUCHER', '    1', '0000095002', '0001', '0120', '0001', '0120', 40.00, 0, 0, 0,
          0, '01', 'N', 'CARLA DEMO'),
         (95004, '00001', '00001', '   VOUCHER', '    1', '0000095004', '0001', '0120', '0001', '0120', 100.00, 0, 0,
          0, 0, '01', 'N', 'DANIEL DEMO');
INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, TarifaReal, TarifaPromocional, ValorTotalPago)
  VALUES (95001, 95001, 60.00, 60.00, 60.00), (95002, 95002, 40.00, 40.00, 40.00),
         (95004, 95004, 100.00, 100.00, 100.00);
-- Sale 95002's ticket of 100,00, which its payment rows pay.
INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id) VALUES (95001, 95001, 95001), (95002, 95001, 95002),
  (95004, 95002, 95004);

-- Sale 95002 paid by payment rows (cash and a credit card in 2x); sale 95003 by a link.
INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor, DataHoraRegistro)
  VALUES (95001, 95002, 'Dinheiro', 20.00, '2026-01-12 11:00:00'),
         (95002, 95002, 'Cartão de crédito', 80.00, '2026-01-12 11:00:00');
INSERT IGNORE INTO VRK.VendaPagamentoItem (Id, VendaPagamento_Id, Operacao, Operadora, QtdParcela, AutorizacaoCodigo,
    ComprovanteNSU, CartaoNumero, CartaoBandeira, Comprovante1Via, Comprovante2Via, DataHoraRegistro)
  VALUES (95001, 95002, 'Crédito', 'REDE', 2, 'A95002', '950002', '4111 11** **** ****', 'VISA', 'VIA CLIENTE 950002',
          'VIA LOJA 950002', '2026-01-12 11:00:00');
INSERT IGNORE INTO VRK.VendaPagamentoSituacao (Id, VendaPagamento_Id, Situacao, DataHoraRegistro)
  VALUES (95001, 95002, 'Confirmado', '2026-01-12 11:00:00');
INSERT IGNORE INTO VRK.VendaPagamentoLink (Id, Venda_Id) VALUES (95001, 95003);
