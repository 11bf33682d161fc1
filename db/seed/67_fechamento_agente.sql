-- Demo data of an agent's cash closing (ids 67001-67099, card account 98067). Idempotent. Agent C6701
-- (employee 67001) at agency 0001 on 20/09/2027:
--   sale 67001: two voucher tickets of 40,00 and 60,00 paid 100,00 in cash, one rebooked
--     (10,00); sale 67002: an open voucher (no company, no trip) of 25,00 in cash;
--   sale 67003: a ticket of 30,00 paid by debit card and cancelled at the agency;
--   sale 67004: TEF 45,00, P.O.S 20,00, cheque 35,00, PIX 12,00 and a link payment of 18,00
--     ("Aprovado" then "Confirmado"); its substitutions: one giving 20,00 back, one exempt;
--   sale 67005: a web-platform sale paid "money" 15,00 (no gateway row);
--   refund 67001 with a fine (fare 100,00, 95,00 back in cash); SCD 67002 issued at 0001 and
--     paid out (80,00) at agency 2202;
--   ALP 67001 paid on the web with card brand code 41 (Elo);
--   occurrences +30,00 and -10,00; wallet 67001 of person 67001 with 50,00 unused and
--     20,00 used; a card-programme sale of 100,00, confirmed.

INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Tipo) VALUES (67001, 'Caixa Demonstração', 'Caixa', 'Fisica');
INSERT IGNORE INTO VRK.PessoaFuncionario (Id, Pessoa_Id, Codigo, CodigoSAT, TipoRMD, Ativo)
  VALUES (67001, 67001, '67001', 'C6701', '01', 1);

INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, DataOperacao,
    Pessoa_Id_Vendedor, Sistema)
  VALUES (67001, 1, 'Venda', 1, '2027-09-20', '08:00:00', '2027-09-20', 67001, 'VRK'),
         (67002, 1, 'Venda', 1, '2027-09-20', '08:30:00', '2027-09-20', 67001, 'VRK'),
         (67003, 1, 'Venda', 1, '2027-09-20', '09:00:00', '2027-09-20', 67001, 'VRK'),
         (67004, 1, 'Venda', 1, '2027-09-20', '10:00:00', '2027-09-20', 67001, 'VRK'),
         (67005, 1, 'Venda', 1, '2027-09-20', '11:00:00', '2027-09-20', 67001, 'kapassagem');

INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, Empresa, Viagem, Venda, Hora, CodAgExt,
    Operador, SitBilh, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, TipoBilh, CodLin, CodOrig, CodDes, Poltrona)
  VALUES
  (67001, '00001', 'VOUCHER', '001', '0000067001', '00001', '2027-10-01', '2027-09-20', '08:00:00', '0001', 'C6701',
   'N', 40, 0, 0, 0, 0, '01', '1000', '0001', '0120', '10'),
  (67002, '00001', 'VOUCHER', '001', '0000067002', '00001', '2027-10-01', '2027-09-20', '08:00:00', '0001', 'C6701',
   'N', 60, 0, 0, 0, 0, '01', '1000', '0001', '0120', '11'),
  (67003, '00001', 'VOUCHER', '001', '0000067003', NULL, NULL, '2027-09-20', '08:30:00', '0001', 'C6701',
   'N', 25, 0, 0, 0, 0, '01', NULL, NULL, NULL, NULL),
  (67004, '00001', 'VOUCHER', '001', '0000067004', '00001', '2027-10-02', '2027-09-20', '09:00:00', '0001', 'C6701',
   'C', 30, 0, 0, 0, 0, '01', '1000', '0001', '0120', '12'),
  (67005, '00001', 'VOUCHER', '001', '0000067005', '00001', '2027-10-03', '2027-09-10', '09:00:00', '0001', 'C6701',
   'D', 100, 0, 0, 0, 0, '01', '1000', '0001', '0120', '13'),
  (67006, '00001', 'VOUCHER', '001', '0000067006', '00001', '2027-10-03', '2027-09-10', '09:00:00', '0001', 'C6701',
   'D', 80, 0, 0, 0, 0, '01', '1000', '0001', '0120', '14'),
  (67007, '00001', 'VOUCHER', '001', '0000067007', '00001', '2027-10-04', '2027-09-20', '10:00:00', '0001', 'C6701',
   'N', 45, 0, 0, 0, 0, '01', '1000', '0001', '0120', '15');
INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, IntermediacaoValor, TaxaServicoValor)
  VALUES (67001, 67001, 0, 0), (67002, 67002, 0, 0), (67003, 67003, 0, 0), (67004, 67004, 0, 0),
         (67005, 67005, 0, 0), (67006, 67006, 0, 0), (67007, 67007, 0, 0);
INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id)
  VALUES (67001, 67001, 67001), (67002, 67001, 67002), (67003, 67002, 67003), (67004, 67003, 67004),
         (67005, 67004, 67007);
INSERT IGNORE INTO VRK.VendaRemarcacao (Id, Venda_Id, Msgpa50_Id, Valor) VALUES (67001, 67001, 67001, 10);
INSERT IGNORE INTO VRK.PassagemCancelamento (Id, MSGPA50_Id, Agencia_Id, DataHoraRegistro)
  VALUES (67001, 67004, 1, '2027-09-20 09:15:00');

INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor, DataHoraRegistro)
  VALUES (67001, 67001, 'Dinheiro', 100, '2027-09-20 08:00:00'),
         (67002, 67002, 'Dinheiro', 25, '2027-09-20 08:30:00'),
         (67003, 67003, 'Cartão de débito', 30, '2027-09-20 09:00:00'),
         (67004, 67004, 'Pix', 12, '2027-09-20 10:00:00'),
         (67005, 67004, 'Pagamento por link', 18, '2027-09-20 10:00:00');
INSERT IGNORE INTO VRK.VendaPagamentoItem (Id, VendaPagamento_Id, Operacao, QtdParcela, Valor, AutorizacaoCodigo,
    DataHoraRegistro)
  VALUES (67001, 67003, 'Débito', 1, 30, 'D67003', '2027-09-20 09:00:00'),
         (67002, 67004, 'Pix', 1, 12, 'P67004', '2027-09-20 10:00:00'),
         (67003, 67005, 'Link', 1, 18, 'L67005', '2027-09-20 10:00:00');
INSERT IGNORE INTO VRK.VendaPagamentoSituacao (Id, VendaPagamento_Id, Situacao)
  VALUES (67001, 67003, 'Confirmado'), (67002, 67004, 'Confirmado'), (67003, 67005, 'Aprovado'),
         (67004, 67005, 'Confirmado');

-- TEF, P.O.S and cheque of sale 67004 through its settlement plans.
INSERT IGNORE INTO VRK.PlanoAcerto (Id, PlanoPagto_Id, Valor, ValorPago, PessoaEmpresa_Id)
  VALUES (67001, 14, 45, 45, 2201), (67002, 14, 20, 20, 2201), (67003, 12, 35, 35, 2201);
INSERT IGNORE INTO VRK.VendaPlanoAcerto (Id, Venda_Id, PlanoAcerto_Id)
  VALUES (67001, 67004, 67001), (67002, 67004, 67002), (67003, 67004, 67003);
