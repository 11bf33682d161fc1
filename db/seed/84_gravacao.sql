-- Sale recording and travel insurance demo data: the parameters the recording and the
-- insurers read, a stock of insurance certificates of the demo company with its print
-- template, and the outside insurer's gateway with its plan and destination group.
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('PedagioAdicionalIntegrado', 'N'),
  ('HabilitarFechamentoDeTurno', 'N'),
  ('TipoEmpresaSeguroViagem', '0'),
  ('FornecedorSeguroViagem', '1'),
  ('HabilitaLogHeroSeguros', 'N'),
  ('EmailPadraoHeroSeguros', 'seguro@velumar.invalid'),
  ('TelefonePadraoHeroSeguros', '3500000000'),
  ('EnderecoPadraoHeroSeguros',
   '{"cep":"37550000","address":"Rua da Rodoviária","number":"100","complement":"","neighborhood":"Centro","city":"Pouso Alegre","state":"MG"}'),
  ('URLHeroSegurosProducao', 'http://127.0.0.1:9/seguros/'),
  ('URLHeroSegurosHomologacao', 'http://127.0.0.1:9/seguros-homologacao/');

INSERT IGNORE INTO VRK.SeguroViagemCertificado (Id, EmpresaCodigo, Numero, Serie, Certificado, NumeroSorte) VALUES
  (84001, '00001', 'SV-084001', 'A', 84001, '00001'),
  (84002, '00001', 'SV-084002', 'A', 84002, '00002'),
  (84003, '00001', 'SV-084003', 'A', 84003, '00003');

INSERT IGNORE INTO VRK.SeguroViagemCertificadoModelo (Id, Seguradora, PoderConcedente_Id, EmpresaCodigo, Modelo) VALUES
  (84001, 'Capemisa', 3101, '00001',
   'CERTIFICADO DE SEGURO VIAGEM\nCertificado: @Certificado\nPassageiro: @NomePassageiro\nConsulte: @QRCode'),
  (84002, 'Vai Seguros', NULL, NULL, 'APÓLICE DE SEGURO VIAGEM\nBilhete: @Bilhete_VaiSeguros\nApólice: @LinkPDF');

INSERT IGNORE INTO KaPassagem.Gateway (Id, type, category, description, active) VALUES
  (84001, 'VaiSeguro', 'insurance', 'Seguro viagem por API', 1);
INSERT IGNORE INTO KaPassagem.Gateway_Param (Id, Gateway_Id, Index_Key, index_value) VALUES
  (84001, 84001, 'plan_id', '31'),
  (84002, 84001, 'id', 'Nacional');
