-- Demo data of printing (ids 88000-88999). Idempotent.
--   report 88001 "Vendas por agência" with three columns, one stored twice;
--   payment plans cash, credit and debit card and PIX.

INSERT IGNORE INTO VRK.Geralst (Codigo, Numero, Titulo, SubTitulo, Alias, `SQL`, LPP, Formulario, Fonte,
    LinDetalhe, Traco, QteColunas, Quebra1, NewPage1, Cabecalho, QtdLinhas, TotalLinhas, Documento)
  VALUES (88001, 88001, 'Vendas por agência', 'Resumo diário', 'Vendas',
          'SELECT Agencia, Bilhetes, Total FROM VendasDia', 66, 1, 10, 1, 1, 3, 'Agencia', 1, 1, 60, 0, 0);
INSERT IGNORE INTO VRK.Geradet (Id, Relatorio, Ordem, NomeCampo, TituloCampo, MascCampo, SizeCampo, Linha, Coluna,
    Imprimir, Totalizar, Tipo, Contar, Negrito, Direita, Cor, Quebra)
  VALUES (88001, 88001, 1, 'Agencia', 'Agência', '', 30, 1, 1, 1, 0, 'S', 'N', 1, 0, 0, 1),
         (88002, 88001, 2, 'Bilhetes', 'Bilhetes', '#,##0', 8, 1, 32, 1, 1, 'I', 'S', 0, 1, 0, 0),
         (88003, 88001, 3, 'Total', 'Total', '#,##0.00', 12, 1, 42, 1, 1, 'C', 'N', 0, 1, 0, 0),
         (88004, 88001, 3, 'Total', 'Total', '#,##0.00', 12, 1, 42, 1, 1, 'C', 'N', 0, 1, 0, 0);

INSERT IGNORE INTO VRK.PlanoPagto (Id, Descricao) VALUES
  (10, 'Dinheiro'), (14, 'Cartão de crédito'), (15, 'Cartão de débito'), (39, 'PIX');

-- Promotional ticket type P8: the newest confirmed rule that asks for a message prints
-- "Promoção Verão"; a newer confirmed rule without the print flag and a newest
-- unconfirmed one do not count. Type P9 has only an unconfirmed rule.
INSERT IGNORE INTO VRK.TipoBilhete (Codigo, Descricao, Id) VALUES
  ('P8', 'Promoção impressa de demonstração', 88001), ('P9', 'Promoção não confirmada', 88002);
INSERT IGNORE INTO VRK.VendaBilhete (Id, TipoBilhete_Id, Confirmado, ImprimirBilheteMensagem, BilheteMensagem) VALUES
  (88001, 88001, 1, 1, 'Promoção Verão'), (88002, 88001, 1, 0, 'Promoção Inverno'),
  (88003, 88001, 0, 1, 'Promoção rascunho'), (88004, 88002, 0, 1, 'Promoção rascunho');

-- The ticket form of the demo paper forms 1000-1099 (company 00001, model BPR, series 1):
-- legal line, title, passenger, trip, line, fare, total, payment, taxes and the form key
-- with its reprint mark; printed on "Impressora-Caixa-01" at the demo terminal 1 (the
-- computerised series BPI 2 on the same printer).
INSERT IGNORE INTO VRK.Formulario (Id, Descricao, Altura, Largura, LPP) VALUES
  (88001, 'Bilhete de passagem rodoviária', 110, 210, '33');
