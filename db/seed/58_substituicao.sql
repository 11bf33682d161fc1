-- Substitution demo (company 00001, agency 0001, operator admin = user 3002, employee 3001):
--   sale 58001: BP-e ticket 58001 (ANA TROCA, 2099-02-10 10:00), paid 60.00 cash, 40.00 PIX
--     and 10.00 from a cashback credit of the wallet 58001, with its child 58002 and its
--     insurance voucher 58003 (insurance record 58001);
--   open sale 58002: the new BP-e ticket 58010 of the same passenger on 2099-02-12, with the
--     exemption 58001 (fine waived) -> ConfirmarSubstituicaoDePassagem_V5 as in
--     docs/operations.md;
--   open sale 58003: the new BP-e ticket 58011 of another passenger (BRUNO NOVO);
--   sale 58004: the contract ticket 58020 (type "02") and open sale 58005 with its new ticket
--     58021 -> the requisitioned exchange (contract 58001, requisition 58001).
-- The first member's notice of an exchange goes from Substituicao_EnviarEmail_Remetente
-- (95_pagamento.sql) to this recipient.
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('MaxAntDesmarcarPassagem', '180'),
  ('Substituicao_EnviarEmail_Destinatario', 'trocas@velumar.example');

INSERT IGNORE INTO VRK.Pessoa (Id, Nome, Tipo) VALUES (58001, 'ANA TROCA', 'Fisica'), (58002, 'BRUNO NOVO', 'Fisica');
INSERT IGNORE INTO VRK.PessoaFisica (Id, Pessoa_Id, CPF) VALUES (58001, 58001, '58001580105'), (58002, 58002, '86288366757');

INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, Sistema,
    Pessoa_Id_Cliente) VALUES
  (58001, 1, 'Venda', 1, '2026-02-01', '09:00:00', 'VRK', 58001),
  (58002, 0, 'Venda', 1, '2026-02-01', '09:30:00', 'VRK', 58001),
  (58003, 0, 'Venda', 1, '2026-02-01', '09:30:00', 'VRK', 58002),
  (58004, 1, 'Venda', 1, '2026-02-01', '09:00:00', 'VRK', NULL),
  (58005, 0, 'Venda', 1, '2026-02-01', '09:30:00', 'VRK', NULL);
INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor) VALUES
  (58001, 58001, 'Dinheiro', 60.00), (58002, 58001, 'Pix', 40.00), (58003, 58001, 'Carteira digital', 10.00),
  (58004, 58004, 'Requisição', 100.00);

INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodAgExt, CodEmb, Desemb, CodOrig, CodDes,
    CodLin, Sentido, Saida, HorInic, Viagem, HorPart, Poltrona, Tarifa, TaxaEmb, TipoBilh, SitBilh, NomePass, NumDoc,
    Venda)
  VALUES
    (58001, '00001', '00001', ' BPE0001SP', '  001', '0000058001', '0001', '0001', '0120', '0001', '0120', '1000', '1',
     '2099-02-10', '10:00:00', '2099-02-10', '10:00:00', '21', 100.00, 10.00, '01', 'N', 'ANA TROCA', '390533447',
     '2026-02-01'),
    (58002, '00001', '00001', ' BPE0001SP', '  001', '0000058002', '0001', '0001', '0120', '0001', '0120', '1000', '1',
     '2099-02-10', '10:00:00', '2099-02-10', '10:00:00', '22', 50.00, 0.00, '08', 'N', 'CAIO TROCA', '', '2026-02-01'),
    (58003, '00001', '00001', '   VOUCHER', '    1', '0000058003', '0001', '0001', '0120', '0001', '0120', '1000', '1',
     '2099-02-10', '10:00:00', '2099-02-10', '10:00:00', NULL, 5.00, 0.00, '27', 'N', 'ANA TROCA', '', '2026-02-01'),
    (58010, '00001', '00001', ' BPE0001SP', '  001', '0000058010', '0001', '0001', '0120', '0001', '0120', '1000', '1',
     '2099-02-12', '10:00:00', '2099-02-12', '10:00:00', '23', 110.00, 10.00, '01', 'N', 'ANA TROCA', '390533447',
     '2026-02-01'),
    (58011, '00001', '00001', ' BPE0001SP', '  001', '0000058011', '0001', '0001', '0120', '0001', '0120', '1000', '1',
     '2099-02-10', '10:00:00', '2099-02-10', '10:00:00', '24', 100.00, 10.00, '01', 'N', 'BRUNO NOVO', '862883667',
     '2026-02-01'),
    (58020, '00001', '00001', ' BPE0001SP', '  001', '0000058020', '0001', '0001', '0120', '0001', '0120', '1000', '1',
     '2099-02-10', '10:00:00', '2099-02-10', '10:00:00', '25', 100.00, 0.00, '02', 'N', 'CARLA CONTRATO', '',
     '2026-02-01'),
    (58021, '00001', '00001', ' BPE0001SP', '  001', '0000058021', '0001', '0001', '0120', '0001', '0120', '1000', '1',
     '2099-02-11', '10:00:00', '2099-02-11', '10:00:00', '26', 100.00, 0.00, '02', 'N', 'CARLA CONTRATO', '',
     '2026-02-01');
INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, Pessoa_Id, Passageiro_Id) VALUES
  (58001, 58001, 58001, 58001), (58002, 58002, 58001, 0), (58003, 58003, 58001, 0), (58010, 58010, 58001, 58001),
  (58011, 58011, 58002, 58002), (58020, 58020, NULL, NULL), (58021, 58021, NULL, NULL);
INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id) VALUES
  (58001, 58001, 58001), (58002, 58001, 58002), (58003, 58001, 58003), (58010, 58002, 58010), (58011, 58003, 58011),
  (58020, 58004, 58020), (58021, 58005, 58021);

INSERT IGNORE INTO VRK.PassagemVinculo (Id, Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES
  (58001, 58001, 58002, 2), (58002, 58001, 58003, 11);
INSERT IGNORE INTO VRK.SeguroViagemPassagem (Id, Passagem_Id) VALUES (58001, 58003);

-- The 10.00 of the wallet payment came from the cashback of an earlier ticket of hers:
-- ticket 58000 of sale 58000, paid 200.00 in cash and travelled.
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, Sistema,
    Pessoa_Id_Cliente) VALUES (58000, 1, 'Venda', 1, '2026-01-20', '09:00:00', 'VRK', 58001);
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodAgExt, CodOrig, CodDes, Tarifa,
    TaxaEmb, TipoBilh, SitBilh, NomePass, Venda)
  VALUES (58000, '00001', '00001', ' BPE0001SP', '  001', '0000058000', '0001', '0001', '0120', 200.00, 0, '01', 'N',
          'ANA TROCA', '2026-01-20');
INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id) VALUES (58000, 58000, 58000);
INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor) VALUES (58000, 58000, 'Dinheiro', 200.00);
INSERT IGNORE INTO VRK.CarteiraDigital (Id, Pessoa_Id) VALUES (58001, 58001);
INSERT IGNORE INTO VRK.CarteiraDigitalSituacao (Id, CarteiraDigital_Id, Usuario_Id, Situacao, Obs)
  VALUES (58001, 58001, 3002, 'Normal', 'Inclusão automática Velumar PDV');
INSERT IGNORE INTO VRK.CarteiraDigitalItem (Id, CarteiraDigital_Id, Usuario_Id, Seccionamento_Id, Referencia_Id, Tipo,
    Valor, Utilizado, DataHoraRegistro, DataValidade, Observacao)
  VALUES (58001, 58001, 3002, 1, 58000, 'Cashback', 10.00, 'Pagamento', '2026-01-20 10:00:00', '2099-12-31',
          'Cashback demo da troca');
INSERT IGNORE INTO VRK.CarteiraDigitalItemCashback (Id, CarteiraDigitalItem_Id, Cashback_Id, Passagem_Id, Percentual,
    Ativo, Sistema, DataHoraRegistro)
  VALUES (58001, 58001, 1, 58000, 5.0, 1, 'VRK', '2026-01-20 10:00:00');
INSERT IGNORE INTO VRK.CarteiraDigitalItemVendaPagamento (Id, CarteiraDigitalItem_Id, VendaPagamento_Id)
  VALUES (58001, 58001, 58003);

-- The fine of the exchange to 58010 is waived.
INSERT IGNORE INTO VRK.SubstituicaoIsencao (Id, Descricao, MSGPA50_Id, Seccionamento_Id, Usuario_Id, Motivo, eMulta,
    eDiferenca, eTrecho, DataHoraRegistro)
  VALUES (58001, 'Troca autorizada', 58010, 1, 3002, 'Cliente remarcou por doença', 1, 0, 0, '2026-02-01 09:20:00');

-- Insurance certificates of the company for the new tickets' vouchers.
INSERT IGNORE INTO VRK.SeguroViagemCertificado (Id, EmpresaCodigo, Numero, Serie, Certificado, NumeroSorte) VALUES
  (58001, '00001', 'SV-058001', 'T', 58001, 'S58001'), (58002, '00001', 'SV-058002', 'T', 58002, 'S58002');
