-- Demo data of boarding, the boarding fee and the pending payments (ids 89000-89999).
-- Idempotent.
--   fees of company 00001 at the town of agency 0001 (IBGE 3550308), regulator ANTT:
--     89001 up to 100 km, its only credit marked used (the cheaper fee used up);
--     89002 up to 500 km, two unused credits; 89003 a free-pass fee (fare type 89002);
--   stock batch 89001 of agency 0001, confirmed, QR code: tickets "EMB-QR-89001/2";
--   turnstile agency 8901 (installation "ANTT-CWB-8901") for company 00001, code 37;
--   boarding list 89001 of agency 0001, open, held by user 3002: adult 89011 with child
--     89012 (link type 2), passenger 89013 with insurance voucher 89014 (type 11) and the
--     cashback of 89011;
--   boarded sale 89001: voucher 89021 paid 50.00 in cash and 30.00 by card, agency 0001
--     (card account 82001);
--   sale 89002 of user 3002 at 0001 with a pending POS card (89001) and cheque (89001);
--   web sale 89003 of client 3101: ticket 89031 of type "15" sold 2026-03-02, payment 89031
--     pending.

-- ---- Boarding fee ----
INSERT IGNORE INTO Embarque_Eletronico.tipo_tarifa (id, nome, gratuidade)
  VALUES (89001, 'Taxa de embarque', 0), (89002, 'Taxa de embarque gratuidade', 1);
INSERT IGNORE INTO Embarque_Eletronico.taxa (id, empresa, localidade, km, orgao_regulador, id_tipo_tarifa)
  VALUES (89001, '01', '3550308', 100, 'ANTT', 89001),
         (89002, '01', '3550308', 500, 'ANTT', 89001),
         (89003, '01', '3550308', 500, 'ANTT', 89002);
INSERT IGNORE INTO Embarque_Eletronico.lote (id, id_taxa) VALUES (89001, 89001), (89002, 89002), (89003, 89003);
INSERT IGNORE INTO Embarque_Eletronico.bilhete (id, id_lote, numero, usado)
  VALUES (89001, 89001, 'TX0001000089001', 1),
         (89002, 89002, 'TX0001000089002', 0),
         (89003, 89002, 'TX0001000089003', 0),
         (89004, 89003, 'TX0001000089004', 0);

INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Sentido, Saida, HorInic,
    HorPart, Categ, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa,
    TipoBilh, SitBilh, NomePass, Venda)
  VALUES
  (89001, '00001', '00001', '       BPE', '    1', '0000089001', '4000', '1', '2027-07-20', '20:00:00', '20:00:00',
   '01', '01', '0001', '0120', '0001', '0120', '0001', 80.00, 0, 4.50, 0, 0, '01', 'N', 'RITA EMBARQUE', '2026-03-02'),
  (89011, '00001', '00001', '       BPE', '    1', '0000089011', '4000', '1', '2027-07-20', '20:00:00', '20:00:00',
   '01', NULL, '0001', '0120', '0001', '0120', '0001', 80.00, 0, 4.50, 0, 0, '01', 'N', 'PAULO EMBARQUE', '2026-03-02'),
  (89012, '00001', '00001', '       BPE', '    1', '0000089012', '4000', '1', '2027-07-20', '20:00:00', '20:00:00',
   '01', NULL, '0001', '0120', '0001', '0120', '0001', 0.00, 0, 0, 0, 0, '08', 'N', 'LIA EMBARQUE', '2026-03-02'),
  (89013, '00001', '00001', '       BPE', '    1', '0000089013', '4000', '1', '2027-07-20', '20:00:00', '20:00:00',
   '01', '05', '0001', '0120', '0001', '0120', '0001', 80.00, 0, 4.50, 0, 0, '01', 'N', 'JOSE EMBARQUE', '2026-03-02'),
  (89014, '00001', '00001', '   VOUCHER', '    1', '0000089014', '4000', '1', '2027-07-20', '20:00:00', '20:00:00',
   '01', NULL, '0001', '0120', '0001', '0120', '0001', 7.90, 0, 0, 0, 0, '27', 'N', 'JOSE EMBARQUE', '2026-03-02'),
  (89021, '00001', '00001', '   VOUCHER', '    1', '0000089021', '4000', '1', '2027-07-20', '20:00:00', '20:00:00',
   '01', '12', '0001', '0120', '0001', '0120', '0001', 80.00, 0, 0, 0, 0, '01', 'N', 'ANA EMBARCADA', '2026-03-02'),
  (89031, '00001', '00001', '       BPE', '    1', '0000089031', '4000', '1', '2027-07-20', '20:00:00', '20:00:00',
   '01', '14', '0001', '0120', '0001', '0120', '0001', 80.00, 0, 0, 0, 0, '15', 'N', 'MARIA WEB', '2026-03-02');

