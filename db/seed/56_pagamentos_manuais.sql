-- Manual payments, links, anti-fraud, instalment plans and cash movements demo: the
-- outside services' settings on 127.0.0.1 (the payment link's are in 64_alp.sql), the
-- document kinds of the cash movements, two instalment plans of line 5600 at agency 5601
-- (parcel 70001's payment is in 70_encomendas.sql), a phone sale with two tickets on that line, and an open cash
-- movement of the operator at agency 5601 with a sold ticket, a refund and a TEF settlement.
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('AntifraudeTelevendaURL', 'http://127.0.0.1:9/antifraude'),
  ('TelefoniaCVVURLs', 'http://127.0.0.1:9');

INSERT IGNORE INTO VRK.DocumentoFinanceiro (Id, Descricao) VALUES
  (1, 'Passagem vendida'), (2, 'Passagem cancelada'), (3, 'Devolução de passagem'),
  (4, 'Substituição de passagem'), (5, 'Venda ALP'), (6, 'Contrapartida ALP'),
  (7, 'Remarcação'), (8, 'Passagem emitida de ALP'), (9, 'Acerto TEF'), (10, 'Excesso de bagagem');

INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES (56001, '5601', 'Agência Televenda Demo');
INSERT IGNORE INTO VRK.Linha (Id, Codigo, Pessoa_Id, SeccionamentoOrigem_Id, SeccionamentoDestino_Id)
  VALUES (56001, '5600', 2201, 56001, 1);

-- Plans of 6 instalments from 100,00 and of 10 from 300,00; the second has a validity
-- period through a frequency, open at its end.
INSERT IGNORE INTO VRK.Parcelamento (Id, Descricao, QtdParcelas, ValorMinimo, eVRK, Confirmado)
  VALUES (56001, 'Seis vezes', 6, 100.00, 1, 1), (56002, 'Dez vezes', 10, 300.00, 1, 1);
INSERT IGNORE INTO VRK.ParcelamentoSeccionamento (Id, Parcelamento_Id, Seccionamento_Id)
  VALUES (56001, 56001, 56001), (56002, 56002, 56001);
INSERT IGNORE INTO VRK.ParcelamentoLinha (Id, Parcelamento_Id, Linha_Id) VALUES (56001, 56001, 56001), (56002, 56002, 56001);
INSERT IGNORE INTO VRK.Frequencia (Id, Descricao, Segunda, Terca, Quarta, Quinta, Sexta, Sabado, Domingo, Feriado)
  VALUES (56001, 'Parcelamento demo', 1, 1, 1, 1, 1, 1, 1, 1);
INSERT IGNORE INTO VRK.Vigencia (Id, DataInicial, DataFinal) VALUES (56001, '2026-01-01', NULL);
INSERT IGNORE INTO VRK.FrequenciaVigencia (Id, Frequencia_Id, Vigencia_Id) VALUES (56001, 56001, 56001);
INSERT IGNORE INTO VRK.ParcelamentoFrequencia (Id, Parcelamento_Id, Frequencia_Id) VALUES (56001, 56002, 56001);

INSERT IGNORE INTO VRK.FormaPagamento (Id, Descricao, TipoJuros) VALUES (56001, 'Cartão de crédito', 'Composto');
INSERT IGNORE INTO VRK.FormaPagamentoCartaoCredito (Id, FormaPagamento_Id, QtdParcela, AcrescimoPorcentagem)
  VALUES (56001, 56001, 1, 0), (56002, 56001, 2, 2.5), (56003, 56001, 3, 4.0);

-- Phone sale 56001 (confirmed, paid by a credit card) with two tickets of line 5600.
INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Telefone2, EmailWeb)
  VALUES (56001, 'Tereza Televenda Demo', 'Tereza', '31988887777', 'tereza@exemplo.com');
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, Pessoa_Id_Cliente, DataRegistro, HoraRegistro,
    DataOperacao, Usuarios_Id, Sistema)
  VALUES (56001, 1, 'Televenda', 56001, 56001, '2026-12-01', '09:00:00', '2026-12-01', 3002, 'VRK');
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, CodOrig, CodDes, CodEmb, Desemb,
    Viagem, HorPart, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, TipoBilh, SitBilh, NomePass, NumDoc, OrgExp)
  VALUES (56001, '00001', '00001', '       BPE', '    1', '0000056001', '5600', '5601', '0001', '5601', '0001',
          '2026-12-20', '08:30:00', 150.00, 2.50, 5.00, 0, 0, '01', 'N', 'TEREZA DEMO', 'MG1234567', 'SSP'),
         (56002, '00001', '00001', '       BPE', '    1', '0000056002', '5600', '5601', '0001', '5601', '0001',
          '2026-12-20', '08:30:00', 150.00, 2.50, 5.00, 0, 0, '01', 'N', 'JOAO DEMO', 'MG7654321', 'SSP');
INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id) VALUES (56001, 56001, 56001), (56002, 56001, 56002);
INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor, DataHoraRegistro)
  VALUES (56001, 56001, 'Cartão de crédito', 315.00, '2026-12-01 09:00:00');
INSERT IGNORE INTO VRK.VendaPagamentoItem (Id, VendaPagamento_Id, Operacao, Operadora, QtdParcela, AutorizacaoCodigo,
    ComprovanteNSU, CartaoNumero, CartaoBandeira, DataHoraRegistro)
  VALUES (56001, 56001, 'Crédito', 'REDE', 3, 'A56001', '560001', '4111 11** **** ****', 'VISA', '2026-12-01 09:00:00');
INSERT IGNORE INTO VRK.VendaPagamentoLink (Id, Venda_Id, LinkCurto, Link, DataHoraCriacao, DataHoraExpiracao,
    CodigoEstabelecimento)
  VALUES (56001, 56001, 'https://pag.exemplo/l/56001', 'https://pag.exemplo/link/56001', '2026-12-01 12:00:00',
          '2026-12-01 12:30:00', 'EST-5601');

-- The operator's open cash movement at agency 5601: ticket 56001 sold, refund 54000 paid
-- back, TEF settlement 86001.
INSERT IGNORE INTO VRK.MovimentoFinanceiro (Id, Seccionamento_Id, Usuario_Id, Observacao, DataHoraAbertura)
  VALUES (56001, 56001, 3002, 'Caixa demo televenda', '2026-12-01 08:00:00');
INSERT IGNORE INTO VRK.MovimentoFinanceiroItem (Id, MovimentoFinanceiro_Id, DocumentoFinanceiro_Id,
    DocumentoFinanceiro_Documento_Id, ValorEntrada, ValorSaida)
  VALUES (56001, 56001, 1, 56001, 157.50, NULL), (56002, 56001, 3, 54000, NULL, 90.00),
         (56003, 56001, 9, 86001, 100.00, NULL);
