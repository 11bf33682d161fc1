-- Demo data of the form stock: forms 1-200 of a ticket product in indivisible packages of
-- 50 at the demo agency 0001 (whose shipments record inventory movements), a destination
-- agency, a partner agency with a contract in force and one whose contract is not, an
-- administrative garage, a conductor with a trip, a saved shipment of each kind, the demo
-- agent holding computerised forms, and two fiscal printers of different companies on
-- point of sale 2 of agency 0001. Idempotent: reloading changes nothing.

INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('SeccGeraInventarioEstoque', '0001');

INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, Tipo, Administrativo) VALUES
  (61501, '6101', 'Agência Destino Estoque', 'Agência', 0),
  (61502, '6102', 'Turismo Com Contrato', 'Agência de Turismo', 0),
  (61503, '6103', 'Terceirizada Sem Contrato', 'Agência Terceirizada', 0),
  (61504, '6104', 'Garagem Administrativa', 'Garagem', 1);
INSERT IGNORE INTO VRK.SeccionamentoContrato (Id, Seccionamento_Id, Situacao, DataInicial, DataFinal) VALUES
  (61501, 61502, 'Ativo', '2020-01-01', '2099-12-31'),
  (61502, 61503, 'Inativo', '2020-01-01', '2099-12-31');

-- The conductor, who takes forms on the demo trip 4001.
INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual) VALUES (61501, 'Cobrador de Demonstração', 'Cobrador Demo');
INSERT IGNORE INTO VRK.PessoaFuncionario (Id, Pessoa_Id, Codigo, CodigoSAT, TipoRMD, Ativo)
  VALUES (61501, 61501, '6101', '6101', '01', 1);

INSERT IGNORE INTO VRK.Embalagem (Id, Descricao, Quantidade, Divisivel) VALUES
  (61501, 'Pacote de 50 passagens', 50, 0),
  (61502, 'Bloco informatizado', 1, 1);
INSERT IGNORE INTO VRK.ModeloImpresso (Id, Codigo) VALUES (61501, 'EST'), (61502, 'ESTI');
INSERT IGNORE INTO VRK.SerieImpresso (Id, Codigo) VALUES (61501, '61');
INSERT IGNORE INTO VRK.Produto (Id, Codigo, Descricao, Embalagem_Id, Pessoa_Id_Empresa, Tipo, ControlaEstoque,
                                Numerado, Consumivel) VALUES
  (61501, 'EST61', 'Passagem em pacote', 61501, 2201, 'Impresso', 1, 1, 0),
  (61502, 'ESTI61', 'Passagem informatizada estoque', 61502, 2201, 'Impresso', 1, 1, 0);
INSERT IGNORE INTO VRK.ProdutoImpresso (Id, Produto_Id, Tipo, SubTipo, Informatizado, NumeroInicial, NumeroFinal,
                                        ModeloImpresso_Id, SerieImpresso_Id) VALUES
  (61501, 61501, 'Passagem', 'Normal', 0, 1, 200, 61501, 61501),
  (61502, 61502, 'Passagem', 'Normal', 1, 1, 10, 61502, 61501);
INSERT IGNORE INTO VRK.EntradaEstoque (Id, Confirmada) VALUES (61501, 1);
INSERT IGNORE INTO VRK.EntradaEstoqueItem (Id, EntradaEstoque_Id, Produto_Id, NumeroInicial, NumeroFinal, DataValidade)
  VALUES (61501, 61501, 61501, 1, 200, '2099-12-31 00:00:00'), (61502, 61501, 61502, 1, 10, '2099-12-31 00:00:00');
INSERT IGNORE INTO VRK.ProdutoIndividual (Id, Produto_Id, Numero, Seccionamento_Id, EntradaEstoque_Id)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
  SELECT 61500 + i, 61501, i, 1, 61501 FROM n;
-- The demo agent (employee code 0001) holds the computerised forms 1-10.
INSERT IGNORE INTO VRK.ProdutoIndividual (Id, Produto_Id, Numero, Seccionamento_Id, Pessoa_Id_Funcionario,
                                          EntradaEstoque_Id)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)
  SELECT 61700 + i, 61502, i, 1, 3001, 61501 FROM n;
INSERT IGNORE INTO VRK.ProdutoImpressora (Id, Produto_Id, SeccionamentoPDV_Id, Impressora)
  VALUES (61501, 61502, 1, 'Impressora Estoque');

-- A saved shipment of each kind, neither confirmed.
INSERT IGNORE INTO VRK.RemessaEstoque (Id, Lote, Seccionamento_Id_Origem, Seccionamento_Id_Destino, DataRemessa,
                                       HoraRemessa, Confirmada) VALUES
  (61501, 'LOTE-61', 1, 61501, '2026-01-10', '10:00:00', 0);
INSERT IGNORE INTO VRK.RemessaEstoqueItem (Id, RemessaEstoque_Id, Produto_Id, NumeroInicial, NumeroFinal, DataValidade)
  VALUES (61501, 61501, 61501, 151, 200, '2099-12-31');
INSERT IGNORE INTO VRK.RemessaEstoqueCob (Id, Seccionamento_Id_Origem, Seccionamento_Id_Destino, Pessoa_Id_Cobrador,
                                          DataRemessa, HoraRemessa, Confirmada) VALUES
  (61501, 1, 2203, 61501, '2026-01-10', '11:00:00', 0);
INSERT IGNORE INTO VRK.RemessaEstoqueCobItem (Id, RemessaEstoqueCob_Id, Produto_Id, NumeroInicial, NumeroFinal)
  VALUES (61501, 61501, 61501, 101, 150);
INSERT IGNORE INTO VRK.RemessaEstoqueCobViagem (Id, RemessaEstoqueCob_Id, Viagem_Id) VALUES (61501, 61501, 4001);
INSERT IGNORE INTO VRK.RemessaEstoqueAgente (Id, Tipo, Seccionamento_Id, Pessoa_Id_AgenteOrigem,
                                             Pessoa_Id_AgenteDestino, DataRemessa, HoraRemessa, Confirmada) VALUES
  (61501, 'Transferência', 1, NULL, 3001, '2026-01-10', '12:00:00', 0);
INSERT IGNORE INTO VRK.RemessaEstoqueAgenteItem (Id, RemessaEstoqueAgente_Id, Produto_Id, NumeroInicial, NumeroFinal)
  VALUES (61501, 61501, 61501, 51, 100);

-- Point of sale 2 of agency 0001 prints on two fiscal printers, one per company.
INSERT IGNORE INTO VRK.ECF (Id, Seccionamento_Id) VALUES (61501, 1);
INSERT IGNORE INTO VRK.ECFItem (Id, ECF_Id, Pessoa_Id, Serial, Porta, PDV, Sequencial, Serie, NumeroBilhete,
                                TipoECF, ModeloECF, MarcaECF) VALUES
  (61501, 61501, 2201, 'VK610001', 'COM1', 2, 1, '61', 500, 'ECF-IF', 'MP-4000', 'Demo'),
  (61502, 61501, 2202, 'VK610002', 'COM2', 2, 2, '62', 700, 'ECF-IF', 'MP-4000', 'Demo');
