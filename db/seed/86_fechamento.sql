-- Demo data of the sale closing checks (ids 86000-86999). Idempotent.
--   sale 86001: one BP-e ticket paid in cash, open;
--   sale 86002: one BP-e ticket paid by link, approved, open;
--   sale 86003: one BP-e ticket settled by plans 14 (credit card, 3x) and 39 (PIX), open.

INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, Sistema)
  VALUES (86001, 0, 'Venda', 1, '2026-01-12', '09:00:00', 'VRK'),
         (86002, 0, 'Venda', 1, '2026-01-12', '09:10:00', 'VRK'),
         (86003, 0, 'Venda', 1, '2026-01-12', '09:20:00', 'VRK');

INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Sentido, Saida, HorInic,
    Categ, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa,
    TipoBilh, SitBilh, NomePass, Venda)
  VALUES
  (86001, '00001', '00001', '       BPE', '    1', '0000086001', '1000', '1', '2026-02-02', '08:00:00', '01', '20',
   '0001', '0120', '0001', '0120', '0001', 100.00, 0, 0, 0, 0, '01', 'N', 'ELISA DEMO', '2026-01-12'),
  (86002, '00001', '00001', '       BPE', '    1', '0000086002', '1000', '1', '2026-02-02', '08:00:00', '01', '21',
   '0001', '0120', '0001', '0120', '0001', 100.00, 0, 0, 0, 0, '01', 'N', 'FABIO DEMO', '2026-01-12'),
  (86003, '00001', '00001', '       BPE', '    1', '0000086003', '1000', '1', '2026-02-02', '08:00:00', '01', '22',
   '0001', '0120', '0001', '0120', '0001', 150.00, 0, 0, 0, 0, '01', 'N', 'GIL DEMO', '2026-01-12');

INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id)
  VALUES (86001, 86001, 86001), (86002, 86002, 86002), (86003, 86003, 86003);

INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor, DataHoraRegistro)
  VALUES (86001, 86001, 'Dinheiro', 100.00, '2026-01-12 09:00:00'),
         (86002, 86002, 'Pagamento por link', 100.00, '2026-01-12 09:10:00');
INSERT IGNORE INTO VRK.VendaPagamentoSituacao (Id, VendaPagamento_Id, Situacao) VALUES (86002, 86002, 'Aprovado');

INSERT IGNORE INTO VRK.PlanoAcerto (Id, PlanoPagto_Id, Valor, ValorPago, PessoaEmpresa_Id)
  VALUES (86001, 14, 100.00, 100.00, NULL), (86002, 39, 50.00, 50.00, NULL);
INSERT IGNORE INTO VRK.VendaPlanoAcerto (Id, Venda_Id, PlanoAcerto_Id) VALUES (86001, 86003, 86001), (86002, 86003, 86002);
INSERT IGNORE INTO VRK.AcertoTEF (Id, Descricao, DataRegistro, HoraRegistro, NSU, NSUComprovante, QtdParcela, Venda_Id,
    Valor, Agencia, TipoTransacao, TipoCartao, NumeroCartao)
  VALUES (86001, 'Cartão crédito', '2026-01-12', '09:20:00', '860001', '860001', 3, 86003, 100.00, '0001', 'Venda', 1,
          '4111 11** **** ****');
INSERT IGNORE INTO VRK.PlanoAcertoTEF (Id, PlanoAcerto_Id, AcertoTEF_Id) VALUES (86001, 86001, 86001);

-- TEF codes: row 1 of each table stands for a code the server does not know.
INSERT IGNORE INTO VRK.RedeTEF (Id, Codigo, Descricao) VALUES (1, NULL, 'Não informada'), (86001, '05', 'Rede demo');
INSERT IGNORE INTO VRK.BandeiraTEF (Id, Codigo, Descricao) VALUES (1, NULL, 'Não informada'), (86001, '01', 'Bandeira demo');
INSERT IGNORE INTO VRK.GrupoTEF (Id, Codigo, Descricao) VALUES (1, NULL, 'Não informado'), (86001, '10', 'Crédito'),
  (86002, '20', 'Débito'), (86003, '30', 'PIX');
INSERT IGNORE INTO VRK.SubGrupoTEF (Id, Codigo, Descricao) VALUES (1, NULL, 'Não informado'), (86001, '01', 'À vista'),
  (86002, '03', 'Parcelado');
