-- Demo data of the discount module: its own pricing rule and discount rules on line
-- 1000 (0001 to 0120), per-seat discounts, coupons and a discount authorised for one
-- ticket form of company 00001.

INSERT IGNORE INTO VRK.PrecificacaoRegra (Id, Viagem_Id, Origem_Id, Destino_Id, Preco, PrecoApOtimo, PrecoApNenhum)
  VALUES (5101, NULL, 1, 2203, 0, 45.00, 30.00);
INSERT IGNORE INTO VRK.DescontoRegra (Id, Tipo, Descricao, Percentagem, TipoTarifa, Linha_Codigo) VALUES
  (5101, 'Efetivo', 'Desconto antecipado', 10, 'Líquida', '1000'),
  (5102, 'Limite', 'Limite da agência', 20, 'Cheia', '1000');
INSERT IGNORE INTO VRK.DescontoPoltrona (Id, Linha_Codigo, Poltrona, Percentagem) VALUES
  (5101, '1000', 12, 10), (5102, '1000', 13, 20);

-- BEMVINDO10: 10 % at any agency, all day; NOITE15: 15 % from 22:00 to 02:00 at 0001
-- only, at most 3 uses there; UNICO20: one purchase per person.
INSERT IGNORE INTO VRK.CupomDesconto (Id, Cupom, Confirmado, Emissor, Tipo, Percentagem, DescontoMaximoPermitido,
  TipoDesconto, VendaEmAberto, DataVigenciaInicial, DataVigenciaFinal, HoraVigenciaInicial, HoraVigenciaFinal,
  QuantidadeMaxima, QuantidadeMaximaLimite, SomenteUnicaCompra) VALUES
  (5101, 'BEMVINDO10', 1, 1, 1, 10, 50.00, 1, 1, '2020-01-01', '2040-12-31', '00:00:00', '00:00:00', 0, 0, 0),
  (5102, 'NOITE15', 1, 1, 1, 15, 30.00, 1, 0, '2020-01-01', '2040-12-31', '22:00:00', '02:00:00', 0, 1, 0),
  (5103, 'UNICO20', 1, 1, 1, 20, 40.00, 1, 0, '2020-01-01', '2040-12-31', '00:00:00', '00:00:00', 0, 0, 1);
INSERT IGNORE INTO VRK.CupomDescontoAgencia (Id, CupomDesconto_Id, Seccionamento_Id, QuantidadeMaxima) VALUES
  (5101, 5102, 1, 3);

-- Ticket form 1001 (model BPE, series 1) of company 00001: 12.50 authorised at 0001 for
-- the stretch 0001 to 0120, any trip.
INSERT IGNORE INTO VRK.Produto (Id, Codigo, Descricao, Pessoa_Id_Empresa) VALUES (5101, 'BPE1', 'Bilhete BPE', 2201);
INSERT IGNORE INTO VRK.ModeloImpresso (Id, Codigo) VALUES (5101, 'BPE');
INSERT IGNORE INTO VRK.SerieImpresso (Id, Codigo) VALUES (5101, '1');
INSERT IGNORE INTO VRK.ProdutoImpresso (Id, Produto_Id, ModeloImpresso_id, SerieImpresso_id) VALUES (5101, 5101, 5101, 5101);
INSERT IGNORE INTO VRK.ProdutoIndividual (Id, Produto_Id, Numero) VALUES (5101, 5101, 1001);
INSERT IGNORE INTO VRK.DescontoAutorizado (Id, Confirmado, ValorDescontoAutorizado, ProdutoIndividual_Id, Viagem_Id,
  Seccionamento_Id_Origem, Seccionamento_Id_Destino, Seccionamento_Id_Embarque, Seccionamento_Id_Desembarque,
  Seccionamento_Id_Solicitante) VALUES (5101, 1, 12.50, 5101, NULL, 1, 2203, 1, 2203, 1);