-- Its TEF settlement is already tied to a cash closing (not in the agency's open card cash).
INSERT IGNORE INTO VRK.AcertoTEF (Id, Descricao, Venda_Id, Valor, CodigoAutorizacao, QtdParcela, TipoCartao,
    TipoTransacao, Agencia, DataRegistro, Estabelecimento, DataCaixa)
  VALUES (67001, 'VISA CREDITO', 67004, 45, 'T67001', 1, 1, 'VENDA', '0001', '2027-09-20', '1020304050',
          '2027-09-20');
INSERT IGNORE INTO VRK.CartaoPOS (Id, DataHoraRegistro, Valor, NumeroAutorizacao, NumeroDocumento, Tipo)
  VALUES (67001, '2027-09-20 10:00:00', 20, 'POS67001', 'DOC67001', 1);
INSERT IGNORE INTO VRK.VendaCartaoPOS (Id, CartaoPOS_Id, PlanoAcerto_Id, Venda_Id) VALUES (67001, 67001, 67002, 67004);
INSERT IGNORE INTO VRK.Cheque (Id, DataHoraRegistro, Valor, NumeroCheque) VALUES (67001, '2027-09-20 10:00:00', 35, '670001');
INSERT IGNORE INTO VRK.VendaCheque (Id, Cheque_Id, PlanoAcerto_Id, Venda_Id) VALUES (67001, 67001, 67003, 67004);

-- Substitutions sold by sale 67004: money back, and an exempt one.
INSERT IGNORE INTO VRK.SubstituicaoIsencao (Id, Descricao, eMulta, eDiferenca) VALUES (67001, 'Isenção demonstração', 1, 1);
INSERT IGNORE INTO VRK.PassagemVinculo (Id, Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo)
  VALUES (67001, 67005, 67007, 3), (67002, 67006, 67007, 3);
INSERT IGNORE INTO VRK.VendaSubstituicao (Id, PassagemVinculo_Id, Venda_Id, TipoEmissao, SubstituicaoIsencao_Id,
    ValorDiferenca, ValorRestituirViaAgencia, DataHoraRegistro)
  VALUES (67001, 67001, 67004, 'Normal', NULL, -20, 20, '2027-09-20 10:00:00'),
         (67002, 67002, 67004, 'Normal', 67001, 0, 0, '2027-09-20 10:05:00');

-- The web-platform sale paid in cash.
INSERT IGNORE INTO KaPassagem.Pagamento (Id, Venda_Id, Tipo, Valor) VALUES (67001, 67005, 'money', 15);

-- A refund with a fine and an SCD paid out at another agency.
INSERT IGNORE INTO VRK.DevolucaoPassagem (Id, Numero, Confirmada, Situacao, Seccionamento_Id_AgenciaEmitente,
    Pessoa_Id_AgenteEmitente, DataOperacao, DataRegistro, HoraRegistro, CobrarMulta)
  VALUES (67001, 67001, 1, 'Devolução', 1, 67001, '2027-09-20', '2027-09-20', '11:30:00', 1),
         (67002, 67002, 1, 'SCD', 1, 67001, '2027-09-20', '2027-09-20', '11:45:00', 0);
INSERT IGNORE INTO VRK.DevolucaoPassagemItem (Id, DevolucaoPassagem_Id, MSGPA50_Id, ValorDinheiro, ValorCredito)
  VALUES (67001, 67001, 67005, 95, 0), (67002, 67002, 67006, 80, 0);
INSERT IGNORE INTO VRK.DevolucaoPassagemBaixaScd (Id, DevolucaoPassagemItem_Id, Seccionamento_Id, DataBaixa)
  VALUES (67001, 67002, 2202, '2027-09-20');

-- An ALP bought on the web with card brand code 41.
INSERT IGNORE INTO VRK.ALP (Id, Tipo, Seccionamento_Id_AgenciaEmitente, Confirmada, Numero, Emissor, DataRegistro)
  VALUES (67001, 'Internet', 1, 1, 67001, 'Site', '2027-09-20');
INSERT IGNORE INTO VRK.AlpTransacaoWEB (Id, ALP_Id, Situacao, TipoPagamento, Valor, Autorizadora, Parcelas,
    NumeroAutorizacao, DataRegistro)
  VALUES (67001, 67001, 'CON', 'C', 70, 41, 1, 'W67001', '2027-09-20');

-- Occurrences of the agent's cash.
INSERT IGNORE INTO VRK.OcorrenciaTipo (Id, Descricao, Tipo) VALUES (67001, 'Sangria de caixa', 'Caixa');
INSERT IGNORE INTO VRK.OcorrenciaMovimento (Id, OcorrenciaTipo_Id, Seccionamento_Id, Pessoa_Id, Empresa_Id,
    DataMovimento, Valor, Confirmado)
  VALUES (67001, 67001, 1, 67001, 2201, '2027-09-20', 30, 1), (67002, 67001, 1, 67001, 2201, '2027-09-20', -10, 1);

-- A wallet with an unused and a used credit. The unused one is what refund 67003 gave to
-- the wallet on 19/09/2027 (ticket 67008 of sale 67006, 50,00 paid in cash), outside the
-- closing's day.
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, DataOperacao,
    Pessoa_Id_Cliente, Sistema)
  VALUES (67006, 1, 'Venda', 1, '2027-09-12', '08:00:00', '2027-09-12', 67001, 'VRK');
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, Empresa, Viagem, Venda, Hora, CodAgExt,
    Operador, SitBilh, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, TipoBilh, CodLin, CodOrig, CodDes, Poltrona)
  VALUES (67008, '00001', 'VOUCHER', '001', '0000067008', '00001', '2027-10-05', '2027-09-12', '08:00:00', '0001',
          'C6701', 'D', 50, 0, 0, 0, 0, '01', '1000', '0001', '0120', '16');
INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id) VALUES (67006, 67006, 67008);
INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor, DataHoraRegistro)
  VALUES (67006, 67006, 'Dinheiro', 50, '2027-09-12 08:00:00');
INSERT IGNORE INTO VRK.DevolucaoPassagem (Id, Numero, Confirmada, Situacao, Seccionamento_Id_AgenciaEmitente,
    Pessoa_Id_AgenteEmitente, Pessoa_Id_Cliente, DataOperacao, DataRegistro, HoraRegistro, DataCaixa,
    RestituirCarteiraDigital, ValorRestituirViaAgencia)
  VALUES (67003, 67003, 1, 'Devolução', 1, 67001, 67001, '2027-09-19', '2027-09-19', '12:00:00', '2027-09-19', 1, 50);
INSERT IGNORE INTO VRK.DevolucaoPassagemItem (Id, DevolucaoPassagem_Id, MSGPA50_Id, ValorDinheiro, ValorCredito)
  VALUES (67003, 67003, 67008, 0, 50);
INSERT IGNORE INTO VRK.VendaPagamentoReembolso (Id, VendaPagamento_Id, Valor, DevolucaoPassagem_Id,
    DevolucaoPassagemItem_Id)
  VALUES (67003, 67006, 50, 67003, 67003);
INSERT IGNORE INTO VRK.CarteiraDigital (Id, Pessoa_Id) VALUES (67001, 67001);
INSERT IGNORE INTO VRK.CarteiraDigitalItem (Id, CarteiraDigital_Id, Tipo, Referencia_Id, Valor, Utilizado,
    DataHoraRegistro, DataValidade)
  VALUES (67001, 67001, 'Devolução', 67003, 50, 'Não', '2027-09-20 12:00:00', '2099-12-31 23:59:59'),
         (67002, 67001, 'Cashback', 67001, 20, 'Pagamento', '2027-09-19 12:00:00', '2099-12-31 23:59:59');

-- A card-programme account of the agency, inactive and after its active one (82001), so
-- the sale modules keep using that one; a confirmed sale on it.
INSERT IGNORE INTO VRK.SeccionamentoCartaoKacard (Id, Seccionamento_Id, Ativo) VALUES (98067, 1, 0);
INSERT IGNORE INTO VRK.VendaTransacaoCartao (Id, Tipo, SeccionamentoCartaoKacard_Id, Venda_Id, Valor,
    DataHoraRegistro)
  VALUES (67001, 'Venda', 98067, 67001, 100, '2027-09-20 08:00:00');
INSERT IGNORE INTO VRK.VendaTransacaoCartaoSituacao (Id, VendaTransacaoCartao_Id, Situacao, NSU, DataHoraTransacao)
  VALUES (67001, 67001, 'Confirmado', '67001', '2027-09-20 08:01:00');
