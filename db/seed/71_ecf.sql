-- The fiscal point of sale: agency 7101 (RS) and 7102 (SC) each with a fiscal printer at
-- point of sale 1, company 07101; the coupons of 11/2026 printed at 7101 (one a day, every
-- third with a fiscal note), among them a sale with two payment-plan rows, a cancelled
-- sale, an unconfirmed one and tickets boarded in RS and SC; a Redução Z of 30/11/2026
-- with its pending Bloco X row; a credit voucher "CN"; a coupon whose ticket is linked
-- by kinds 10 and 3; a second printer of 7101 whose day 01/12/2026 (fares 50.00 and 30.00
-- with a boarding fee of 5.00 boarded in RS, 40.00 with insurance of 1.50 in SC) waits
-- for its Bloco X transmission; and the Bloco X settings with invented numbers and a
-- service address on the local machine.

INSERT IGNORE INTO VRK.Uf (Sigla, Nome, ICMSSaida, Pais_Id) VALUES ('RS', 'Rio Grande do Sul', 12, 1),
  ('SC', 'Santa Catarina', 17, 1);
INSERT IGNORE INTO VRK.Localidade (Id, Nome, Uf_Id, CodigoIBGE) VALUES
  (71001, 'Demo do Sul', (SELECT Id FROM VRK.Uf WHERE Sigla = 'RS'), 4399901),
  (71002, 'Demo Catarinense', (SELECT Id FROM VRK.Uf WHERE Sigla = 'SC'), 4299901);
INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, Localidade_Id) VALUES
  (71001, '7101', 'Agência Fiscal RS', 71001), (71002, '7102', 'Agência Fiscal SC', 71002);
INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Tipo) VALUES (71001, 'Transportes Fiscais Demo', 'TFD', 'Juridica');
INSERT IGNORE INTO VRK.PessoaEmpresa (Id, Codigo, Nome, Pessoa_Id) VALUES (71001, '07101', 'TFD', 71001);
INSERT IGNORE INTO VRK.ECF (Id, Seccionamento_Id) VALUES (71001, 71001), (71002, 71002);
INSERT IGNORE INTO VRK.ECFItem (Id, ECF_Id, Pessoa_Id, Serial, PDV, Sequencial, Serie, NumeroBilhete, ModeloECF,
                                MarcaECF, NumeroOrdemUsuarioECF, MFAdicional, ICMS, VersaoSB) VALUES
  (71001, 71001, 71001, 'DM71000001', 1, 1, '71', 30, 'DM-7100', 'Demo', 1, 'A', 12, '01.00.01'),
  (71002, 71002, 71001, 'DM71000002', 1, 1, '72', 0, 'DM-7100', 'Demo', 1, 'A', 17, '01.00.01');
INSERT IGNORE INTO VRK.PlanoPagto (Id, Descricao) VALUES (71001, 'Dinheiro');
INSERT IGNORE INTO VRK.PlanoAcerto (Id, PlanoPagto_Id, Valor) VALUES (71001, 71001, 56.50);

-- One ticket, sale and coupon a day of 11/2026; boarded in SC on even days.
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, SitBilh, CodEmb, Desemb, CodAgExt,
                                  Tarifa, TaxaEmb, Seguro, Pedagio, Balsa, NomePass, Venda)
  WITH RECURSIVE Dia (N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM Dia WHERE N < 30)
  SELECT 71000 + N, '07101', '07101', '  ECF71011', '   71', LPAD(N, 10, '0'), 'N', IF(N % 2 = 0, '7102', '7101'),
         IF(N % 2 = 0, '7101', '7102'), '7101', 50, 5, 1.5, 0, 0, CONCAT('Passageiro ', N),
         DATE_ADD('2026-10-31', INTERVAL N DAY)
  FROM Dia;
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Seccionamento_Id, DataRegistro)
  WITH RECURSIVE Dia (N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM Dia WHERE N < 30)
  SELECT 71000 + N, IF(N = 7, 0, 1), 71001, DATE_ADD('2026-10-31', INTERVAL N DAY) FROM Dia;
INSERT IGNORE INTO VRK.VendaPlanoAcerto (Id, Venda_Id, PlanoAcerto_Id)
  WITH RECURSIVE Dia (N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM Dia WHERE N < 30)
  SELECT 71000 + N, 71000 + N, 71001 FROM Dia;
