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
