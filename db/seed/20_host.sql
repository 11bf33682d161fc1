-- Demo data of the service host: one agency with one point-of-sale terminal, the ticket
-- types the seat map names, and the web caller's user and password (change them for
-- anything but a local trial). Idempotent: reloading changes nothing.

INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES (1, '0001', 'Agência Central');
INSERT IGNORE INTO VRK.SeccionamentoPdv (Id, Seccionamento_Id, Nome) VALUES (1, 1, 'Guichê 1');
INSERT IGNORE INTO VRK.TipoBilhete (Codigo, Descricao) VALUES
  ('06', 'Gratuidade'), ('10', 'Passagem'), ('11', 'Passagem com desconto'), ('22', 'Bilhete de embarque');
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('DataSnapWebUser', 'velumarweb'),
  ('DataSnapWebPassword', 'troque-esta-senha');
