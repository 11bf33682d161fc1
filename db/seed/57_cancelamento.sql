-- Cancellation demo (company 00001, agency 0001, BP-e keys of the production environment):
--   sale 57001: BP-e ticket 57001 with two children (57002; 57003 with its insurance
--     voucher 57004), the voucher 57005 it was issued for, a discount, a coupon and the
--     excess-baggage ticket 57006 -> ConfirmarCancelamentoDePassagem(57001, ...);
--   sale 57002: cash sale (50.00) of BP-e ticket 57010 issued at agency 5701, whose
--     card-programme account is active -> BPe_EventoCancelamento_V2(57010, ..., 57002, 0);
--   sale 57003: an open point-of-sale sale with the BP-e item 57011 -> CancelarVendaPDV;
--   sale 57004: a fiscal-printer ticket 57012 the printer already cancelled, the paper
--     form 00001 / CAN / 57 number 57013 and the BP-e ticket 57014, paid by POS card 57001
--     and cheque 57001 -> CancelarVenda with the packets of docs/operations.md;
--   ticket 57020: a BP-e whose departure left three hours before the load -> BPe_EventoNaoEmbarque;
--   tickets 57030 to 57032: a free pass with two companions (below).
INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES (5701, '5701', 'Agência Cartão');
INSERT IGNORE INTO VRK.SeccionamentoCartaoKacard (Id, Seccionamento_Id, Ativo) VALUES (5701, 5701, 1);

INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, Sistema) VALUES
  (57001, 1, 'Venda', 1, '2026-01-12', '09:00:00', 'VRK'),
  (57002, 1, 'Venda', 5701, '2026-01-12', '09:00:00', 'VRK'),
  (57003, 0, 'Venda', 1, '2026-01-12', '09:00:00', 'VRK'),
  (57004, 1, 'Venda', 1, '2026-01-12', '09:00:00', 'VRK');
INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor) VALUES (57002, 57002, 'Dinheiro', 50.00);

INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodAgExt, CodEmb, CodOrig, CodDes,
    CodLin, Sentido, Saida, HorInic, Viagem, HorPart, Poltrona, Tarifa, TipoBilh, SitBilh, NomePass)
  VALUES
    (57001, '00001', '00001', ' BPE0001SP', '  001', '0000057001', '0001', '0001', '0001', '0120', '1000', '1',
     '2099-01-10', '10:00:00', '10/01/2099', '10:00:00', '11', 80.00, '01', 'N', 'ANA CANCELA'),
    (57002, '00001', '00001', ' BPE0001SP', '  001', '0000057002', '0001', '0001', '0001', '0120', '1000', '1',
     '2099-01-10', '10:00:00', '10/01/2099', '10:00:00', '12', 40.00, '08', 'N', 'BIA CRIANCA'),
    (57003, '00001', '00001', ' BPE0001SP', '  001', '0000057003', '0001', '0001', '0001', '0120', '1000', '1',
     '2099-01-10', '10:00:00', '10/01/2099', '10:00:00', '13', 40.00, '08', 'N', 'CAIO CRIANCA'),
    (57004, '00001', '00001', '   VOUCHER', '    1', '0000057004', '0001', '0001', '0001', '0120', '1000', '1',
     '2099-01-10', '10:00:00', '10/01/2099', '10:00:00', NULL, 5.00, '27', 'N', 'CAIO CRIANCA'),
    (57005, '00001', '00001', '   VOUCHER', '    1', '0000057005', '0001', '0001', '0001', '0120', '1000', '1',
     '2099-01-10', '10:00:00', '10/01/2099', '10:00:00', NULL, 80.00, '01', 'E', 'ANA CANCELA'),
    (57006, '00001', '00001', '   VOUCHER', '    1', '0000057006', '0001', '0001', '0001', '0120', '1000', '1',
     '2099-01-10', '10:00:00', '10/01/2099', '10:00:00', NULL, 15.00, '25', 'N', 'ANA CANCELA'),
    (57010, '00001', '00001', ' BPE0001SP', '  001', '0000057010', '5701', '5701', '0001', '0120', '1000', '1',
     '2099-01-10', '10:00:00', '10/01/2099', '10:00:00', '14', 50.00, '01', 'N', 'DAVI DINHEIRO'),
    (57011, '00001', '00001', ' BPE0001SP', '  001', '0000057011', '0001', '0001', '0001', '0120', '1000', '1',
     '2099-01-10', '10:00:00', '10/01/2099', '10:00:00', '15', 80.00, '01', 'N', 'EVA ABERTA'),
    (57012, '00001', '00001', '       ECF', '    1', '0000057012', '0001', '0001', '0001', '0120', '1000', '1',
     '2099-01-10', '10:00:00', '10/01/2099', '10:00:00', '16', 80.00, '01', 'C', 'FABIO FISCAL'),
    (57013, '00001', '00001', '       CAN', '   57', '0000057013', '0001', '0001', '0001', '0120', '1000', '1',
     '2099-01-10', '10:00:00', '10/01/2099', '10:00:00', '17', 80.00, '01', 'N', 'FABIO FISCAL'),
    (57014, '00001', '00001', ' BPE0001SP', '  001', '0000057014', '0001', '0001', '0001', '0120', '1000', '1',
     '2099-01-10', '10:00:00', '10/01/2099', '10:00:00', '18', 80.00, '01', 'N', 'FABIO FISCAL'),
    (57020, '00001', '00001', ' BPE0001SP', '  001', '0000057020', '0001', '0001', '0001', '0120', '1000', '1',
     CURDATE(), '10:00:00', DATE_FORMAT(NOW() - INTERVAL 3 HOUR, '%d/%m/%Y'), TIME(NOW() - INTERVAL 3 HOUR), '19',
     80.00, '01', 'N', 'GIL NAO EMBARCOU');
INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id) VALUES
  (57001, 57001), (57002, 57002), (57003, 57003), (57004, 57004), (57005, 57005), (57006, 57006), (57010, 57010),
  (57011, 57011), (57012, 57012), (57013, 57013), (57014, 57014), (57020, 57020);

INSERT IGNORE INTO VRK.PassagemVinculo (Id, Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES
  (57001, 57001, 57002, 2), (57002, 57001, 57003, 2), (57003, 57003, 57004, 11), (57004, 57005, 57001, 10);
INSERT IGNORE INTO VRK.ExcessoBagagem (Id, Passagem_Id_Bilhete, Passagem_Id_Excesso) VALUES (57001, 57001, 57006);
INSERT IGNORE INTO VRK.SeguroViagemPassagem (Id, Passagem_Id) VALUES (57001, 57004);
INSERT IGNORE INTO DaROD.Desconto (Id, Agencia) VALUES (57001, '0001');
INSERT IGNORE INTO DaROD.DescontoItem (Id, Desconto_Id, Empresa, Modelo, Serie, Bilhete, Tipo, ValorDesconto)
  VALUES (57001, 57001, '00001', 'BPE0001SP', '001', '0000057001', 'Promocional', 8.00);
INSERT IGNORE INTO VRK.CupomDesconto (Id, Cupom, Passagem_Id) VALUES (57001, 'CANCELA57', 57001);

INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id, ChaveAcesso, Protocolo, Processado) VALUES
  (57001, 57001, 57001, '50990111222333000181630010000570011000570010', '135990000057001', 1),
  (57002, 57001, 57002, '50990111222333000181630010000570021000570025', '135990000057002', 1),
  (57003, 57001, 57003, '50990111222333000181630010000570031000570030', '135990000057003', 1),
  (57010, 57002, 57010, '50990111222333000181630010000570101000570102', '135990000057010', 1),
  (57011, 57003, 57011, NULL, NULL, NULL),
  (57014, 57004, 57014, '50990111222333000181630010000570141000570146', '135990000057014', 1),
  (57020, 0, 57020, '50260111222333000181630010000570201000570208', '135990000057020', 1);
INSERT IGNORE INTO KaPassagem.VendaItemStatus (Id, VendaItem_Tipo, VendaItem_Id, Status) VALUES
  (57001, 'VendaItemBPe', 57001, 'confirmed'), (57010, 'VendaItemBPe', 57010, 'confirmed');
INSERT IGNORE INTO BPe.ChaveAcesso (Id, TipoAmbiente, Chave) VALUES
  (57001, 1, '50990111222333000181630010000570011000570010'),
  (57002, 1, '50990111222333000181630010000570021000570025'),
  (57003, 1, '50990111222333000181630010000570031000570030'),
  (57010, 1, '50990111222333000181630010000570101000570102'),
  (57014, 1, '50990111222333000181630010000570141000570146'),
  (57020, 1, '50260111222333000181630010000570201000570208');
INSERT IGNORE INTO BPe.Transacao (Id, Protocolo, ChaveAcesso_Id) VALUES
  (57001, '135990000057001', 57001), (57002, '135990000057002', 57002), (57003, '135990000057003', 57003),
  (57010, '135990000057010', 57010), (57014, '135990000057014', 57014), (57020, '135990000057020', 57020);
INSERT IGNORE INTO BPe.BPE (Id, ChaveAcesso_Id, DataHoraEmbarque, FusoHorario) VALUES
  (57001, 57001, '2099-01-10 10:00:00', '-03:00'), (57002, 57002, '2099-01-10 10:00:00', '-03:00'),
  (57003, 57003, '2099-01-10 10:00:00', '-03:00'), (57010, 57010, '2099-01-10 10:00:00', '-03:00'),
  (57014, 57014, '2099-01-10 10:00:00', '-03:00'),
  (57020, 57020, CONVERT_TZ(NOW() - INTERVAL 3 HOUR, @@global.time_zone, '-03:00'), '-03:00');