-- The sale of the 5th has a second plan row; the 9th was cancelled; the 7th is unconfirmed.
INSERT IGNORE INTO VRK.VendaPlanoAcerto (Id, Venda_Id, PlanoAcerto_Id) VALUES (71100, 71005, 71001);
INSERT IGNORE INTO VRK.VendaCancelamento (Id, Venda_Id) VALUES (71001, 71009);
INSERT IGNORE INTO VRK.VendaItemECF (Id, Venda_Id, MSGPA50_Id, ECFItem_Id, NumeroECF, CRZ, COO, CCF, GRG, GNF,
                                     NumeroOrdemUsuarioECF, DataImpressao, HoraImpressao, Totalizador, Aliquota, NF)
  WITH RECURSIVE Dia (N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM Dia WHERE N < 30)
  SELECT 71000 + N, 71000 + N, 71000 + N, 71001, 'DM71000001', N, 100 + N, 50 + N, 1, 1, '1',
         DATE_ADD('2026-10-31', INTERVAL N DAY), '10:00:00', 56.5, 12, IF(N % 3 = 0, 7100 + N, NULL)
  FROM Dia;

-- The Redução Z of the last day, still to be sent.
INSERT IGNORE INTO VRK.ECFItemReducaoZ (Id, ECFItem_Id, DataEmissao, HoraEmissao, CRZ, COO, CRO, DataMovimento,
                                        VendaBrutaDiaria, ParametrosECF_ISSQN, TotalizadorParcial, ValorAcumulado,
                                        RegistroP2)
  VALUES (71001, 71001, '2026-12-01', '00:30:00', '30', '131', '1', '2026-11-30', 56, 0, 56, 1695, 1);
INSERT IGNORE INTO VRK.BlocoX (Id, ECFItem_Id, ECFItemReducaoZ_Id, VersaoER, CertificadoCaminho,
                               CertificadoNumeroSerie, Estabelecimento_IE, Estabelecimento_CNPJ, Estabelecimento_Nome,
                               PAFECF_Versao, PAFECF_NumeroCredenciamento, PAFECF_NomeComercial,
                               PAFECF_NomeEmpresaDesenvolvedor, PAFECF_CNPJDesenvolvedor, DataEmissao)
  VALUES (71001, 71001, 71001, '02.06', 'C:\ostrevan.pfx', '0A1B2C3D4E5F', '0009990001', '00999000000191',
          'OSTREVAN TRANSPORTES DE PASSAGEIROS E CARGAS EIRELI', '3.1', '9990000000001', 'VRK',
          'OSTREVAN TRANSPORTES DE PASSAGEIROS E CARGAS EIRELI', '00999000000191', '2026-12-01');

-- A credit voucher of the 2nd's coupon.
INSERT IGNORE INTO VRK.ECFItem_RG (Id, ECFItem_Id, DataRegistro, HoraRegistro, COO, TipoDoc, GRG, CRZ, Valor,
                                   Totalizador, Agencia, VendaItemECF_Id)
  VALUES (71001, 71001, '2026-11-02', '10:05:00', '103', 'CN', '2', '2', 56.5, 56.5, '7101', 71002);

-- The ticket of the 3rd's coupon stands for two main tickets, linked by kinds 10 and 3.
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, SitBilh, CodEmb, Desemb, CodAgExt,
                                  Tarifa)
  VALUES (71101, '07101', '07101', 'BPE', '1', '0000071101', 'N', '7101', '7102', '7101', 50),
         (71102, '07101', '07101', 'BPE', '1', '0000071102', 'N', '7101', '7102', '7101', 50);
INSERT IGNORE INTO VRK.PassagemVinculo (Id, Passagem_Id_Vinculada, Passagem_Id_Principal, Tipo)
  VALUES (71001, 71003, 71101, 10), (71002, 71003, 71102, 3);

-- Printer item descriptions the point of sale shows.
INSERT IGNORE INTO VRK.ECFItemDescricao (Id, Campo, Descricao) VALUES (71001, 'COO', 'Contador de ordem de operação'),
  (71002, 'CCF', 'Contador de cupom fiscal'), (71003, 'CRZ', 'Contador de reduções Z');

-- The Bloco X settings: the deployment's numbers (invented here).
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('BlocoXCertificadoNumeroSerie', '0A1B2C3D4E5F'),
  ('BlocoXEstabelecimentoIE', '0009990001'), ('BlocoXEstabelecimentoCNPJ', '00999000000191'),
  ('BlocoXEstabelecimentoIE_New', '0009990002'), ('BlocoXEstabelecimentoCNPJ_New', '00999000000272'),
  ('BlocoXNumeroCredenciamento', '9990000000001');

