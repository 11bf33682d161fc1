-- Demo data of agency boardings, baggage tags, commissions and partner closings (ids
-- 68501-68599). Idempotent.
--
-- Boarding: trip 68501 of line 6851 leaves agency 0001 at 09:00 on 21/09/2027 (to agency
-- 6101). Its agency boarding 68501 is open ("Pendente"); ticket 68501 (seat 10) has boarded,
-- ticket 68502 has no seat and its history says seat 23 was lost as a no-show. Baggage tag
-- forms: company 00001, model ETQD, series 85, numbers 1-10 at agency 0001. The profile
-- "Supervisor de embarque" (user "supervisor68", password "velumar") may open a closed
-- boarding (actConcluirEmbarqueConfigurado).
--
-- Commissions: partner agencies 6851 "Parceira Centro" and 6852 "Parceira Rodoviária" sold
-- tickets of 100,00 and 50,00 on 20/09/2027; the stand-in procedure gives them 10 % of the
-- fare under rule 68201.
--
-- Partner closing: agency 6851 has a free closing of August 2027 with cash -50,00 and a
-- closing of September 2027 with cash 100,00 over two days (30,00 and 70,00): carrying the
-- balance in leaves it -50,00/50,00, its days -30,00/0,00 and -20,00/50,00.

INSERT IGNORE INTO VRK.Linha (Id, Codigo) VALUES (68501, '6851');
INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, Descricao, Sentido, HoraSaida)
  VALUES (68501, 68501, 'Demonstração embarque', 'Ida', '09:00:00');
INSERT IGNORE INTO VRK.Viagem (Id, Horario_Id, DataSaida, HoraSaida, TipoVeiculo_Id, Confirmado)
  VALUES (68501, 68501, '2027-09-21', '09:00:00', 1, 1);
INSERT IGNORE INTO VRK.Embarque (Id, Agencia_Id, Viagem_Id, Tipo, UsuarioAbertura_Id, DataHoraAbertura)
  VALUES (68501, 1, 68501, 'Agência', 3001, '2027-09-21 08:30:00');
INSERT IGNORE INTO VRK.EmbarqueSituacao (Id, Embarque_Id, Situacao, Usuario_Id, Obs, DataHoraRegistro)
  VALUES (68501, 68501, 'Pendente', 3001, 'Gerado automaticamente pelo VRK XE.', '2027-09-21 08:30:00');
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, Empresa, CodLin, Sentido, Saida, HorInic,
    CodEmb, Desemb, SitBilh, Viagem, TipoBilh, Poltrona, NomePass, NumDoc)
  VALUES (68501, '00001', 'BPE', '001', '0000068501', '00001', '6851', '1', '2027-09-21', '09:00:00', '0001',
          '6101', 'N', '2027-09-21', '01', '10', 'Passageiro Embarcado', '6850101'),
         (68502, '00001', 'BPE', '001', '0000068502', '00001', '6851', '1', '2027-09-21', '09:00:00', '0001',
          '6101', 'N', '2027-09-21', '01', NULL, 'Passageiro Sem Poltrona', '6850102');
INSERT IGNORE INTO DaROD.MSATA63 (Id, cCodigo, cMod, cSerie, cBilhet, cOrdem, mOp)
  VALUES (68501, '00001', 'BPE', '001', '0000068502', '01',
          CONCAT('Operação.....: Embarque não realizado', CHAR(10), 'Data.........: 21/09/2027', CHAR(10),
                 'Poltrona.....: 23'));
INSERT IGNORE INTO VRK.EmbarqueItem (Id, Embarque_Id, MSGPA50_Id, Usuario_Id, DataHoraEmbarque)
  VALUES (68501, 68501, 68501, 3001, '2027-09-21 08:45:00');

INSERT IGNORE INTO VRK.ModeloImpresso (Id, Codigo) VALUES (68501, 'ETQD');
INSERT IGNORE INTO VRK.SerieImpresso (Id, Codigo) VALUES (68501, '85');
INSERT IGNORE INTO VRK.Produto (Id, Codigo, Descricao, Pessoa_Id_Empresa, Tipo, ControlaEstoque, Numerado,
                                Consumivel)
  VALUES (68501, 'ETQD85', 'Etiqueta de bagagem', 2201, 'Impresso', 1, 1, 0);
INSERT IGNORE INTO VRK.ProdutoImpresso (Id, Produto_Id, Tipo, SubTipo, Informatizado, NumeroInicial, NumeroFinal,
                                        ModeloImpresso_Id, SerieImpresso_Id)
  VALUES (68501, 68501, 'Etiqueta', 'Normal', 0, 1, 10, 68501, 68501);
INSERT IGNORE INTO VRK.ProdutoIndividual (Id, Produto_Id, Numero, Seccionamento_Id)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)
  SELECT 68500 + i, 68501, i, 1 FROM n;

INSERT IGNORE INTO VRK.Usuarios (IdUser, Login, Nome, Tipo, Ativo) VALUES (68550, NULL, 'Supervisor de embarque', 'P', 1);
INSERT IGNORE INTO VRK.Usuarios
  (IdUser, Login, Senha, SenhaSHA512, Nome, Tipo, Ativo, NaoExpirarSenha, Seccionamento_Id, Perfil)
  VALUES (68551, 'supervisor68', 'MRM129YVnB', SHA2('velumar', 512), 'Supervisor de embarque', 'U', 1, 1, 1, 68550);
INSERT IGNORE INTO VRK.Permissoes (Id, IdUser, Modulo, ObjName, Bloqueio)
  VALUES (68501, 68550, 'ZUVIVO', 'actConcluirEmbarqueConfigurado', 0);

INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, GlobusCodigoParceiro)
  VALUES (68551, '6851', 'Parceira Centro', 'GP6851'), (68552, '6852', 'Parceira Rodoviária', 'GP6852');
INSERT IGNORE INTO VRK.Comissao (Id, Descricao) VALUES (68201, 'Comissão parceira');
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, Empresa, CodAgExt, SitBilh, TipoBilh, Tarifa,
    Venda, Hora)
  VALUES (68551, '00001', 'BPE', '001', '0000068551', '00001', '6851', 'N', '01', 100, '2027-09-20', '10:00:00'),
         (68552, '00001', 'BPE', '001', '0000068552', '00001', '6852', 'N', '01', 50, '2027-09-20', '11:00:00');

INSERT IGNORE INTO VRK.FechamentoParceiro (Id, Empresa_Id, Seccionamento_Id, DataFechamentoInicial,
    DataFechamentoFinal, ValorEmDinheiro)
  VALUES (68551, 2201, 68551, '2027-08-01', '2027-08-31', -50),
         (68552, 2201, 68551, '2027-09-01', '2027-09-30', 100);
INSERT IGNORE INTO VRK.FechamentoParceiroItem (Id, FechamentoParceiro_Id, DataFechamento, ValorEmDinheiro)
  VALUES (68551, 68552, '2027-09-01', 30), (68552, 68552, '2027-09-02', 70);
