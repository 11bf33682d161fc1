-- Demo data of the counter sale that docs/sale.md walks through: a departure nobody else
-- sells on, a plain operator who can sell, and forms nobody holds. Only rows of their own
-- (ids 4600-4699, form numbers from 460001); of another file's rows only the value of the
-- parameter HabilitarFechamentoDeTurno changes, once it is bound to agency 4602 alone (see
-- the end of the file), which leaves it off for every other agency.
--
-- - The 10:00 outbound of line 1000 (0001 Agência Central -> 0045 Campinas -> 0120 Pouso
--   Alegre), schedule 4601, runs every day of September 2030 only (so that no other day's
--   schedule list shows it) on the 48-seat layout 4002; on 2030-09-16 it runs as trip
--   4601. Line 1000's fares and its own pricing rule (0001 -> 0120, 30.00) price it.
-- - Operator "vendedor", password "velumar", of agency 0001 with the point-of-sale profile
--   "Operador", a grant of her own to transfer onto a dearer schedule, and an employee
--   record (SAT code 4601), which a sale needs.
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
-- A grant of her own beyond the profile's: moving a ticket onto a schedule of a higher least
-- fare (the walk's transfer), which the plain "operador" of the same profile may not.
INSERT INTO VRK.Permissoes (IdUser, Modulo, ObjName, Bloqueio)
  SELECT 4601, 'ZUVIVO', 'actMarcarPassagemTarifaMaior', 0
   WHERE NOT EXISTS (SELECT 1 FROM VRK.Permissoes p
                      WHERE p.IdUser = 4601 AND p.Modulo = 'ZUVIVO' AND p.ObjName = 'actMarcarPassagemTarifaMaior');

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

-- The closing of the walk: agency 4602 "Agência do Caixa de Turno", the one demo agency that
-- keeps agents' cash sessions (HabilitarFechamentoDeTurno is on for it alone: the parameter
-- is bound to it and every other agency reads it off), its terminal CAIXA-46 (disk serial
-- DEMO-0046), its operator "caixaturno" (password "velumar", employee 4602) and the ticket
-- 00001 / BPE / 1 / 0000004621 sold there (fare 40,00 and boarding fee 5,00, paid 45,00 in
-- cash, an open ticket), which the walk tries to refund once the operator's cash is closed.
INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, Localidade_Id) VALUES
  (4602, '4602', 'Agência do Caixa de Turno', 2201);
INSERT INTO VRK.SeccionamentoSituacao (Seccionamento_Id, Situacao)
  SELECT 4602, 'Ativa' FROM DUAL
  WHERE NOT EXISTS (SELECT 1 FROM VRK.SeccionamentoSituacao WHERE Seccionamento_Id = 4602);
INSERT IGNORE INTO VRK.SeccionamentoPdv (Id, Seccionamento_Id, Terminal, NumeroHD, Pdv) VALUES
  (4602, 4602, 'CAIXA-46', 'DEMO-0046', 1);
INSERT IGNORE INTO VRK.SerieBilheteContador (Id, Agencia, Empresa, Modelo, Serie, UltimoBilhete) VALUES
  (4602, '4602', '00001', 'VOUCHER', '1', 460200);
-- The company whose vouchers the agency issues (the refund's fine voucher).
INSERT IGNORE INTO VRK.SeccionamentoAgenciadora (Id, Seccionamento_Id, Pessoa_Id_Empresa) VALUES (4602, 4602, 2201);
INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual) VALUES (4602, 'Caixa de Turno', 'Caixa');
INSERT IGNORE INTO VRK.PessoaFuncionario (Id, Pessoa_Id, Codigo, CodigoSAT, TipoRMD, Ativo)
  VALUES (4602, 4602, '4602', '4602', '01', 1);
INSERT IGNORE INTO VRK.Usuarios
  (IdUser, Login, Senha, SenhaSHA512, Nome, Email, Tipo, Ativo, NaoExpirarSenha, Seccionamento_Id, Perfil,
   Pessoa_Id_Funcionario)
  VALUES (4602, 'caixaturno', 'MRM129YVnB', SHA2('velumar', 512), 'Caixa de Turno',
          'caixaturno@exemplo.com.br', 'U', 1, 1, 4602, 3003, 4602);
INSERT IGNORE INTO VRK.ParametroSeccionamento (Id, Parametro_Id, Seccionamento_Id)
  SELECT 4602, Id, 4602 FROM VRK.Parametro WHERE Nome = 'HabilitarFechamentoDeTurno';
UPDATE VRK.Parametro SET Valor = 'S' WHERE Nome = 'HabilitarFechamentoDeTurno'
  AND EXISTS (SELECT 1 FROM VRK.ParametroSeccionamento WHERE Id = 4602 AND Seccionamento_Id = 4602);
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataOperacao, DataRegistro, HoraRegistro,
    Pessoa_Id_Vendedor, Usuarios_Id, Sistema)
  VALUES (4621, 1, 'Venda', 4602, '2026-12-01', '2026-12-01', '09:30:00', 4602, 4602, 'VRK');
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, CodOrig, CodDes, CodEmb,
    Desemb, CodAgExt, Agencia, Operador, Tarifa, TaxaEmb, Seguro, Pedagio, Balsa, TipoBilh, SitBilh, NomePass, NumDoc,
    Venda, Hora, Viagem, HorPart, Poltrona, Sentido)
  VALUES (4621, '00001', '00001', '       BPE', '    1', '0000004621', '1000', '0001', '0120', '0001', '0120', '4602',
          '4602', '4602', 40.00, 5.00, 0, 0, 0, '01', 'N', 'TADEU TURNO', '44455566677', '2026-12-01', '09:30:00',
          NULL, NULL, NULL, '1');
INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, TarifaReal, ValorTotalPago) VALUES
  (4621, 4621, 40.00, 45.00);
INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id) VALUES (4621, 4621, 4621);
INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor) VALUES (4621, 4621, 'Dinheiro', 45.00);
