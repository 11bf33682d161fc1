-- Demo data of the user module: the "Administrador" profile of the login's demo data holds
-- the administration of users (so its operator "admin" may reset other users' passwords)
-- and three point-of-sale objects (selling, the queries, moving a ticket onto a schedule
-- of a higher least fare); the demo agency belongs to a pole of a regional office,
-- and the demo operator's employee has a function. Idempotent: reloading changes nothing.

INSERT INTO VRK.Permissoes (IdUser, Modulo, ObjName, Bloqueio)
  SELECT 3001, 'ZUVIVO', o.ObjName, 0
    FROM (SELECT 'actAdministrarUsuarios' AS ObjName UNION ALL SELECT 'actVenderPassagem'
          UNION ALL SELECT 'mnuConsultas' UNION ALL SELECT 'actMarcarPassagemTarifaMaior') AS o
   WHERE NOT EXISTS (SELECT 1 FROM VRK.Permissoes p
                      WHERE p.IdUser = 3001 AND p.Modulo = 'ZUVIVO' AND p.ObjName = o.ObjName);

INSERT IGNORE INTO VRK.Funcao (Id, Descricao) VALUES (3301, 'Agente de vendas');
UPDATE VRK.PessoaFuncionario SET Funcao_Id = 3301 WHERE Id = 3001 AND Funcao_Id IS NULL;

INSERT IGNORE INTO VRK.CEEM (Id, Descricao) VALUES (3301, 'Regional Capital');
INSERT IGNORE INTO VRK.Polo (Id, Descricao, CEEM_Id) VALUES (3301, 'Polo Centro', 3301);
INSERT IGNORE INTO VRK.PoloSeccionamento (Id, Polo_Id, Seccionamento_Id) VALUES (3301, 3301, 1);

-- A plain operator for trying the refusals: login "operador", password "velumar" (the
-- same scrambled text as the demo administrator's), of the demo agency, with the profile
-- "Operador", which grants the point-of-sale objects but not the administration of users.
INSERT IGNORE INTO VRK.Usuarios (IdUser, Login, Nome, Tipo, Ativo) VALUES (3003, NULL, 'Operador', 'P', 1);
INSERT IGNORE INTO VRK.Usuarios
  (IdUser, Login, Senha, SenhaSHA512, Nome, Email, Tipo, Ativo, NaoExpirarSenha, Seccionamento_Id, Perfil)
  VALUES (3004, 'operador', 'MRM129YVnB', SHA2('velumar', 512), 'Operador sem administração',
          'operador2@exemplo.com.br', 'U', 1, 1, 1, 3003);
INSERT INTO VRK.Permissoes (IdUser, Modulo, ObjName, Bloqueio)
  SELECT 3003, 'ZUVIVO', o.ObjName, 0
    FROM (SELECT 'actVenderPassagem' AS ObjName UNION ALL SELECT 'mnuConsultas') AS o
   WHERE NOT EXISTS (SELECT 1 FROM VRK.Permissoes p
                      WHERE p.IdUser = 3003 AND p.Modulo = 'ZUVIVO' AND p.ObjName = o.ObjName);
