-- Refunds demo: the parameters the checks and the confirmation read, two refund types,
-- the demo profile's refund permissions, a refund already confirmed (number 1), and three
-- sales to refund at the central agency (0001):
--   54001  BP-e sale paid 60,00 cash and 100,00 by credit card: ticket 54001 (fare 140,00
--          and boarding fee 15,00) with its child ticket 54002 and its travel-insurance
--          voucher 54003 (5,00);
--   54011  a web sale (system "portais") of ticket 54011, 80,00;
--   54021  a sale paid 20,00 with a cashback credit of customer 54001 and 30,00 cash:
--          ticket 54021, 50,00.
-- Ids 54000-54999. Idempotent.
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('HabilitaDevolucaoSCD', 'N'),
  ('TipoSituacaoDevolucaoDinheiro', 'Devolução'),
  ('TempoCancelarPassagem', '180'),
  ('PrazoDireitoDeArrependimento', '7'),
  ('MaxAntDevolverPassagem', '180'),
  ('PrazoBaixaSCD', '30'),
  ('HabilitaDevolucaoContaReembolso', 'S'),
  ('Email_SolicitacaoDevolucaoDestinatario', 'devolucoes@velumar.example'),
  ('Email_SolicitacaoDevolucaoRemetente', 'atendimento@velumar.example');

INSERT IGNORE INTO VRK.DevolucaoPassagemTipo (Id, Descricao, Agencia) VALUES
  (54001, 'Desistência do passageiro', 1), (54002, 'Viagem cancelada pela empresa', 1);

-- The demo profile may refund requisition tickets, expired tickets and internet tickets by
-- SCD; refunds near departure still need a supervisor.
INSERT INTO VRK.Permissoes (IdUser, Modulo, ObjName, Bloqueio)
  SELECT 3001, 'ZUVIVO', o.ObjName, 0 FROM (
    SELECT 'actPermitirDevolucaoRequisitada' AS ObjName
    UNION ALL SELECT 'actPermitirDevolucaoDePassagemVencida'
    UNION ALL SELECT 'actPermitirDevolucaoSCDBilheteInternet') AS o
   WHERE NOT EXISTS (SELECT 1 FROM VRK.Permissoes p
                      WHERE p.IdUser = 3001 AND p.Modulo = 'ZUVIVO' AND p.ObjName = o.ObjName);

INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Tipo, Telefone1) VALUES
  (54001, 'Renata Reembolso Demo', 'Renata', 'Fisica', '11 5555-5401');
INSERT IGNORE INTO VRK.PessoaFisica (Id, Pessoa_Id, CPF) VALUES (54001, 54001, '11122233344');

-- A refund made before: its ticket is refunded and it holds number 1.
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodOrig, CodDes, CodEmb, Desemb,
    CodAgExt, Tarifa, TaxaEmb, Seguro, Pedagio, Balsa, TipoBilh, SitBilh, NomePass, Venda)
  VALUES (54000, '00001', '00001', '       BPE', '    1', '0000054000', '0001', '0120', '0001', '0120', '0001', 90.00,
          0, 0, 0, 0, '01', 'D', 'RENATA REEMBOLSO', '2026-11-02');
INSERT IGNORE INTO VRK.DevolucaoPassagem (Id, Numero, DevolucaoPassagemTipo_Id, Seccionamento_Id_AgenciaEmitente,
    Usuario_Id, Pessoa_Id_Cliente, DataOperacao, DataRegistro, HoraRegistro, Confirmada, Situacao,
    ValorRestituirViaAgencia)
  VALUES (54000, 1, 54001, 1, 3002, 54001, '2026-11-03', '2026-11-03', '10:00:00', 1, 'Devolução', 90.00);
INSERT IGNORE INTO VRK.DevolucaoPassagemItem (Id, DevolucaoPassagem_Id, MSGPA50_Id, ValorDinheiro)
  VALUES (54000, 54000, 54000, 90.00);

-- Sale 54001: a BP-e ticket with its child ticket and its travel-insurance voucher.
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, Pessoa_Id_Cliente, DataOperacao, DataRegistro,
    HoraRegistro, Sistema)
  VALUES (54001, 1, 'Venda', 1, 54001, '2026-12-01', '2026-12-01', '09:00:00', 'VRK'),
         (54011, 1, 'Venda', 1, 54001, '2026-12-01', '2026-12-01', '09:10:00', 'portais'),
         (54021, 1, 'Venda', 1, 54001, '2026-12-01', '2026-12-01', '09:20:00', 'VRK');
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, CodOrig, CodDes, CodEmb,
    Desemb, CodAgExt, Tarifa, TaxaEmb, Seguro, Pedagio, Balsa, TipoBilh, SitBilh, NomePass, NumDoc, Venda, Hora,
    Viagem, HorPart, Poltrona, Sentido)
  VALUES (54001, '00001', '00001', '       BPE', '    1', '0000054001', '1000', '0001', '0120', '0001', '0120', '0001',
          140.00, 15.00, 0, 0, 0, '01', 'N', 'RENATA REEMBOLSO', '11122233344', '2026-12-01', '09:00:00', '2099-01-10',
          '08:00:00', '12', '1'),
         (54002, '00001', '00001', '       BPE', '    1', '0000054002', '1000', '0001', '0120', '0001', '0120', '0001',
          0, 0, 0, 0, 0, '08', 'N', 'CRIANCA REEMBOLSO', NULL, '2026-12-01', '09:00:00', '2099-01-10', '08:00:00', '13',
          '1'),
         (54003, '00001', '00001', '   VOUCHER', '    1', '0000054003', '1000', '0001', '0120', '0001', '0120', '0001',
          5.00, 0, 0, 0, 0, '27', 'N', 'RENATA REEMBOLSO', NULL, '2026-12-01', '09:00:00', NULL, NULL, NULL, '1'),
         (54011, '00001', '00001', '       BPE', '    1', '0000054011', '1000', '0001', '0120', '0001', '0120', '0001',
          80.00, 0, 0, 0, 0, '01', 'N', 'RENATA REEMBOLSO', '11122233344', '2026-12-01', '09:10:00', NULL, NULL, NULL,
          '1'),
         (54021, '00001', '00001', '       BPE', '    1', '0000054021', '1000', '0001', '0120', '0001', '0120', '0001',
          50.00, 0, 0, 0, 0, '01', 'N', 'RENATA REEMBOLSO', '11122233344', '2026-12-01', '09:20:00', NULL, NULL, NULL,
          '1');
INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, Pessoa_Id, TarifaReal, ValorTotalPago) VALUES
  (54001, 54001, 54001, 140.00, 155.00), (54011, 54011, 54001, 80.00, 80.00), (54021, 54021, 54001, 50.00, 50.00);
INSERT IGNORE INTO VRK.PassagemVinculo (Id, Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES
  (54001, 54001, 54002, 2), (54002, 54001, 54003, 11);
INSERT IGNORE INTO VRK.SeguroViagemPassagem (Id, Passagem_Id, ValorReferencia, CanalVenda, Seguradora)
  VALUES (54001, 54003, 5.00, 'Guiche', 'Capemisa');
INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id) VALUES
  (54001, 54001, 54001), (54002, 54001, 54002), (54003, 54001, 54003), (54011, 54011, 54011), (54021, 54021, 54021);
INSERT IGNORE INTO KaPassagem.VendaItemStatus (Id, VendaItem_Tipo, VendaItem_Id, Status, DataHoraCriacao) VALUES
  (54001, 'VendaItemBPe', 54001, 'confirmed', '2026-12-01 09:00:00');
INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor) VALUES
  (54001, 54001, 'Dinheiro', 60.00), (54002, 54001, 'Cartão de crédito', 100.00),
  (54021, 54021, 'Carteira digital', 20.00), (54022, 54021, 'Dinheiro', 30.00);
INSERT IGNORE INTO VRK.VendaPagamentoItem (Id, VendaPagamento_Id, Operacao, QtdParcela, Valor, ComprovanteNSU,
    AutorizacaoCodigo, CartaoNumero, Operadora, Comprovante1Via)
  VALUES (54002, 54002, 'Crédito', 1, 100.00, '540002', 'AUT54002', '411111', 'REDE DEMO',
          CONCAT('VIA DO CLIENTE', CHAR(13, 10), 'CARTAO 411111******', CHAR(13, 10), 'VALOR 100,00', CHAR(13, 10),
                 'APROVADO'));

-- Sale 54021: the customer's wallet and the cashback credit that paid 20,00 of it.
INSERT IGNORE INTO VRK.CarteiraDigital (Id, Pessoa_Id) VALUES (54001, 54001);
INSERT IGNORE INTO VRK.CarteiraDigitalSituacao (Id, CarteiraDigital_Id, Usuario_Id, Situacao, Obs)
  VALUES (54001, 54001, 3002, 'Normal', 'Inclusão automática Velumar PDV');
INSERT IGNORE INTO VRK.CarteiraDigitalItem (Id, CarteiraDigital_Id, Usuario_Id, Seccionamento_Id, Referencia_Id, Tipo,
    Valor, Utilizado, DataHoraRegistro, DataValidade, Observacao)
  VALUES (54001, 54001, 3002, 1, 54000, 'Cashback', 20.00, 'Pagamento', '2026-11-02 10:00:00', '2099-12-31',
          'Cashback demo');
INSERT IGNORE INTO VRK.CarteiraDigitalItemCashback (Id, CarteiraDigitalItem_Id, Cashback_Id, Passagem_Id, Percentual,
    Ativo, Sistema, DataHoraRegistro)
  VALUES (54001, 54001, 1, 54000, 5.0, 1, 'VRK', '2026-11-02 10:00:00');
INSERT IGNORE INTO VRK.CarteiraDigitalItemVendaPagamento (Id, CarteiraDigitalItem_Id, VendaPagamento_Id)
  VALUES (54001, 54001, 54021);

-- Sale 54031, the refund step of docs/sale.md (and nothing else): ticket 54031 of the
-- central agency, fare 40,00 and boarding fee 5,00, paid 45,00 cash. An open ticket (no
-- trip date), so the walk can refund it at any time; the walk's test puts it back.
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, Pessoa_Id_Cliente, DataOperacao, DataRegistro,
    HoraRegistro, Sistema)
  VALUES (54031, 1, 'Venda', 1, 54001, '2026-12-01', '2026-12-01', '09:30:00', 'VRK');
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, CodOrig, CodDes, CodEmb,
    Desemb, CodAgExt, Tarifa, TaxaEmb, Seguro, Pedagio, Balsa, TipoBilh, SitBilh, NomePass, NumDoc, Venda, Hora,
    Viagem, HorPart, Poltrona, Sentido)
  VALUES (54031, '00001', '00001', '       BPE', '    1', '0000054031', '1000', '0001', '0120', '0001', '0120', '0001',
          40.00, 5.00, 0, 0, 0, '01', 'N', 'RENATA REEMBOLSO', '11122233344', '2026-12-01', '09:30:00', NULL, NULL,
          NULL, '1');
INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, Pessoa_Id, TarifaReal, ValorTotalPago) VALUES
  (54031, 54031, 54001, 40.00, 45.00);
INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id) VALUES (54031, 54031, 54031);
INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor) VALUES (54031, 54031, 'Dinheiro', 45.00);