INSERT IGNORE INTO VRK.FormularioCampo (Id, Formulario_Id, Nome, Superior, Esquerda, Prefixo, Sufixo, FonteTamanho,
    FonteNegrito, FonteItalico, FonteSublinhado, Imprimir, FormatarValor) VALUES
  (88001, 88001, 'Tipo', 1, 2, '', '', 10, 1, 0, 0, 1, 0),
  (88002, 88001, 'BilheteDeEmbarque', 1, 40, '', '', 10, 1, 0, 0, 1, 0),
  (88003, 88001, 'NomePassageiro', 3, 2, 'Passageiro: ', '', 9, 0, 0, 0, 1, 0),
  (88004, 88001, 'DocumentoPassageiro', 3, 60, 'Doc.: ', '', 9, 0, 0, 0, 1, 0),
  (88005, 88001, 'Linha_Codigo', 5, 2, 'Linha ', '', 9, 0, 0, 0, 1, 0),
  (88006, 88001, 'Linha_Descricao', 5, 14, '', '', 9, 0, 0, 0, 1, 0),
  (88007, 88001, 'DataViagem', 7, 2, 'Data: ', '', 9, 0, 0, 0, 1, 0),
  (88008, 88001, 'HoraViagem', 7, 20, 'Hora: ', '', 9, 0, 0, 0, 1, 0),
  (88009, 88001, 'Poltrona', 7, 40, 'Poltrona: ', '', 9, 1, 0, 0, 1, 0),
  (88010, 88001, 'ValorTarifa', 9, 2, 'Tarifa R$ ', '', 9, 0, 0, 0, 1, 1),
  (88011, 88001, 'ValorTotal', 9, 40, 'Total R$ ', '', 9, 1, 0, 0, 1, 1),
  (88012, 88001, 'TipoPagamento', 11, 2, 'Pagamento: ', '', 8, 0, 0, 0, 1, 0),
  (88013, 88001, 'ICMS', 12, 2, '', '', 8, 0, 0, 0, 1, 0),
  (88014, 88001, 'Outros', 12, 40, '', '', 8, 0, 0, 0, 1, 0),
  (88015, 88001, 'DescricaoSAT', 14, 2, '', '', 7, 0, 1, 0, 1, 0),
  (88016, 88001, 'ObservacaoInterna', 15, 2, '', '', 7, 0, 0, 0, 0, 0);
INSERT IGNORE INTO VRK.ProdutoFormulario (Id, Produto_Id, Formulario_Id, NumeroInicial, NumeroFinal) VALUES
  (88001, 8001, 88001, 1000, 1099), (88002, 8002, 88001, 1, 5);
INSERT IGNORE INTO VRK.ProdutoImpressora (Id, Produto_Id, SeccionamentoPDV_Id, Impressora) VALUES
  (88001, 8001, 1, 'Impressora-Caixa-01'), (88002, 8002, 1, 'Impressora-Caixa-01');

-- Lines whose code, description, first departure and prefix the forms leave blank, and
-- the share of the fare the Rondônia ICMS is worked out on.
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('LinhaNaoImprimePrefixo', '8800;8801'),
  ('ReducaoBaseCalculoRO', '80');

-- A ticket to print: form 1088 of the demo paper forms, line 1000 from the central agency
-- to Pouso Alegre on 2027-07-20, seat 12, fare 45,00 and boarding fee 3,50, in the
-- confirmed sale 88001.
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, TipLin, Sentido, Saida,
    HorInic, HorPart, Viagem, Venda, Hora, Poltrona, TipoBilh, Tipo, SitBilh, Categ, Tarifa, TaxaEmb, Seguro,
    Pedagio, Balsa, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Operador, NomePass, NumDoc, OrgExp)
  VALUES (88001, '00001', '00001', '       BPR', '    1', '0000001088', '1000', '1', '1', '2027-07-20',
          '20:00:00', '20:00:00', '2027-07-20', '2027-07-10', '10:15:00', '12', '01', '0', 'N', '01', 45.00, 3.50,
          0, 0, 0, '0001', '0120', '0001', '0120', '0001', '0001', 'Passageiro de Demonstração', '12345678',
          'SSP');
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Seccionamento_Id) VALUES (88001, 1, 1);
INSERT IGNORE INTO VRK.VendaItem (Id, Venda_Id, ProdutoIndividual_Id, MSGPA50_Id) VALUES (88001, 88001, 8089, 88001);
