-- Demo data of the seat confirmation: the trip reason is not asked at confirmation, the
-- partial elderly fare of a trip inside one state is not special, the connection search
-- runs, and the demo agency numbers BP-e forms of trips leaving São Paulo. Present values
-- are never changed.
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('MotivoViagemObrigatorio', 'N'),
  ('IdosoParcialConexaoEstadual', 'N'),
  ('HabilitaPrecificacaoConexao', 'N');
INSERT IGNORE INTO VRK.SerieBilheteContador (Id, Agencia, Empresa, Modelo, Serie, UltimoBilhete) VALUES
  (81001, '0001', '00001', 'BPE0001SP', '7', 0);
