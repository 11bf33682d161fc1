-- The fast route's parameters: the cash-payment reduction percentage and the insurer that
-- records a travel-insurance voucher (1: the certificate insurer).
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('PercentualReducaoVendaDinheiroOuDebitoTEF', '5'),
  ('FornecedorSeguroViagem', '1');

-- A free pass whose type requires a companion (Deficiente), in force, with its companion:
-- the beneficiary and companion rows of a fast-route packet name it.
INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Tipo) VALUES
  (85010, 'Ana Passe Acompanhada', 'Ana', 'Fisica');
INSERT IGNORE INTO VRK.PessoaFisica (Id, Pessoa_Id, CPF, RG, DataNascimento, Sexo) VALUES
  (85010, 85010, '385.010.000-10', '85.010.000-1', '1990-03-10', 'Feminino');
INSERT IGNORE INTO VRK.PessoaPasse (Id, DataEmissao, Numero, Tipo, Confirmado, Pessoa_Id_Beneficiario,
  Pessoa_Id_Instituicao, PasseLivreDigital, ObrigatorioAcompanhante, Obs) VALUES
  (85010, '2026-01-10', 'ACP-85010', 'Deficiente', 1, 85010, 61001, 0, 1, 'Passe com acompanhante');
INSERT IGNORE INTO VRK.Vigencia (Id, DataInicial, ObsInicial, DataFinal, ObsFinal) VALUES
  (85010, '2026-01-10', 'Emissão', '2099-12-31', NULL);
INSERT IGNORE INTO VRK.PessoaPasseVigencia (Id, PessoaPasse_Id, Vigencia_Id) VALUES (85010, 85010, 85010);
INSERT IGNORE INTO VRK.PessoaPasseSituacao (Id, PessoaPasse_Id, Situacao, DataOperacao, HoraOperacao, Usuario_Id, Obs)
  VALUES (85010, 85010, 'Normal', '2026-01-10', '09:00:00', 3002, NULL);
INSERT IGNORE INTO VRK.PessoaPasseAcompanhante (Id, PessoaPasse_Id, Nome, Documento) VALUES
  (85010, 85010, 'Bruno Acompanhante', '85.010.000-2');

-- A loyalty rule a fast-route row may carry (Fidelidade_Id), percentage off the fare.
INSERT IGNORE INTO VRK.Fidelidade (Id, Descricao, Tipo, Valor, VendaEmAberto, VendaAntecipada, Seccionamento_Id, Ativo)
  VALUES (85001, 'Fidelidade rápida 5%', 'P', 5.00, 1, 1, 1, 1);

-- The open sale of agency 0001 that the seat-guard races record their fast-route tickets
-- into: a recording names a sale that exists.
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id) VALUES (85002, 0, 'Venda', 1);
