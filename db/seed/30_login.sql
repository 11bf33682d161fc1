-- Demo data of the login: the host's agency "0001" with an active status row, its
-- terminal named CAIXA-01 with disk serial DEMO-0001, an "Administrador" profile and the
-- operator "admin" with the password "velumar" (stored scrambled, as every password is;
-- its password does not expire), the employee behind the operator, and the parameters the
-- login reads. Change the password for anything but a local trial. Idempotent: reloading
-- changes nothing that is already there.

UPDATE VRK.SeccionamentoPdv SET Terminal = 'CAIXA-01', NumeroHD = 'DEMO-0001', Pdv = 1
  WHERE Id = 1 AND Terminal IS NULL;
INSERT INTO VRK.SeccionamentoSituacao (Seccionamento_Id, Situacao)
  SELECT 1, 'Ativa' FROM DUAL
  WHERE NOT EXISTS (SELECT 1 FROM VRK.SeccionamentoSituacao WHERE Seccionamento_Id = 1);
UPDATE VRK.Localidade SET CodigoIBGE = 3550308 WHERE Id = 2201 AND CodigoIBGE IS NULL;

INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual) VALUES (3001, 'Operador de Demonstração', 'Operador');
INSERT IGNORE INTO VRK.PessoaFuncionario (Id, Pessoa_Id, Codigo, CodigoSAT, TipoRMD, Ativo)
  VALUES (3001, 3001, '0001', '3001', '01', 1);

INSERT IGNORE INTO VRK.Usuarios (IdUser, Login, Nome, Tipo, Ativo) VALUES (3001, NULL, 'Administrador', 'P', 1);
INSERT IGNORE INTO VRK.Usuarios
  (IdUser, Login, Senha, SenhaSHA512, Nome, Email, Tipo, Ativo, NaoExpirarSenha, Seccionamento_Id,
   Perfil, Pessoa_Id_Funcionario)
  VALUES (3002, 'admin', 'MRM129YVnB', SHA2('velumar', 512), 'Operador de Demonstração',
          'operador@exemplo.com.br', 'U', 1, 1, 1, 3001, 3001);

INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('HabilitarLoginPorTerminal', 'N'),
  ('PrazoLimiteEmDiasParaAcessoTerceiroVencido', '0'),
  ('TempoVencSenha', '90'),
  ('TempoVencSenhaTerceiros', '0'),
  ('HabilitaSeccionamentoRestrito', 'N'),
  ('HabilitaLogAtualizacaoTerminal', 'S');
