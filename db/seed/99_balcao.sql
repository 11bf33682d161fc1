-- Demo data of the counter sale that docs/sale.md walks through: a departure nobody else
-- sells on, a plain operator who can sell, and forms nobody holds. Only rows of their own
-- (ids 4600-4699, form numbers from 460001); no row of another file is changed.
--
-- - The 10:00 outbound of line 1000 (0001 Agência Central -> 0045 Campinas -> 0120 Pouso
--   Alegre), schedule 4601, runs every day of September 2030 only (so that no other day's
--   schedule list shows it) on the 48-seat layout 4002; on 2030-09-16 it runs as trip
--   4601. Line 1000's fares and its own pricing rule (0001 -> 0120, 30.00) price it.
-- - Operator "vendedor", password "velumar", of agency 0001 with the point-of-sale profile
--   "Operador" and an employee record (SAT code 4601), which a sale needs.
-- - Paper forms 00001 / BPR / 1 numbers 460001 to 460010 (the demo paper-form product),
--   in the stock of agency 0001 held by that operator: the walk sells 460001.
-- - Idempotent.

INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, Descricao, Sentido, HoraSaida, Tipo, TipoVeiculo_Id, MapaPoltrona_Id,
  Confirmado, VendaMultiplasTarifas, Seccionamento_Id_Referencia) VALUES
  (4601, 2201, '1000 ida 10:00 (balcão)', 'Ida', '10:00:00', 'Normal', 3101, 4002, 1, 0, 1);
INSERT IGNORE INTO VRK.Vigencia (Id, DataInicial, DataFinal) VALUES (4601, '2030-09-01', '2030-09-30');
INSERT IGNORE INTO VRK.Frequencia (Id, Descricao, Segunda, Terca, Quarta, Quinta, Sexta, Sabado, Domingo, Feriado) VALUES
  (4601, 'Diário (setembro de 2030)', 1, 1, 1, 1, 1, 1, 1, 'Incluir');
INSERT IGNORE INTO VRK.FrequenciaVigencia (Id, Frequencia_Id, Vigencia_Id) VALUES (4601, 4601, 4601);
INSERT IGNORE INTO VRK.HorarioFrequencia (Id, Horario_Id, Frequencia_Id) VALUES (4601, 4601, 4601);
INSERT IGNORE INTO VRK.HorarioItem (Id, Horario_Id, ComplementoRota_Id) VALUES
  (4601, 4601, 2201), (4602, 4601, 2202), (4603, 4601, 2203);
INSERT IGNORE INTO VRK.HorarioItemDetalhe (Id, HorarioItem_Id, Vigencia_Id) VALUES
  (4601, 4601, 4601), (4602, 4602, 4601), (4603, 4603, 4601);

INSERT IGNORE INTO VRK.Viagem (Id, MapaViagem, Horario_Id, DataSaida, HoraSaida, TipoVeiculo_Id, MapaPoltrona_Id) VALUES
  (4601, 4601, 4601, '2030-09-16', '10:00:00', 3101, NULL);
INSERT IGNORE INTO VRK.ViagemItem (Id, Viagem_Id, ComplementoRota_Id, TempoTotal) VALUES
  (4601, 4601, 2201, 0), (4602, 4601, 2202, 95), (4603, 4601, 2203, 210);

INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual) VALUES (4601, 'Vendedora de Balcão', 'Vendedora');
INSERT IGNORE INTO VRK.PessoaFuncionario (Id, Pessoa_Id, Codigo, CodigoSAT, TipoRMD, Ativo)
  VALUES (4601, 4601, '4601', '4601', '01', 1);
INSERT IGNORE INTO VRK.Usuarios
  (IdUser, Login, Senha, SenhaSHA512, Nome, Email, Tipo, Ativo, NaoExpirarSenha, Seccionamento_Id, Perfil,
   Pessoa_Id_Funcionario)
  VALUES (4601, 'vendedor', 'MRM129YVnB', SHA2('velumar', 512), 'Vendedora de Balcão',
          'vendedor@exemplo.com.br', 'U', 1, 1, 1, 3003, 4601);

-- The boarding list of agency 0001 for the walk's departure, opened by the back office and
-- held by the operator "vendedor" (boarding marks come only from the list's holder).
INSERT IGNORE INTO VRK.Embarque (Id, Agencia_Id, Seccionamento_Id, UsuarioAbertura_Id, DataHoraAbertura)
  VALUES (4601, 1, 1, 4601, '2030-09-16 09:30:00');
INSERT IGNORE INTO VRK.EmbarqueSituacao (Id, Embarque_Id, Situacao, Usuario_Id)
  VALUES (4601, 4601, 'Em andamento', 4601);

-- Paper forms of the walk, from a confirmed stock entry of their own.
INSERT IGNORE INTO VRK.EntradaEstoque (Id, Confirmada) VALUES (4601, 1);
INSERT IGNORE INTO VRK.EntradaEstoqueItem (Id, EntradaEstoque_Id, Produto_Id, NumeroInicial, NumeroFinal, DataValidade)
  VALUES (4601, 4601, 8001, 460001, 460010, '2099-12-31 23:59:59');
INSERT IGNORE INTO VRK.ProdutoIndividual (Id, Produto_Id, Numero, Seccionamento_Id, Pessoa_Id_Funcionario,
                                          EntradaEstoque_Id)
  WITH RECURSIVE n(i) AS (SELECT 460001 UNION ALL SELECT i + 1 FROM n WHERE i < 460010)
  SELECT 4600 + (i - 460000), 8001, i, 1, 4601, 4601 FROM n;
