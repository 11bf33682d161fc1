-- Demo data of the version services: the switch of the new update model (off), the
-- parameter row of the client's custom icon (no icon yet), and a point-of-sale version
-- published only to the central agency next to the general one of the monitor's file.
-- Ids from 3200 keep clear of other seed files. Idempotent.

INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('NovoModeloDownloadUpdate', 'N'),
  ('IconeVelumar', NULL);

INSERT IGNORE INTO VRK.Versao (Id, Descricao, ArquivoZip, Publicada, Ativo, Sistema_Id, TipoAtualizacao, Critica) VALUES
  (3201, '1.0.0.1', 'PDV_1.0.0.1.zip', 1, 1, 2, 'Seccionamento', 0);
INSERT IGNORE INTO VRK.VersaoSeccionamento (Id, Versao_Id, Seccionamento_Id) VALUES (3201, 3201, 1);
