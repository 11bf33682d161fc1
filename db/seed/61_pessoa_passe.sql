-- Demo free passes of the person module, ids from 61000: an institution (Secretaria de
-- Assistência Demonstração) and three beneficiaries. Rita holds a confirmed pass usable
-- in SP, at the Campinas agency, with an open-ended period and the situation "Normal";
-- Otávio a confirmed digital pass without states or periods; Paula a confirmed pass that
-- requires a companion, with two disabled-passenger tickets ("06") on one trip, the first
-- linked (type 10) to its companion's ticket. Marta keeps a list of two passengers.
-- Idempotent.

INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Tipo, Telefone1, eMailWeb, eCliente) VALUES
  (61001, 'Secretaria de Assistência Demonstração', 'Secretaria Assistência', 'Juridica', '1130006100', NULL, 0),
  (61002, 'Rita Passe Livre', 'Rita', 'Fisica', '1130006101', NULL, 1),
  (61003, 'Otávio Passe Digital', 'Otávio', 'Fisica', '1130006102', NULL, 1),
  (61004, 'Paula Acompanhada', 'Paula', 'Fisica', '1130006103', NULL, 1),
  (61005, 'Marta Passageiros', 'Marta', 'Fisica', '1130006104', 'marta@exemplo.com.br', 1);
INSERT IGNORE INTO VRK.PessoaFisica (Id, Pessoa_Id, CPF, RG, DataNascimento, Sexo) VALUES
  (61002, 61002, '301.602.903-04', '61.002.000-1', '1975-04-04', 'Feminino'),
  (61003, 61003, '301.603.904-05', NULL, '1988-08-08', 'Masculino'),
  (61004, 61004, '301.604.905-06', NULL, '1992-02-12', 'Feminino'),
  (61005, 61005, '301.605.906-07', NULL, '1960-06-16', 'Feminino');

INSERT IGNORE INTO VRK.PessoaPasse (Id, DataEmissao, Numero, Tipo, Confirmado, Pessoa_Id_Beneficiario,
  Pessoa_Id_Instituicao, PasseLivreDigital, ObrigatorioAcompanhante, Obs) VALUES
  (61001, '2026-01-05', 'PLD-61001', 'Normal', 1, 61002, 61001, 0, 0, 'Passe estadual'),
  (61002, '2026-01-06', 'DIG-61002', 'Normal', 1, 61003, 61001, 1, 0, NULL),
  (61003, '2026-01-07', 'ACP-61003', 'Deficiente', 1, 61004, 61001, 0, 1, NULL);
INSERT IGNORE INTO VRK.PessoaPasseUF (Id, PessoaPasse_Id, UF_Id) VALUES (61001, 61001, 2201), (61002, 61003, 2201);
INSERT IGNORE INTO VRK.PessoaPasseSeccionamento (Id, PessoaPasse_Id, Seccionamento_Id) VALUES (61001, 61001, 2202);
INSERT IGNORE INTO VRK.Vigencia (Id, DataInicial, ObsInicial, DataFinal, ObsFinal) VALUES
  (61001, '2026-01-05', 'Emissão', NULL, NULL),
  (61002, '2026-01-07', 'Emissão', '2099-12-31', NULL);
INSERT IGNORE INTO VRK.PessoaPasseVigencia (Id, PessoaPasse_Id, Vigencia_Id) VALUES
  (61001, 61001, 61001), (61002, 61003, 61002);
INSERT IGNORE INTO VRK.PessoaPasseSituacao (Id, PessoaPasse_Id, Situacao, DataOperacao, HoraOperacao, Usuario_Id, Obs) VALUES
  (61001, 61001, 'Pendente', '2026-01-05', '09:00:00', 3002, NULL),
  (61002, 61001, 'Normal', '2026-01-05', '09:30:00', 3002, 'Documentos conferidos'),
  (61003, 61002, 'Normal', '2026-01-06', '10:00:00', 3002, NULL),
  (61004, 61003, 'Normal', '2026-01-07', '11:00:00', 3002, NULL);
INSERT IGNORE INTO VRK.PessoaPasseAcompanhante (Id, PessoaPasse_Id, Nome, Documento) VALUES
  (61001, 61003, 'Pedro Acompanhante', '61.004.000-2');

-- Paula's trip: two disabled-passenger tickets of her pass and the companion's ticket.
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Linha, Sentido, Saida, HorInic,
  HorPart, Viagem, Categ, CodOrig, CodDes, CodEmb, Desemb, Poltrona, SitBilh, TipoBilh, Tarifa, NomePass) VALUES
  (61001, '00001', '00001', '       BPE', '    1', '0000061001', '4000', '4000', '1', '2026-12-20', '08:00:00',
   '08:00:00', '2026-12-20', '001', '0001', '0045', '0001', '0045', '11', 'N', '06', 0, 'Paula Acompanhada'),
  (61002, '00001', '00001', '       BPE', '    1', '0000061002', '4000', '4000', '1', '2026-12-20', '08:00:00',
   '08:00:00', '2026-12-20', '001', '0001', '0045', '0001', '0045', '12', 'N', '06', 0, 'Paula Acompanhada'),
  (61003, '00001', '00001', '       BPE', '    1', '0000061003', '4000', '4000', '1', '2026-12-20', '08:00:00',
   '08:00:00', '2026-12-20', '001', '0001', '0045', '0001', '0045', '13', 'N', '06', 0, 'Pedro Acompanhante');
INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, Pessoa_Id) VALUES
  (61001, 61001, 61004), (61002, 61002, 61004), (61003, 61003, 61004);
INSERT IGNORE INTO VRK.PessoaPassePassagem (Id, PessoaPasse_Id, MSGPA50_Id) VALUES (61001, 61003, 61001), (61002, 61003, 61002);
INSERT IGNORE INTO VRK.PassagemVinculo (Id, Passagem_Id, Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES
  (61001, 61001, 61001, 61003, 10);

INSERT IGNORE INTO VRK.PessoaPassageiro (Id, Pessoa_Id, Nome, DocumentoTipo, DocumentoNumero, CPF, Telefone, Sexo,
  GrauRelacionamento, Brasileiro, DataNascimento) VALUES
  (61001, 61005, 'Júlia Passageira', 'RG', '61.005.000-1', '301.615.916-17', NULL, 'Feminino', 'Filha', 1, '1990-10-10'),
  (61002, 61005, 'Caio Passageiro', 'RG', '61.005.000-2', NULL, '11990006105', 'Masculino', 'Neto', 1, '2012-12-12');

INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('QtdMaxPasseLivreNormal', '2'),
  ('IdadeIdoso', '60'),
  ('IdadeIdosa', '60'),
  ('TipoSituacaoCadastralRFSucesso', '0,1,2'),
  ('BPeTipoAmbiente', '1'),
  ('APIv4URL', 'http://127.0.0.1:9/api/v4'),
  ('APIv4URLHomologacao', ''),
  ('TokenRDStationURL', 'http://127.0.0.1:9/token'),
  ('SegmentationsRDSationURL', 'http://127.0.0.1:9/segmentations'),
  ('EventsRDStationURL', 'http://127.0.0.1:9/events');

-- The companions a free pass may list (the server's default when the row is absent).
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('LimiteAcompanhantesPorPasse', '5');