-- ---- Stock boarding tickets and the turnstile agency ----
INSERT IGNORE INTO VRK.TicketEmbarque (Id, TipoImpressao, Seccionamento_Id_Embarque, Confirmado)
  VALUES (89001, 1, 1, 1);
INSERT IGNORE INTO VRK.TicketEmbarqueEstoque (Id, TicketEmbarque_Id, Ticket, Numero, Passagem_Id)
  VALUES (89001, 89001, 'EMB-QR-89001', 1, NULL), (89002, 89001, 'EMB-QR-89002', 2, NULL);

INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, Localidade_Id, CodigoInstalacaoANTT)
  VALUES (8901, '8901', 'Terminal Catraca Demonstração', 2201, 'ANTT-CWB-8901');
INSERT IGNORE INTO VRK.PessoaEmpresaCatracaCuritiba (Id, PessoaEmpresa_Id, CatracaEmpresaCodigo, Ativo)
  VALUES (89001, 2201, 37, 1);

-- ---- Boarding list ----
INSERT IGNORE INTO VRK.Embarque (Id, Agencia_Id, Seccionamento_Id, UsuarioAbertura_Id, DataHoraAbertura)
  VALUES (89001, 1, 1, 3002, '2027-07-20 19:30:00');
INSERT IGNORE INTO VRK.EmbarqueSituacao (Id, Embarque_Id, Situacao, Usuario_Id)
  VALUES (89001, 89001, 'Em andamento', 3002);
INSERT IGNORE INTO VRK.PassagemVinculo (Id, Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo)
  VALUES (89001, 89011, 89012, 2), (89002, 89013, 89014, 11);
INSERT IGNORE INTO VRK.SeguroViagemPassagem (Id, SeguroViagemCertificado_Id, Passagem_Id) VALUES (89001, 89001, 89014);
INSERT IGNORE INTO VRK.CarteiraDigitalItemCashback (Id, CarteiraDigitalItem_Id, Passagem_Id, Ativo)
  VALUES (89001, 89001, 89011, 0);

-- ---- Boarded sale ----
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, Pessoa_Id_Cliente, DataOperacao, DataRegistro,
    HoraRegistro, Usuarios_Id, Sistema)
  VALUES (89001, 1, 'Cobrador', 1, NULL, '2026-03-02', '2026-03-02', '10:00:00', 3002, 'VRK'),
         (89002, 0, 'Venda', 1, NULL, '2026-03-02', '2026-03-02', '10:10:00', 3002, 'VRK'),
         (89003, 0, 'Televenda', 1, 3101, '2026-03-02', '2026-03-02', '10:20:00', 3002, 'VRK');
INSERT IGNORE INTO Embarcado.Passagem (Id, MSGPA50_Id, Venda_Id) VALUES (89001, 89021, 89001);
INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id) VALUES (89021, 89001, 89021), (89031, 89003, 89031);
INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor, DataHoraRegistro)
  VALUES (89001, 89001, 'Dinheiro', 50.00, '2026-03-02 10:00:00'),
         (89002, 89001, 'Cartão de crédito', 30.00, '2026-03-02 10:00:00'),
         (89031, 89003, 'Pagamento por link', 80.00, '2026-03-02 10:20:00');
INSERT IGNORE INTO VRK.VendaPagamentoSituacao (Id, VendaPagamento_Id, Situacao) VALUES (89031, 89031, 'Pendente');

-- ---- Pending POS card and cheque ----
INSERT IGNORE INTO VRK.CartaoPOS (Id, DataHoraRegistro, Valor, NumeroAutorizacao)
  VALUES (89001, '2026-03-02 10:10:00', 40.00, 'AUT89001');
INSERT IGNORE INTO VRK.VendaCartaoPOS (Id, CartaoPOS_Id, PlanoAcerto_Id, Venda_Id) VALUES (89001, 89001, 89001, 89002);
INSERT IGNORE INTO VRK.Cheque (Id, DataHoraRegistro, Valor, NumeroCheque)
  VALUES (89001, '2026-03-02 10:10:00', 60.00, '000123');
INSERT IGNORE INTO VRK.VendaCheque (Id, Cheque_Id, PlanoAcerto_Id, Venda_Id) VALUES (89001, 89001, 89002, 89002);

-- ---- Parameters ----
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('HabilitarQRCodeCatracaCuritiba', 'S'),
  ('ListaCodigoInstalacaoANTTCatracaCuritiba', 'ANTT-CWB-8901'),
  ('EmiteEmbarqueEletronicoGratuidades', 'N'),
  ('EmbarqueEletronicoGratuidades', '05,06,08,09'),
  ('HabilitarCatracaEletronicaEmitente', 'N'),
  ('TaxaVirtualTipoAmbiente', '1'),
  ('APIEmbarqueVirtualProducaoUrl', 'http://127.0.0.1:9/embarque/'),
  ('APIEmbarqueVirtualHomolocacaoUrl', ''),
  ('TaxaVirtualAutorizador', 'demo-autorizador');
