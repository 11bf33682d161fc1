-- The issue of a sale's BP-e, the voucher conversion and the NFS-e data, on the AC scenario
-- of 97_bpe_pacotes.sql (agency 9701 Rio Branco, line 9700, category 97; ids 52xxx, so the
-- rows stay apart from that file's): the issue settings, the counter of agency 9701's BP-e
-- series in AC, and
--   52001: a sale with BP-e ticket 52001 ("01", 90,00 net of 10,00 discount, cash) ready
--          to issue, with an NFS-e request (52001) whose invoice is in both schemas;
--   52002: voucher 52011 ("03", situation "N") to convert, with its discount receipt,
--          complement and line prefix;
--   52003: a multi-leg voucher: group 52001 of voucher legs 52021 and 52022;
--   52004: BP-e ticket 52002 on the same trip, sold at agency 0001 by the counter operator
--          of docs/sale.md (4601), ready to issue.
-- The single vouchers and the insurance voucher "27" of 97_bpe_pacotes.sql (sale 97002)
-- are printed and queued by the same issue.
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('ImprimeIntermediacaoCupomEmbarque', '0'),
  ('ImprimirReciboDeCompra', '1'),
  ('AgenciaNaoEmiteVouher', '0'),
  ('ListaTipoBilheteBPe', '01,02,03,05,06,08,09,10,11,12,13,15,16,17,18,22,23,26'),
  ('OutrosTributos', '1,5'),
  ('InformarAgenciaVoucherBpe', '1');

INSERT IGNORE INTO VRK.SerieBilheteContador (Id, Agencia, Empresa, Modelo, Serie, UltimoBilhete)
  VALUES (52001, '9701', '00001', 'BPE9701AC', '2', 520000);

INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, Pessoa_Id_Vendedor,
    Usuarios_Id, Sistema)
  VALUES (52001, 1, 'Venda', 97001, '2026-12-02', '10:00:00', 3001, 3002, 'VRK'),
         (52002, 1, 'Venda', 97001, '2026-12-02', '11:00:00', 3001, 3002, 'VRK'),
         (52003, 1, 'Venda', 97001, '2026-12-02', '12:00:00', 3001, 3002, 'VRK'),
         (52004, 1, 'Venda', 1, '2026-12-02', '13:00:00', 4601, 4601, 'VRK');
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, Linha, CodLin, Sentido, Saida, HorInic,
    Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Agencia, Operador, TipoBilh, Tipo, SitBilh,
    Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, NomePass, NumDoc, OrgExp, Venda, Hora, DataCaixa, Categ)
  VALUES
  (52001, '00001', '00001', ' BPE9701AC', '  001', '0000052001', '9700', '9700', '1', '2027-03-10', '08:00:00',
   '2027-03-10', '08:00:00', '21', '9701', '9702', '9701', '9702', '9701', '9701', '3001', '01', '1', 'N', 90.00, 0,
   0, 0, 0, 'Lia Emissão', '12.345.678-9', 'RG', '2026-12-02', '10:00:00', '2026-12-02', '97'),
  (52002, '00001', '00001', ' BPE9701AC', '  001', '0000052002', '9700', '9700', '1', '2027-03-10', '08:00:00',
   '2027-03-10', '08:00:00', '25', '9701', '9702', '9701', '9702', '0001', '0001', '4601', '01', '1', 'N', 90.00, 0,
   0, 0, 0, 'Rui Balcão', '34.567.890-1', 'RG', '2026-12-02', '13:00:00', '2026-12-02', '97'),
  (52011, '00001', '00001', '   VOUCHER', '    1', '0000052011', '9700', '9700', '1', '2027-03-10', '08:00:00',
   '2027-03-10', '08:00:00', '22', '9701', '9702', '9701', '9702', '9701', '9701', '3001', '03', '1', 'N', 90.00, 0,
   5.00, 0, 0, 'Mário Conversão', '23.456.789-0', 'RG', '2026-12-02', '11:00:00', '2026-12-02', '97'),
  (52021, '00001', '00001', '   VOUCHER', '    1', '0000052021', '9700', '9700', '1', '2027-03-10', '08:00:00',
   '2027-03-10', '08:00:00', '23', '9701', '9702', '9701', '9702', '9701', '9701', '3001', '01', '1', 'N', 60.00, 0,
   0, 0, 0, 'Nina Trecho', NULL, NULL, '2026-12-02', '12:00:00', '2026-12-02', '97'),
  (52022, '00001', '00001', '   VOUCHER', '    1', '0000052022', '9700', '9700', '1', '2027-03-11', '08:00:00',
   '2027-03-11', '08:00:00', '24', '9702', '9701', '9702', '9701', '9701', '9701', '3001', '01', '1', 'N', 60.00, 0,
   0, 0, 0, 'Nina Trecho', NULL, NULL, '2026-12-02', '12:00:00', '2026-12-02', '97');
INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, TarifaReal, TarifaTipo, DescontoValor, IntermediacaoValor,
    ICMSPercentagem)
  VALUES (52001, 52001, 100.00, 'Líquida', 10.00, 0, 12), (52002, 52002, 100.00, 'Líquida', 10.00, 0, 12),
         (52011, 52011, 100.00, 'Líquida', 10.00, 0, 12);
INSERT IGNORE INTO DaROD.Desconto (Id, DataGravacao, HoraGravacao, Nome, CPF, UsuarioSAT, Agencia)
  VALUES (52011, '2026-12-02', '11:00:00', 'Mário Conversão', '52011520115', '3001', '9701');
INSERT IGNORE INTO DaROD.DescontoItem (Id, Desconto_Id, Tipo, ValorDesconto, Empresa, Modelo, Serie, Bilhete)
  VALUES (52011, 52011, 'Promocional', 10.00, '00001', 'VOUCHER', '1', '0000052011');
INSERT IGNORE INTO VRK.PassagemLinhaPrefixo (Id, Passagem_Id, Linha_Id, Prefixo)
  VALUES (52011, 52011, 97001, 'AC-9700-01');
INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id) VALUES
  (52001, 52001, 52001), (52002, 52004, 52002), (52011, 52002, 52011), (52021, 52003, 52021), (52022, 52003, 52022);
INSERT IGNORE INTO VRK.VendaTrecho (Id, Venda_Id, Seccionamento_Id_Origem, Seccionamento_Id_Destino)
  VALUES (52001, 52003, 97001, 97001);
INSERT IGNORE INTO VRK.VendaTrechoItem (Id, VendaTrecho_Id, MSGPA50_Id) VALUES (52021, 52001, 52021), (52022, 52001, 52022);
INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor) VALUES
  (52001, 52001, 'Dinheiro', 90.00), (52002, 52002, 'Dinheiro', 95.00), (52003, 52003, 'Dinheiro', 120.00),
  (52004, 52004, 'Dinheiro', 90.00);

INSERT IGNORE INTO VRK.NFSe (Id, Situacao, SituacaoMotivo, DataRegistro, DataCompetencia, DataUltimaTentativa, LinkPDF,
    XML)
  VALUES (52001, 'Autorizada', '', '2026-12-02 10:05:00', '2026-12-02 00:00:00', '2026-12-02 10:05:00',
          'https://nfse.exemplo.invalid/52001.pdf', '<NFSe Id="52001"/>');
INSERT IGNORE INTO Kamais.NFSe (Id, Situacao, Motivo_Situacao, Data_Registro, Data_Competencia, Data_Ultima_Tentativa,
    Link_PDF, XML)
  VALUES (52001, 'Autorizada', '', '2026-12-02 10:05:00', '2026-12-02 00:00:00', '2026-12-02 10:05:00',
          'https://nfse.exemplo.invalid/52001.pdf', '<NFSe Id="52001"/>');
INSERT IGNORE INTO VRK.VendaPassagemNFSe (Id, Venda_Id, MSGPA50_Id, NFSe_Id, TipoNota, TipoPessoa, CPF_CNPJ, Nome,
    Email, Telefone, UF, Localidade, Logradouro, Numero, Complemento, Bairro, CEP)
  VALUES (52001, 52001, 52001, 52001, 'Servico', 'F', '52001520015', 'Lia Emissão', 'lia@exemplo.invalid',
          '68999990000', 'AC', 'Rio Branco', 'Rua das Flores', '52', 'Casa', 'Centro', '69900000');
