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

-- Reservations recorded at the demo agency for the demo company take their numbers from
-- this series (model "RESERVA").
INSERT IGNORE INTO VRK.SerieBilheteContador (Id, Agencia, Empresa, Modelo, Serie, UltimoBilhete)
  VALUES (86001, '0001', '00001', 'RESERVA', '86', 0);

-- Fiscal printing at the demo agency: printer VK860001 on point of sale 1 of company 00001,
-- a ticket printed on it and paid by plans 14 (3x) and 39 (sale 86004), and a free one.
INSERT IGNORE INTO VRK.ECF (Id, Seccionamento_Id) VALUES (86001, 1);
INSERT IGNORE INTO VRK.ECFItem (Id, ECF_Id, Serial, PDV, Pessoa_Id, Sequencial, Serie, Porta,
    NumeroBilhete) VALUES (86001, 86001, 'VK860001', 1, 2201, 1, '1', 'COM1', 0);
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, Sistema)
  VALUES (86004, 1, 'Venda', 1, '2026-01-12', '10:00:00', 'VRK');
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Linha, Sentido, Saida, HorInic,
    Viagem, HorPart, Categ, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Operador, Tarifa, Seguro, TaxaEmb,
    Pedagio, Balsa, TipoBilh, SitBilh, NomePass, Venda, Hora)
  VALUES
  (86004, '00001', '00001', '  ECF00011', '    1', '0000086004', '1000', '1000', '1', '2026-02-02', '08:00:00',
   '2026-02-02', '08:00:00', '01', '23', '0001', '0120', '0001', '0120', '0001', '3001', 100.00, 0, 0, 0, 0, '01',
   'N', 'HELENA DEMO', '2026-01-12', '10:00:00'),
  (86005, '00001', '00001', '  ECF00011', '    1', '0000086005', '1000', '1000', '1', '2026-02-02', '08:00:00',
   '2026-02-02', '08:00:00', '01', '24', '0001', '0120', '0001', '0120', '0001', '3001', 0, 0, 0, 0, 0, '11',
   'N', 'IVO DEMO', '2026-01-12', '10:00:00');
INSERT IGNORE INTO VRK.VendaItemECF (Id, Venda_Id, MSGPA50_Id, NumeroECF, COO, CCF, ECFItem_Id)
  VALUES (86004, 86004, 86004, 'VK860001', 1201, 801, 86001), (86005, 86004, 86005, 'VK860001', 1202, 802, 86001);
INSERT IGNORE INTO VRK.PlanoAcerto (Id, PlanoPagto_Id, Valor, ValorPago, PessoaEmpresa_Id)
  VALUES (86004, 14, 60.00, 60.00, NULL), (86005, 39, 40.00, 40.00, NULL);
INSERT IGNORE INTO VRK.VendaPlanoAcerto (Id, Venda_Id, PlanoAcerto_Id) VALUES (86004, 86004, 86004), (86005, 86004, 86005);
INSERT IGNORE INTO VRK.AcertoTEF (Id, Descricao, DataRegistro, HoraRegistro, NSU, NSUComprovante, QtdParcela, Venda_Id,
    Valor, Agencia, TipoTransacao, TipoCartao, NumeroCartao, Comprovante1Via, Comprovante2Via)
  VALUES (86004, 'Cartão crédito', '2026-01-12', '10:00:00', '860004', '860004', 3, 86004, 60.00, '0001', 'Venda', 1,
          '5500 00** **** ****', 'VIA CLIENTE 860004', 'VIA LOJA 860004');
INSERT IGNORE INTO VRK.PlanoAcertoTEF (Id, PlanoAcerto_Id, AcertoTEF_Id) VALUES (86004, 86004, 86004);

-- The receipt heading: company 00001 issues in SP under its own legal entity.
UPDATE VRK.Seccionamento SET Endereco = 'Rua da Estação, 100' WHERE Id = 1 AND Endereco IS NULL;
INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual) VALUES (86001, 'Viação Demonstração Ltda', 'Viação Demo');
INSERT IGNORE INTO VRK.PessoaJuridica (Id, Pessoa_Id, CNPJ, TipoPessoa) VALUES (86001, 86001, '11222333000181', 'J');
INSERT IGNORE INTO VRK.CNPJCentralizador (Id, PessoaEmpresa_Id, PessoaJuridica_Id, UF_Id) VALUES (86001, 2201, 86001, 2201);

-- Terminal CAIXA-86 of the demo agency prints the two ticket products on two printers.
INSERT IGNORE INTO VRK.SeccionamentoPDV (Id, Seccionamento_Id, Terminal) VALUES (86001, 1, 'CAIXA-86');
INSERT IGNORE INTO VRK.ProdutoImpressora (Id, Produto_Id, SeccionamentoPDV_Id, Impressora)
  VALUES (86001, 8001, 86001, 'MATRICIAL-86'), (86002, 8002, 86001, 'BOBINA-86');

-- Contract sales: approved contracts of both kinds and an open sale (86006) of a
-- requisitioned ("02") and a discount-customer ("14") ticket.
INSERT IGNORE INTO VRK.Contrato (Id, Pessoa_Id_Cliente, TipoContrato, StatusContrato)
  VALUES (86001, 86001, 'Requisição', 'Aprovado'), (86002, 86001, 'Cliente com desconto', 'Aprovado');
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, Sistema)
  VALUES (86006, 0, 'Venda', 1, '2026-01-12', '11:00:00', 'VRK');
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Linha, Sentido, Saida, HorInic,
    Viagem, HorPart, Categ, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Operador, Tarifa, Seguro, TaxaEmb,
    Pedagio, Balsa, TipoBilh, SitBilh, NomePass, NumReq, Venda, Hora)
  VALUES
  (86006, '00001', '00001', '       BPE', '    1', '0000086006', '1000', '1000', '1', '2026-02-02', '08:00:00',
   '2026-02-02', '08:00:00', '01', '25', '0001', '0120', '0001', '0120', '0001', '3001', 100.00, 0, 0, 0, 0, '02',
   'N', 'JOANA DEMO', 'REQ-86', '2026-01-12', '11:00:00'),
  (86007, '00001', '00001', '       BPE', '    1', '0000086007', '1000', '1000', '1', '2026-02-02', '08:00:00',
   '2026-02-02', '08:00:00', '01', '26', '0001', '0120', '0001', '0120', '0001', '3001', 90.00, 0, 0, 0, 0, '14',
   'N', 'KAUE DEMO', NULL, '2026-01-12', '11:00:00');
INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id) VALUES (86006, 86006, 86006), (86007, 86006, 86007);

-- PIX vouchers are issued under company 00086, numbered from the demo agency's series.
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('EmpresaVoucherPix', '00086');
INSERT IGNORE INTO VRK.SerieBilheteContador (Id, Agencia, Empresa, Modelo, Serie, UltimoBilhete)
  VALUES (86002, '0001', '00086', 'VOUCHER', '86', 0);