-- The second printer's day of 01/12/2026 and its pending Redução Z.
INSERT IGNORE INTO VRK.ECFItem (Id, ECF_Id, Pessoa_Id, Serial, PDV, Sequencial, Serie, NumeroBilhete, ModeloECF,
                                MarcaECF, TipoECF, NumeroOrdemUsuarioECF, MFAdicional, ICMS, VersaoSB) VALUES
  (71003, 71001, 71001, 'DM71000003', 2, 2, '73', 3, 'DM-7100', 'Demo', 'ECF-IF', 3, 'A', 12, '01.00.01');
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, SitBilh, CodEmb, Desemb, CodAgExt,
                                  Tarifa, TaxaEmb, Seguro, Pedagio, Balsa, NomePass, Venda) VALUES
  (71201, '07101', '07101', '  ECF71013', '   73', '0000071201', 'N', '7101', '7102', '7101', 50, 5, 0, 0, 0,
   'Passageiro Z1', '2026-12-01'),
  (71202, '07101', '07101', '  ECF71013', '   73', '0000071202', 'N', '7101', '7102', '7101', 30, 0, 0, 0, 0,
   'Passageiro Z2', '2026-12-01'),
  (71203, '07101', '07101', '  ECF71013', '   73', '0000071203', 'N', '7102', '7101', '7101', 40, 0, 1.5, 0, 0,
   'Passageiro Z3', '2026-12-01');
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Seccionamento_Id, DataRegistro) VALUES
  (71201, 1, 71001, '2026-12-01'), (71202, 1, 71001, '2026-12-01'), (71203, 1, 71001, '2026-12-01');
INSERT IGNORE INTO VRK.VendaPlanoAcerto (Id, Venda_Id, PlanoAcerto_Id) VALUES
  (71201, 71201, 71001), (71202, 71202, 71001), (71203, 71203, 71001);
INSERT IGNORE INTO VRK.VendaItemECF (Id, Venda_Id, MSGPA50_Id, ECFItem_Id, NumeroECF, CRZ, COO, CCF, GRG, GNF,
                                     NumeroOrdemUsuarioECF, DataImpressao, HoraImpressao, Totalizador, Aliquota)
VALUES (71201, 71201, 71201, 71003, 'DM71000003', 1, 1, 1, 0, 0, '3', '2026-12-01', '09:00:00', 55, 12),
       (71202, 71202, 71202, 71003, 'DM71000003', 1, 2, 2, 0, 0, '3', '2026-12-01', '10:00:00', 30, 12),
       (71203, 71203, 71203, 71003, 'DM71000003', 1, 3, 3, 0, 0, '3', '2026-12-01', '11:00:00', 41.5, 17);
INSERT IGNORE INTO VRK.ECFItemReducaoZ (Id, ECFItem_Id, DataEmissao, HoraEmissao, CRZ, COO, CRO, DataMovimento,
                                        VendaBrutaDiaria, ParametrosECF_ISSQN, TotalizadorParcial, ValorAcumulado,
                                        RegistroP2)
  VALUES (71002, 71003, '2026-12-02', '00:10:00', '1', '4', '1', '2026-12-01', 126, 0, 126, 126, 1);
INSERT IGNORE INTO VRK.BlocoX (Id, ECFItem_Id, ECFItemReducaoZ_Id, VersaoER, CertificadoCaminho,
                               CertificadoNumeroSerie, Estabelecimento_IE, Estabelecimento_CNPJ, Estabelecimento_Nome,
                               PAFECF_Versao, PAFECF_NumeroCredenciamento, PAFECF_NomeComercial,
                               PAFECF_NomeEmpresaDesenvolvedor, PAFECF_CNPJDesenvolvedor, DataEmissao)
  VALUES (71002, 71003, 71002, '02.06', 'C:\ostrevan.pfx', '0A1B2C3D4E5F', '0009990002', '00999000000272',
          'OSTREVAN TRANSPORTES DE PASSAGEIROS E CARGAS EIRELI', '3.1', '9990000000001', 'VRK',
          'OSTREVAN TRANSPORTES DE PASSAGEIROS E CARGAS EIRELI', '00999000000191', '2026-12-02');

-- Where the Bloco X files go (a local address: the demo never reaches the authority) and
-- the demo certificate's password.
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('BlocoXURLProducao', 'http://127.0.0.1:7110'),
  ('BlocoXURLHomologacao', 'http://127.0.0.1:7110'), ('SenhaCertificadoOstrevan', 'lustrino');
