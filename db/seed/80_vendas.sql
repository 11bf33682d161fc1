-- Demo data of the sales module: the demo operator's profile holds the sale permissions
-- the seat confirmation asks for, and a normal free pass may be used twice a day.
-- Idempotent: reloading changes nothing.

INSERT INTO VRK.Permissoes (IdUser, Modulo, ObjName, Bloqueio)
  SELECT 3001, 'ZUVIVO', o.ObjName, 0
    FROM (SELECT 'actMarcarPassagemCortesia' AS ObjName
          UNION ALL SELECT 'actConfirmarPassagemConexao'
          UNION ALL SELECT 'actPermitirUsarImpressoVencido') AS o
   WHERE NOT EXISTS (SELECT 1 FROM VRK.Permissoes p
                      WHERE p.IdUser = 3001 AND p.Modulo = 'ZUVIVO' AND p.ObjName = o.ObjName);

INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('QtdMaxPasseLivreNormal', '2');

-- Paper ticket forms 1000-1099 (model BPR, series 1) and a computerised series (model BPI,
-- series 2, five forms) of the demo company at the demo agency, held by the demo agent,
-- from a confirmed stock entry valid until 2099.
INSERT IGNORE INTO VRK.Embalagem (Id, Descricao, Divisivel) VALUES (8001, 'Bloco de passagens', 1);
INSERT IGNORE INTO VRK.ModeloImpresso (Id, Codigo) VALUES (8001, 'BPR'), (8002, 'BPI');
INSERT IGNORE INTO VRK.SerieImpresso (Id, Codigo) VALUES (8001, '1'), (8002, '2');
INSERT IGNORE INTO VRK.Produto (Id, Codigo, Descricao, Embalagem_Id, Pessoa_Id_Empresa, Tipo, ControlaEstoque,
                                Numerado, Consumivel) VALUES
  (8001, 'PASS-BPR-1', 'Passagem rodoviária', 8001, 2201, 'Impresso', 1, 1, 0),
  (8002, 'PASS-BPI-2', 'Passagem informatizada', 8001, 2201, 'Impresso', 1, 1, 0);
INSERT IGNORE INTO VRK.ProdutoImpresso (Id, Produto_Id, Tipo, SubTipo, Informatizado, NumeroInicial, NumeroFinal,
                                        ModeloImpresso_Id, SerieImpresso_Id) VALUES
  (8001, 8001, 'Passagem', 'Normal', 0, 1000, 1099, 8001, 8001),
  (8002, 8002, 'Passagem', 'Normal', 1, 1, 5, 8002, 8002);
INSERT IGNORE INTO VRK.EntradaEstoque (Id, Confirmada) VALUES (8001, 1);
INSERT IGNORE INTO VRK.EntradaEstoqueItem (Id, EntradaEstoque_Id, Produto_Id, NumeroInicial, NumeroFinal, DataValidade)
  VALUES (8001, 8001, 8001, 1000, 1099, '2099-12-31 23:59:59'), (8002, 8001, 8002, 1, 5, '2099-12-31 23:59:59');
INSERT IGNORE INTO VRK.ProdutoIndividual (Id, Produto_Id, Numero, Seccionamento_Id, Pessoa_Id_Funcionario,
                                          EntradaEstoque_Id)
  WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n WHERE i < 1099)
  SELECT 8000 + (i - 1000) + 1, 8001, i, 1, 3001, 8001 FROM n;
INSERT IGNORE INTO VRK.ProdutoIndividual (Id, Produto_Id, Numero, Seccionamento_Id, Pessoa_Id_Funcionario,
                                          EntradaEstoque_Id) VALUES
  (8201, 8002, 1, 1, 3001, 8001), (8202, 8002, 2, 1, 3001, 8001), (8203, 8002, 3, 1, 3001, 8001),
  (8204, 8002, 4, 1, 3001, 8001), (8205, 8002, 5, 1, 3001, 8001);
INSERT IGNORE INTO VRK.BPeEmpresa (Id, Empresa_Codigo, CNPJ, RazaoSocial) VALUES
  (8001, '00001', '11222333000181', 'Viação Demonstração Ltda');
INSERT IGNORE INTO VRK.BPeEmpresaSeccionamento (Id, BPeEmpresa_Id, Empresa_Codigo, Seccionamento_Id) VALUES
  (8001, 8001, '00001', 1);