-- Sale 57004's items and payments.
INSERT IGNORE INTO VRK.VendaItemECF (Id, Venda_Id, MSGPA50_Id) VALUES (57012, 57004, 57012);
INSERT IGNORE INTO VRK.ModeloImpresso (Id, Codigo) VALUES (57001, 'CAN');
INSERT IGNORE INTO VRK.SerieImpresso (Id, Codigo) VALUES (57001, '57');
INSERT IGNORE INTO VRK.Produto (Id, Codigo, Descricao, Pessoa_Id_Empresa) VALUES (57001, 'CAN57', 'Bilhete CAN', 2201);
INSERT IGNORE INTO VRK.ProdutoImpresso (Id, Produto_Id, ModeloImpresso_id, SerieImpresso_id) VALUES
  (57001, 57001, 57001, 57001);
INSERT IGNORE INTO VRK.ProdutoIndividual (Id, Produto_Id, Numero, Seccionamento_Id) VALUES (57013, 57001, 57013, 1);
INSERT IGNORE INTO VRK.VendaItem (Id, Venda_Id, MSGPA50_Id, ProdutoIndividual_Id) VALUES (57013, 57004, 57013, 57013);
INSERT IGNORE INTO VRK.CartaoPOS (Id, Valor) VALUES (57001, 120.00);
INSERT IGNORE INTO VRK.Cheque (Id, Valor, NumeroCheque) VALUES (57001, 40.00, '000571');

-- A disabled passenger's free pass that requires a companion: ticket 57030 (BP-e) with the
-- companions 57031 (VOUCHER) and 57032 (BP-e) on the same departure
-- -> ConfirmarCancelamentoDePassagem(57030, ...) cancels all three, events for 57030 and 57032.
INSERT IGNORE INTO VRK.Pessoa (Id, Nome) VALUES (57001, 'Helena Passe Acompanhante');
INSERT IGNORE INTO VRK.PessoaPasse (Id, Numero, Tipo, Confirmado, Pessoa_Id_Beneficiario, Pessoa_Id_Instituicao,
    ObrigatorioAcompanhante) VALUES (57001, 'PL-57001', 'Passe Livre', 1, 57001, 57001, 1);
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodAgExt, CodEmb, Desemb, CodOrig,
    CodDes, CodLin, Sentido, Categ, Saida, HorInic, Viagem, HorPart, Poltrona, Tarifa, TipoBilh, SitBilh, NomePass)
  VALUES
    (57030, '00001', '00001', ' BPE0001SP', '  001', '0000057030', '0001', '0001', '0120', '0001', '0120', '1000', '1',
     '01', '2099-01-10', '10:00:00', '10/01/2099', '10:00:00', '21', 0.00, '06', 'N', 'HELENA PASSE'),
    (57031, '00001', '00001', '   VOUCHER', '    1', '0000057031', '0001', '0001', '0120', '0001', '0120', '1000', '1',
     '01', '2099-01-10', '10:00:00', '10/01/2099', '10:00:00', '22', 0.00, '06', 'N', 'IGOR ACOMPANHANTE'),
    (57032, '00001', '00001', ' BPE0001SP', '  001', '0000057032', '0001', '0001', '0120', '0001', '0120', '1000', '1',
     '01', '2099-01-10', '10:00:00', '10/01/2099', '10:00:00', '23', 0.00, '06', 'N', 'JULIA ACOMPANHANTE');
INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, Pessoa_Id) VALUES
  (57030, 57030, 57001), (57031, 57031, NULL), (57032, 57032, NULL);
INSERT IGNORE INTO VRK.PessoaPassePassagem (Id, PessoaPasse_Id, MSGPA50_Id) VALUES
  (57030, 57001, 57030), (57031, 57001, 57031), (57032, 57001, 57032);
INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id, ChaveAcesso, Protocolo, Processado) VALUES
  (57030, 0, 57030, '50990111222333000181630010000570301000570303', '135990000057030', 1),
  (57032, 0, 57032, '50990111222333000181630010000570321000570327', '135990000057032', 1);
INSERT IGNORE INTO BPe.ChaveAcesso (Id, TipoAmbiente, Chave) VALUES
  (57030, 1, '50990111222333000181630010000570301000570303'),
  (57032, 1, '50990111222333000181630010000570321000570327');
INSERT IGNORE INTO BPe.Transacao (Id, Protocolo, ChaveAcesso_Id) VALUES
  (57030, '135990000057030', 57030), (57032, '135990000057032', 57032);
INSERT IGNORE INTO BPe.BPE (Id, ChaveAcesso_Id, DataHoraEmbarque, FusoHorario) VALUES
  (57030, 57030, '2099-01-10 10:00:00', '-03:00'), (57032, 57032, '2099-01-10 10:00:00', '-03:00');
