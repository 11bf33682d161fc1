-- BP-e packets and the filling of a sale ticket's document: the state AC (IBGE 12, ICMS base
-- reduced to 41,18 %, fare and boarding fee in the base), its BP-e consultation addresses
-- and CST codes, agencies 9701 Rio Branco (issuing person with address and CNPJ) and 9702
-- Cruzeiro do Sul on line 9700 (Rio Branco at -10.5, -63.25), the demo company's BP-e issuer
-- there, category 97 with its fare, the texts and settings the document reads, and two
-- sales:
--   97001: BP-e tickets of each kind, boarding 9701 for 9702: 97001 paid "01" with a
--          discount of 10,00 on 100,00, 97002 elderly half "11" (40,00 + insurance 2,00),
--          97003 free child "08", 97004 an employee's courtesy "17" with general exemption,
--          97005 full gratuity "16" (fare 100,00, boarding fee 5,00), 97006 "13", 97007 an
--          open-dated "01", 97008 a pass holder's companion "06" under another name; cash.
--   97002: two vouchers of 100,00 (97011, 97012) and an insurance voucher "27" of 10,00
--          (97013), paid by one Visa card of 210,00.
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('DadosContatoProconMT', 'PROCON-MT: 151'),
  ('InformacaoSAC', 'SAC 0800 000 0000'),
  ('PercentMultaRemarcacao', '10'),
  ('SiteEmpresa', 'https://www.exemplo.invalid'),
  ('VOUCHERMsgQRCODEEmbarqueRO', 'Apresente este QR Code no embarque'),
  ('URLQrCodeVoucherProducao', 'https://voucher.exemplo.invalid/qrcode'),
  ('URLQrCodeVoucherHomologacao', 'https://voucher-homologacao.exemplo.invalid/qrcode'),
  ('InformacoesAdicionaisVoucherBPe', ''),
  ('HabilitaPAFBPeUF', 'AC');

INSERT IGNORE INTO VRK.Uf (Id, Sigla, Nome, TimeZone, CodigoIBGE, AliquotaReducaoBaseCalculo,
    InformacaoAdicionalReducaoBaseCalculo)
  VALUES (97001, 'AC', 'Acre', -300, 12, 41.18, 'Base de cálculo reduzida (Convênio ICMS)');
INSERT IGNORE INTO VRK.UFBaseICMS (Id, UF_Id, eTarifa, eTaxaEmbarque, eSeguro, ePedagio, eBalsa)
  VALUES (97001, 97001, 1, 1, 0, 0, 0);
INSERT IGNORE INTO BPe.WebService (Id, UF_CodigoIBGE, ContingenciaManual, ConsultaPublica, URLQRCode)
  VALUES (97001, 12, 0, 'https://bpe.exemplo.invalid/ac/consulta', 'https://bpe.exemplo.invalid/ac/qrcode');
INSERT IGNORE INTO VRK.TipoBilhete (Codigo, Descricao) VALUES ('17', 'CORTESIA');
INSERT IGNORE INTO VRK.UFTipoBilhete (Id, UF_Id, TipoBilhete_Codigo, CSTBPe, CSTBPeParcial, ICMSBaseCalculo) VALUES
  (97001, 97001, '01', '00', '00', 1), (97002, 97001, '11', '40', '20', 0), (97003, 97001, '08', '40', '40', 0),
  (97004, 97001, '17', '40', '40', 0), (97005, 97001, '16', '40', '40', 0), (97006, 97001, '13', '41', '41', 0),
  (97007, 97001, '06', '40', '40', 0);

INSERT IGNORE INTO VRK.Localidade (Id, Nome, Uf_Id, CodigoIBGE, GeoLocalizacao) VALUES
  (97001, 'Rio Branco', 97001, 1200401, ST_GeomFromText('POINT(-10.5 -63.25)')),
  (97002, 'Cruzeiro do Sul', 97001, 1200203, NULL);
INSERT IGNORE INTO VRK.Pessoa (Id, Nome) VALUES
  (97001, 'Agência Rio Branco Ltda'), (97002, 'Rio Branco Turismo S/A'), (97003, 'Paulo Titular do Passe');
INSERT IGNORE INTO VRK.PessoaJuridica (Id, Pessoa_Id, CNPJ, InscricaoEstadual) VALUES
  (97001, 97001, '04512345000110', NULL), (97002, 97002, '05698765000120', NULL);
INSERT IGNORE INTO VRK.PessoaEndereco (Id, Pessoa_Id, Tipo, Numero, Logradouro, Bairro, CEP, Localidade_Id) VALUES
  (97001, 97001, 'Residencial', 'S/N', 'Avenida Jorge Teixeira', 'Centro', '76801000', 97001),
  (97002, 97002, 'Residencial', '1200', 'Rua Dom Pedro II', 'Caiari', '76801066', 97001);
INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, Localidade_Id, Pessoa_Id, Pessoa_Id_Emitente, Endereco,
    CodigoInstalacaoANTT)
  VALUES (97001, '9701', 'Agência Rio Branco', 97001, 97001, 97002, 'Avenida Jorge Teixeira, S/N', '11001'),
         (97002, '9702', 'Agência Cruzeiro do Sul', 97002, NULL, NULL, 'Avenida Brasil, 500', '11002');
INSERT IGNORE INTO VRK.Linha (Id, Codigo, Pessoa_Id, SeccionamentoOrigem_Id, SeccionamentoDestino_Id)
  VALUES (97001, '9700', 2201, 97001, 97002);
-- Category 97 (vehicle type 97, as the fare module takes the category as the type's id)
-- and its fare between the two agencies, from which a child's fare is priced.
INSERT IGNORE INTO VRK.TipoVeiculo (Id, CategoriaSAT, Descricao_Empresa, Descricao_Reduzida, TipoServicoBPe_Id)
  VALUES (97, '97', 'Convencional AC', 'CONV AC', 3101);
INSERT IGNORE INTO VRK.TarifaTrecho (Id, Linha_Id, Embarque_Id, Desembarque_Id, TipoVeiculo_Id, DataInicial,
  Mensagem, TarifaCalc, Tarifa, TarifaReferencial, Seguro, TaxaEmbarque, Adicional, Pedagio, Balsa, DescontoRecurso,
  KmTotal, KmRecurso, TarifaAntesDoRecurso, TipoRecurso)
  VALUES (97001, 97001, 97001, 97002, 97, '2020-01-01', 'OK', 60.00, 60.00, 60.00, 1.00, 0, 0, 0, 0, 0, 370, 0,
          60.00, '');
INSERT IGNORE INTO VRK.BPeEmpresaSeccionamento (Id, BPeEmpresa_Id, Empresa_Codigo, Seccionamento_Id)
  VALUES (97001, 3101, '00001', 97001);

INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, Pessoa_Id_Vendedor,
    Usuarios_Id, Sistema)
  VALUES (97001, 1, 'Venda', 97001, '2026-12-01', '10:00:00', 3001, 3002, 'VRK'),
         (97002, 1, 'Venda', 97001, '2026-12-01', '11:00:00', 3001, 3002, 'VRK');
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, Linha, CodLin, Sentido, Saida, HorInic,
    Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Operador, TipoBilh, Tipo, SitBilh, Tarifa,
    Seguro, TaxaEmb, Pedagio, Balsa, NomePass, NumDoc, OrgExp, Venda, Hora, DataCaixa, Categ)
  VALUES
  (97001, '00001', '00001', ' BPE9701AC', '  001', '0000097001', '9700', '9700', '1', '2027-03-10', '08:00:00',
   '2027-03-10', '08:00:00', '1', '9701', '9702', '9701', '9702', '9701', '3001', '01', '1', 'N', 90.00, 0, 0, 0, 0,
   'Ana Paga', '12.345.678-9', 'RG', '2026-12-01', '10:00:00', '2026-12-01', '97'),
  (97002, '00001', '00001', ' BPE9701AC', '  001', '0000097002', '9700', '9700', '1', '2027-03-10', '08:00:00',
   '2027-03-10', '08:00:00', '2', '9701', '9702', '9701', '9702', '9701', '3001', '11', '1', 'N', 40.00, 2.00, 0, 0,
   0, 'Bruno Idoso', '23456789', 'RG', '2026-12-01', '10:00:00', '2026-12-01', '97'),
  (97003, '00001', '00001', ' BPE9701AC', '  001', '0000097003', '9700', '9700', '1', '2027-03-10', '08:00:00',
   '2027-03-10', '08:00:00', '3', '9701', '9702', '9701', '9702', '9701', '3001', '08', '1', 'N', 0, 0, 0, 0, 0,
   'Caio Criança', NULL, NULL, '2026-12-01', '10:00:00', '2026-12-01', '97'),
  (97004, '00001', '00001', ' BPE9701AC', '  001', '0000097004', '9700', '9700', '1', '2027-03-10', '08:00:00',
   '2027-03-10', '08:00:00', '4', '9701', '9702', '9701', '9702', '9701', '3001', '17', '1', 'N', 0, 0, 0, 0, 0,
   'Dora Cortesia', NULL, NULL, '2026-12-01', '10:00:00', '2026-12-01', '97'),
  (97005, '00001', '00001', ' BPE9701AC', '  001', '0000097005', '9700', '9700', '1', '2027-03-10', '08:00:00',
   '2027-03-10', '08:00:00', '5', '9701', '9702', '9701', '9702', '9701', '3001', '16', '1', 'N', 0, 0, 5.00, 0, 0,
   'Eva Militar', NULL, NULL, '2026-12-01', '10:00:00', '2026-12-01', '97'),
  (97006, '00001', '00001', ' BPE9701AC', '  001', '0000097006', '9700', '9700', '1', '2027-03-10', '08:00:00',
   '2027-03-10', '08:00:00', '6', '9701', '9702', '9701', '9702', '9701', '3001', '13', '1', 'N', 30.00, 0, 0, 0, 0,
   'Fabio Treze', NULL, NULL, '2026-12-01', '10:00:00', '2026-12-01', '97'),
  (97007, '00001', '00001', ' BPE9701AC', '  001', '0000097007', '9700', '9700', '1', '2027-03-10', '08:00:00',
   NULL, NULL, NULL, '9701', '9702', '9701', '9702', '9701', '3001', '01', '1', 'N', 100.00, 0, 0, 0, 0,
   'Gil Data Aberta', NULL, NULL, '2026-12-01', '10:00:00', '2026-12-01', '97'),
  (97008, '00001', '00001', ' BPE9701AC', '  001', '0000097008', '9700', '9700', '1', '2027-03-10', '08:00:00',
   '2027-03-10', '08:00:00', '8', '9701', '9702', '9701', '9702', '9701', '3001', '06', '1', 'N', 0, 0, 0, 0, 0,
   'Helena Acompanhante', NULL, NULL, '2026-12-01', '10:00:00', '2026-12-01', '97'),
  (97011, '00001', '00001', '   VOUCHER', '    1', '0000097011', '9700', '9700', '1', '2027-03-10', '08:00:00',
   '2027-03-10', '08:00:00', '11', '9701', '9702', '9701', '9702', '9701', '3001', '01', '1', 'N', 100.00, 0, 0, 0,
   0, 'Iara Voucher', NULL, NULL, '2026-12-01', '11:00:00', '2026-12-01', '97'),
  (97012, '00001', '00001', '   VOUCHER', '    1', '0000097012', '9700', '9700', '1', '2027-03-10', '08:00:00',
   '2027-03-10', '08:00:00', '12', '9701', '9702', '9701', '9702', '9701', '3001', '01', '1', 'N', 100.00, 0, 0, 0,
   0, 'João Voucher', NULL, NULL, '2026-12-01', '11:00:00', '2026-12-01', '97'),
  (97013, '00001', '00001', '   VOUCHER', '    1', '0000097013', '9700', '9700', '1', '2027-03-10', '08:00:00',
   '2027-03-10', '08:00:00', '11', '9701', '9702', '9701', '9702', '9701', '3001', '27', '1', 'N', 10.00, 0, 0, 0,
   0, 'Iara Voucher', NULL, NULL, '2026-12-01', '11:00:00', '2026-12-01', '97');
INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, Pessoa_Id, TarifaReal, TarifaTipo, DescontoValor,
    Desconto_Id, IntermediacaoValor, ICMSPercentagem)
  VALUES (97001, 97001, NULL, 100.00, 'Líquida', 10.00, 97001, 0, 12),
         (97002, 97002, NULL, 80.00, 'Líquida', 0, NULL, 0, 12),
         (97004, 97004, NULL, 100.00, 'Líquida', 0, NULL, 0, 12),
         (97005, 97005, NULL, 100.00, 'Líquida', 0, NULL, 0, 12),
         (97008, 97008, 97003, 100.00, 'Líquida', 0, NULL, 0, 12);
INSERT IGNORE INTO VRK.CortesiaTipo (Id, Descricao, IsentarGeral, IsentarICMS) VALUES (97001, 'Funcionário', 1, 1);
INSERT IGNORE INTO VRK.CortesiaAutorizacao (Id, MSGPA50_Id, CortesiaTipo_Id, Tipo) VALUES (97001, 97004, 97001, 0);
INSERT IGNORE INTO VRK.CortesiaAutorizacaoPassagem (Id, CortesiaAutorizacao_Id, MSGPA50_Id) VALUES (97001, 97001, 97004);
INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id) VALUES
  (97001, 97001, 97001), (97002, 97001, 97002), (97003, 97001, 97003), (97004, 97001, 97004), (97005, 97001, 97005),
  (97006, 97001, 97006), (97007, 97001, 97007), (97008, 97001, 97008), (97011, 97002, 97011), (97012, 97002, 97012),
  (97013, 97002, 97013);
INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor) VALUES
  (97001, 97001, 'Dinheiro', 232.00), (97002, 97002, 'Cartão de crédito', 210.00);
INSERT IGNORE INTO VRK.VendaPagamentoItem (Id, VendaPagamento_Id, QtdParcela, ComprovanteNSU, Comprovante1Via,
    Comprovante2Via, AutorizacaoCodigo, CartaoBandeira)
  VALUES (97002, 97002, 1, '970020', 'via do cliente', 'via do estabelecimento', 'A97002', 'Visa');