INSERT IGNORE INTO VRK.SerieBilheteContador (Id, Agencia, Empresa, Modelo, Serie, UltimoBilhete) VALUES
  (8001, '0001', '00001', 'BPE0001', '1', 0), (8002, '0001', '00001', 'VOUCHER', '1', 0);

-- A recorded ticket of the demo company with an effective discount, and a seat lock on
-- seat 7 of line 1000 on the demo day.
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, CodLin, Sentido, Saida, HorInic, Viagem,
                                  Poltrona, TipoBilh, SitBilh, Tarifa, TaxaEmb, Seguro, Pedagio, Balsa, NomePass)
  VALUES (8001, '00001', '       BPR', '    1', '0000001000', '1000', '1', '2027-06-15', '08:00:00', '4001',
          '06', '10', 'N', 80.00, 4.50, 1.20, 2.30, 0, 'Passageira de Demonstração');
INSERT IGNORE INTO DaROD.DescontoItem (Id, Desconto_Id, Empresa, Modelo, Serie, Bilhete, Tipo, ValorDesconto) VALUES
  (8001, 0, '00001', 'BPR', '1', '0000001000', 'Efetivo', 8.00);
UPDATE VRK.ProdutoIndividual SET Utilizado = 1 WHERE Id = 8001;
INSERT IGNORE INTO DaROD.MSGPA90 (Id, Agencia, Agente, Linha, DataSaida, HoraSaida, Sentido, Embarque, Desembarque,
                                  Poltrona, dGrav, cHoraGr, Sistema)
  VALUES (8001, '0001', '0001', '1000', '2027-06-15', '08:00:00', 'Ida', '0001', '0120', 7, '2027-06-14',
          '10:00:00', 'VRK');

-- A promotional rule of its own ticket type whose special seats 5 and 12 sit on the demo
-- trip 4001, and a normal free pass of the demo operator's person.
INSERT IGNORE INTO VRK.TipoBilhete (Codigo, Descricao, Id) VALUES ('P1', 'Promoção de demonstração', 8001);
INSERT IGNORE INTO VRK.VendaBilhete (Id, TipoBilhete_Codigo, TipoBilhete_Id, DataInicial, DataFinal, Confirmado)
  VALUES (8001, 'P1', 8001, '2027-01-01', '2027-12-31', 1);
INSERT IGNORE INTO VRK.ViagemPoltronaEspecial (Id, Viagem_Id, Tipo, Quantidade, VendaBilhete_Id) VALUES
  (8001, 4001, 'Ação promocional', 2, 8001);
INSERT IGNORE INTO VRK.ViagemPoltronaEspecialNumero (Id, ViagemPoltronaEspecial_Id, Poltrona) VALUES
  (8001, 8001, '5'), (8002, 8001, '12');
INSERT IGNORE INTO VRK.PessoaPasse (Id, Numero, Tipo, Confirmado, Pessoa_Id_Beneficiario, Pessoa_Id_Instituicao)
  VALUES (8001, 'PL-8001', 'Normal', 1, 3001, 3001);

-- The passenger-rule check of a marked seat: no line blocked, students not served, no
-- state lists, two hours of delay, military and child quotas of Rondônia and Amazonas,
-- two partial young seats, no category limits. Present values are never changed.
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('BloqueioInternacionalPorLinha', ''),
  ('BloqueioInternacionalPorAgencia', 'N'),
  ('HabilitarAtendimentoDeEstudante', 'N'),
  ('UFPermissaoAtendimentoDeficienteParcial', ''),
  ('UFPermissaoAtendimentoEstudanteParcial', ''),
  ('UFPermissaoAtendimentoCrianca10Anos', ''),
  ('UFPermissaoAtendimentoMilitar', ''),
  ('MaxAtrasoConfirmarPassagem', '120'),
  ('MinAntConfPasIdosoParcialEmRondonia', '60'),
  ('QtdPoltronaEspecialMilitar_RO', '2'),
  ('QtdPoltronaEspecialMilitar_AM', '2'),
  ('MinAntConfPasMilitar_RO', '180'),
  ('MinAntConfPasMilitar_AM', '180'),
  ('MaxPasJovemParcial', '2'),
  ('CategoriaNaoMarcaIdosoParcial', ''),
  ('CategoriaVendaMelhorIdade', ''),
  ('AutorizarRecursoDesembarqueAposDestino', 'N');
