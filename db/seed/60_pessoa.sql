-- Demo data of the person module: a physical customer (Ana, CPF 452.319.870-59, on the
-- allow list, with a residential address, an e-mail preference row, a refund account, a
-- passenger and an elderly registration), a legal customer (Transportes Demonstração,
-- CNPJ 45.997.418/0001-53), a young and a student registration, a customer blocked by a
-- confirmed debt (Bruno) and one whose newest confirmed debt was cancelled (Carla), the
-- score weights and the first-name genders. Ids from 6000 keep clear of other seed
-- files. Idempotent.

INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Telefone1, Telefone3, eMailWeb, Tipo, eCliente, IgnorarAntifraude) VALUES
  (6001, 'Ana Demonstração', 'Ana', '1133334444', '11999990001', 'ana@exemplo.com.br', 'Fisica', 1, 1),
  (6002, 'Transportes Demonstração Ltda', 'Transportes Demo', '1140040000', NULL, 'contato@exemplo.com.br', 'Juridica', 1, 0),
  (6003, 'Bruno Devedor', 'Bruno', '1133335555', NULL, NULL, 'Fisica', 1, 0),
  (6004, 'Carla Quitada', 'Carla', '1133336666', NULL, NULL, 'Fisica', 1, 0),
  (6005, 'Diego Jovem', 'Diego', '1133337777', NULL, NULL, 'Fisica', 1, 0),
  (6006, 'Elisa Estudante', 'Elisa', '1133338888', NULL, NULL, 'Fisica', 1, 0);

INSERT IGNORE INTO VRK.PessoaFisica (Id, Pessoa_Id, CPF, RG, DataNascimento, Sexo) VALUES
  (6001, 6001, '452.319.870-59', '12.345.678-9', '1950-03-10', 'Feminino'),
  (6003, 6003, '111.444.777-35', NULL, '1980-01-01', 'Masculino'),
  (6004, 6004, '862.731.540-04', NULL, '1985-05-05', 'Feminino'),
  (6005, 6005, '604.385.120-33', NULL, '2008-07-07', 'Masculino'),
  (6006, 6006, '714.602.380-01', NULL, '2004-02-02', 'Feminino');
INSERT IGNORE INTO VRK.PessoaJuridica (Id, Pessoa_Id, CNPJ, InscricaoEstadual, TipoPessoa) VALUES
  (6002, 6002, '45.997.418/0001-53', '110042490114', '0');

INSERT IGNORE INTO VRK.PessoaEndereco (Id, Pessoa_Id, Tipo, Localidade_Id, Numero, Logradouro, Bairro, CEP) VALUES
  (6001, 6001, 'Residencial', 2201, '15', 'Rua das Flores', 'Centro', '01001-000');

INSERT IGNORE INTO VRK.PessoaIdoso (Id, Pessoa_Id, Renda, NumeroDocumento, TipoDocumento, EmiteGratuito, Vencimento, Tipo) VALUES
  (6001, 6001, 1412.00, 'BEN-0001', 'Carteira', 1, '2030-12-31', 'Gratuito');
INSERT IGNORE INTO VRK.PessoaIdosoSituacao (Id, PessoaIdoso_Id, Situacao, Usuario_Id) VALUES (6001, 6001, 'Normal', 3002);
INSERT IGNORE INTO VRK.PessoaJovem (Id, Pessoa_Id, NISNumero, DataEmissao, DataVencto) VALUES
  (6001, 6005, '12345678901', '2026-01-01', '2027-12-31');
INSERT IGNORE INTO VRK.PessoaJovemSituacao (Id, PessoaJovem_Id, Situacao, Usuario_Id) VALUES (6001, 6001, 'Pendente', 3002);
INSERT IGNORE INTO VRK.EntidadeEstudantil (Id, Nome, NomeUsual) VALUES (6001, 'Universidade de Demonstração', 'UniDemo');
INSERT IGNORE INTO VRK.PessoaEstudante (Id, Pessoa_Id, EntidadeEstudantil_Id, CIENumero, DataEmissao, DataVencto) VALUES
  (6001, 6006, 6001, 'CIE-2026-0001', '2026-02-01', '2027-01-31');

INSERT IGNORE INTO VRK.PessoaSituacao (Id, Usuario_Id, Pessoa_Id, DataSituacao, HoraSituacao, Situacao, Obs) VALUES
  (6001, 3002, 6001, '2026-01-10', '09:00:00', 'Normal', 'Cadastro simplificado');
INSERT IGNORE INTO VRK.PessoaPassageiro (Id, Pessoa_Id, Nome, DocumentoTipo, DocumentoNumero, Telefone, Sexo, GrauRelacionamento, Brasileiro, DataNascimento) VALUES
  (6001, 6001, 'Lucas Demonstração', 'RG', '98.765.432-1', '11999990002', 'Masculino', 'Neto', 1, '2015-09-09');
INSERT IGNORE INTO VRK.PessoaEmailPreferencia (Id, Pessoa_Id, EmailTransacional, EmailNovidades, EmailCarrinhoAbandonado, EmailNPS) VALUES
  (6001, 6001, 1, 0, 1, 0);
INSERT IGNORE INTO VRK.ContaReembolso (Id, TipoReembolso, TipoChave, ChavePix) VALUES (6001, 'PIX', 'E-Mail', 'ana@exemplo.com.br');
INSERT IGNORE INTO VRK.PessoaContaReembolso (Id, Pessoa_Id, ContaReembolso_Id) VALUES (6001, 6001, 6001);

-- Bruno's newest confirmed debt stands; Carla's newest was cancelled, an older one not.
INSERT IGNORE INTO VRK.Negativacao (Id, Pessoa_Id, Confirmada, DataOperacao, HoraOperacao) VALUES
  (6001, 6003, 1, '2026-03-01', '10:00:00'),
  (6002, 6004, 1, '2025-03-01', '10:00:00'),
  (6003, 6004, 1, '2026-03-01', '10:00:00');
INSERT IGNORE INTO VRK.NegativacaoCancel (Id, Negativacao_Id) VALUES (6001, 6003);

INSERT IGNORE INTO VRK.CadastroClientePontuacaoPeso (Id, Campo, Peso) VALUES
  (6001, 'CPF', 20), (6002, 'Nome', 10), (6003, 'Celular', 15), (6004, 'Telefone', 5), (6005, 'Documento', 10),
  (6006, 'Email', 15), (6007, 'Cidade', 10), (6008, 'DataNascimento', 10), (6009, 'Sexo', 5);

INSERT IGNORE INTO VRK.PessoaNomeGenero (Id, Nome, Genero, Cadastros) VALUES
  (6001, 'Ana', 'Feminino', 120), (6002, 'Ana', 'Masculino', 2), (6003, 'Bruno', 'Masculino', 80),
  (6004, 'Maria', 'Feminino', 300), (6005, 'João', 'Masculino', 280);
