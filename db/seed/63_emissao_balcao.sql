-- Demo data of tickets issued at the counter beside an existing ticket: forms 1-50 of
-- pre-printed product 63601 "EXC63" (model EXC63, series 63) at agency 0001; passenger
-- ticket 63601 (00001/PAS63/63/1, issuer "PASSAPORTE") with a complement, for an excess
-- baggage ticket; contingency ticket 63602 (00001/PAS63/63/2) with its linked child ticket
-- 63603 and a discount item, for a substitution; open sales 63601 and 63602 of agency
-- 0001. Agency 0001 issues vouchers under company 00001 and has printer VK610001 at point
-- of sale 2 (61_estoque.sql, 82_registro.sql); agency 9701 has a voucher issuer and 9702
-- none (97_bpe_pacotes.sql). Idempotent.

INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('BPeHabilitado_Seccionamento', 'N');

INSERT IGNORE INTO VRK.Embalagem (Id, Descricao, Quantidade, Divisivel) VALUES (63601, 'Pacote de 10 excessos', 10, 0);
INSERT IGNORE INTO VRK.ModeloImpresso (Id, Codigo) VALUES (63601, 'EXC63');
INSERT IGNORE INTO VRK.SerieImpresso (Id, Codigo) VALUES (63601, '63');
INSERT IGNORE INTO VRK.Produto (Id, Codigo, Descricao, Embalagem_Id, Pessoa_Id_Empresa, Tipo, ControlaEstoque,
                                Numerado, Consumivel) VALUES
  (63601, 'EXC63', 'Passagem de excesso de bagagem', 63601, 2201, 'Impresso', 1, 1, 0);
INSERT IGNORE INTO VRK.ProdutoImpresso (Id, Produto_Id, Tipo, SubTipo, Informatizado, NumeroInicial, NumeroFinal,
                                        ModeloImpresso_Id, SerieImpresso_Id) VALUES
  (63601, 63601, 'Passagem', 'Normal', 0, 1, 50, 63601, 63601);
INSERT IGNORE INTO VRK.ProdutoIndividual (Id, Produto_Id, Numero, Seccionamento_Id)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50)
  SELECT 63600 + i, 63601, i, 1 FROM n;

INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Linha, Sentido, Categ, Saida,
                                  HorInic, Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, NomePass, NumDoc,
                                  OrgExp, Fone, TipLin, Class, TipoSI, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, SitBilh,
                                  TipoBilh, TipVenda, CodAgExt, Agencia, Operador, OperConf, Venda, Hora) VALUES
  (63601, '00001', '00001', '     PAS63', '   63', '0000000001', '0101', '0101', '1', '01', '2026-03-10', '08:00:00',
   '2026-03-10', '08:00:00', '11', '0001', '0045', '0001', '0045', 'Passageira Excesso', 'X1234567', 'PASSAPORTE',
   '1133334444', '2', '01', '01', 60.00, 1.50, 3.00, 2.00, 0, 'N', '01', '1', '0001', '0001', 'Z9', 'Z9',
   '2026-03-09', '10:00:00'),
  (63602, '00001', '00001', '     PAS63', '   63', '0000000002', '0101', '0101', '1', '01', '2026-03-10', '08:00:00',
   '2026-03-10', '08:00:00', '12', '0001', '0045', '0001', '0045', 'Passageiro Contingência', '7654321', 'RG',
   '1133335555', '2', '01', '01', 60.00, 1.50, 3.00, 2.00, 0, 'N', '01', '1', '0001', '0001', 'C1', 'C1',
   '2026-03-09', '10:05:00'),
  (63603, '00001', '00001', '     PAS63', '   63', '0000000003', '0101', '0101', '1', '01', '2026-03-10', '08:00:00',
   '2026-03-10', '08:00:00', '12', '0001', '0045', '0001', '0045', 'Criança Contingência', '', 'OUTROS',
   '1133335555', '2', '01', '01', 0, 0, 0, 0, 0, 'N', '08', '1', '0001', '0001', 'C1', 'C1', '2026-03-09', '10:06:00');
INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, Viagem_Id, TarifaReal, TarifaPromocional, TarifaTipo,
                                             ValorTotalPago) VALUES
  (63601, 63601, NULL, 60.00, 60.00, 'Cheia', 60.00),
  (63602, 63602, NULL, 60.00, 60.00, 'Cheia', 60.00);
INSERT IGNORE INTO VRK.PassagemVinculo (Id, Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES (63601, 63602, 63603, 2);
INSERT IGNORE INTO DaROD.DescontoItem (Id, Desconto_Id, Empresa, Modelo, Serie, Bilhete, Tipo, ValorDesconto) VALUES
  (63601, 1, '00001', 'PAS63', '63', '0000000002', 'Efetivo', 6.00);

INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Seccionamento_Id, DataOperacao) VALUES
  (63601, 0, 1, '2026-03-09'), (63602, 0, 1, '2026-03-09');

-- Travel insurance beside a linked ticket: ticket 63604 (00001/PAS63/63/4, insured for
-- 3.50) to link in open sale 63603; agency 0001 numbers its vouchers of company 00001 on
-- the demo series (80_vendas.sql), and certificates 63601-63603 of company 00001 are free.
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Linha, Sentido, Categ, Saida,
                                  HorInic, Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, NomePass, NumDoc,
                                  OrgExp, Fone, TipLin, Class, TipoSI, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, SitBilh,
                                  TipoBilh, TipVenda, CodAgExt, Agencia, Operador, OperConf, Venda, Hora) VALUES
  (63604, '00001', '00001', '     PAS63', '   63', '0000000004', '0101', '0101', '1', '01', '2026-03-10', '08:00:00',
   '2026-03-10', '08:00:00', '14', '0001', '0045', '0001', '0045', 'Passageira Segurada', '2345678', 'RG',
   '1133336666', '2', '01', '01', 60.00, 3.50, 3.00, 2.00, 0, 'N', '01', '1', '0001', '0001', '3001', '3001',
   '2026-03-09', '10:10:00');
INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, Viagem_Id, TarifaReal, TarifaPromocional, TarifaTipo,
                                             ValorTotalPago) VALUES
  (63604, 63604, NULL, 60.00, 60.00, 'Cheia', 60.00);
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Seccionamento_Id, DataOperacao) VALUES (63603, 0, 1, '2026-03-09');
INSERT IGNORE INTO VRK.SeguroViagemCertificado (Id, EmpresaCodigo, Numero, Serie, Certificado, NumeroSorte) VALUES
  (63601, '00001', 'SV-063601', 'B', 63601, '06361'),
  (63602, '00001', 'SV-063602', 'B', 63602, '06362'),
  (63603, '00001', 'SV-063603', 'B', 63603, '06363');
