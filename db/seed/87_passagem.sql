-- Ticket issue demo data: a substitution exemption that waives the fine and the stretch,
-- and an authorised substitution of demo ticket 4001. Ids from 87000.
INSERT IGNORE INTO VRK.SubstituicaoIsencao (Id, Descricao, eMulta, eDiferenca, eTrecho) VALUES
  (87001, 'Isenção de multa e trecho', 1, 0, 1);
INSERT IGNORE INTO VRK.AutorizacaoSubstituicao (Id, Passagem_Id) VALUES (87001, 4001);

-- Company contracts. 87001: a requisition contract of 1.000,00 for the demo company with a
-- 10 % discount on the invoice, two states (SP, MG) and two itineraries; one numbered ALP
-- of 300,00 (2 x 150,00) and loose requisition items of 100,00 were bought under it, so
-- its balance is 640,00. 87003: a requisition contract only agency 0045 may use. 87002:
-- a discount contract of the demo customer, also only for agency 0045.
INSERT IGNORE INTO VRK.Contrato (Id, Numero, Pessoa_Id_Cliente, TipoContrato, StatusContrato, ValidoAte,
  Complemento, CupomDesctoUnico, TotalContrato, TipoAcrescimo, Acrescimo, TipoDesconto, Desconto,
  AssumeRegraDescto) VALUES
  (87001, 87001, 6002, 'Passagem Requisitada', 'Aprovado', NULL, 'Contrato de demonstração', 0, 1000.00,
   NULL, 0, 'Fatura', 10, 0),
  (87002, 87002, 6001, 'Cliente com desconto', 'Aprovado', NULL, 'Desconto de demonstração', 1, 0,
   NULL, 0, 'Passagem', 5, 1),
  (87003, 87003, 6002, 'Passagem Requisitada', 'Aprovado', NULL, 'Contrato só de Campinas', 0, 0,
   NULL, 0, NULL, 0, 0);
INSERT IGNORE INTO VRK.ContratoSeccionamento (Id, Contrato_Id, Seccionamento_Id) VALUES
  (87001, 87002, 2202), (87002, 87003, 2202);
INSERT IGNORE INTO VRK.PassagemRequisitadaUF (Id, Contrato_Id, UF_Id) VALUES
  (87001, 87001, 2201), (87002, 87001, 2202);
INSERT IGNORE INTO VRK.PassagemRequisitadaItinerario (Id, Contrato_Id, Seccionamento_Id_Origem,
  Seccionamento_Id_Destino, TipoVeiculo_Id, Quantidade, Valor, Parcial) VALUES
  (87001, 87001, 1, 2203, 3101, 10, 140.00, 0),
  (87002, 87001, 2202, 2203, 3101, 0, 90.00, 0);
INSERT IGNORE INTO VRK.Requisicao (Id, Contrato_Id, NumeroManual, Confirmada) VALUES
  (87001, 87001, 'REQ-87001', 1), (87002, 87001, 'REQ-87002', 1);
INSERT IGNORE INTO VRK.RequisicaoItem (Id, Requisicao_Id, Valor, Quantidade) VALUES (87001, 87002, 50.00, 2);
INSERT IGNORE INTO VRK.Alp (Id, Tipo, Requisicao_Id, Confirmada, Numero) VALUES
  (87001, 'Requisitada', 87001, 1, 87001);
INSERT IGNORE INTO VRK.ALPPassagem (Id, ALP_Id, Seccionamento_Id_Origem, Seccionamento_Id_Destino, Quantidade,
  Tarifa, Seguro, TaxaEmbarque) VALUES (87001, 87001, 1, 2203, 2, 140.00, 5.00, 5.00);
INSERT IGNORE INTO VRK.AlpRequisicao (Id, AlpPassagem_Id, Requisicao_Id, RequisitadaItinerario_Id) VALUES
  (87001, 87001, 87001, 87001);

-- A travel-insurance certificate (number 870001) on the voucher 87001 of ticket 87002.
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodOrig, CodDes, CodEmb, Desemb,
  Poltrona, TipoBilh, SitBilh, Tarifa, NomePass) VALUES
  (87001, '00001', '00001', '   VOUCHER', '    1', '0000087001', '0001', '0120', '0001', '0120', NULL, '27', 'N',
   3.50, 'Passageiro Seguro'),
  (87002, '00001', '00001', '       BPE', '    1', '0000087002', '0001', '0120', '0001', '0120', '12', '01', 'N',
   120.00, 'Passageiro Seguro'),
  (87003, '00001', '00001', '       BPE', '    1', '0000087003', '0001', '0120', '0001', '0120', '14', '15', 'N',
   120.00, 'Passageira Web');
INSERT IGNORE INTO VRK.PassagemVinculo (Id, Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES
  (87001, 87002, 87001, 11);
INSERT IGNORE INTO VRK.SeguroViagemCertificado (Id, EmpresaCodigo, Numero, Serie, Certificado, NumeroSorte) VALUES
  (87001, '00001', '870001', '1', 870001, '04321');
INSERT IGNORE INTO VRK.SeguroViagemPassagem (Id, SeguroViagemCertificado_Id, Passagem_Id, ValorReferencia,
  KmReferencia, CanalVenda) VALUES (87001, 87001, 87001, 3.50, 250.00, 'Guiche');

-- Ticket 87003 was issued for an internet ALP: the web platform owns its passenger.
INSERT IGNORE INTO VRK.Alp (Id, Tipo, Confirmada) VALUES (87002, 'INTERNET', 1);
INSERT IGNORE INTO VRK.ALPPassagem (Id, ALP_Id, Seccionamento_Id_Origem, Seccionamento_Id_Destino, Quantidade)
  VALUES (87002, 87002, 1, 2203, 1);
INSERT IGNORE INTO VRK.ALPPassagemEmitida (Id, ALPPassagem_Id, MSGPA50_Id) VALUES (87001, 87002, 87003);

-- Agency 0120 issues a voucher instead of a ticket for departures more than two hours away.
UPDATE VRK.Seccionamento SET TempoEmissaoVoucher = 120 WHERE Id = 2203 AND TempoEmissaoVoucher IS NULL;

-- Cash is handed back at the counter: a cash payment needs no reimbursement account.
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('TipoSituacaoDevolucaoDinheiro', 'Devolução');

-- Ticket types for sale in 2027 (10 % and 15 % off): D1 on working days, never on
-- holidays, with age bands 0-11 (50 %) and 60-200 (40 %); D2 on weekends and on holidays;
-- D3 may not be transferred to another passenger.
INSERT IGNORE INTO VRK.TipoBilhete (Id, Codigo, Descricao, Classificacao, Intransferivel) VALUES
  (87010, 'D1', 'Promoção dias úteis', 'Promocional', 0),
  (87011, 'D2', 'Promoção fim de semana e feriados', 'Promocional', 0),
  (87012, 'D3', 'Passe intransferível de demonstração', 'Normal', 1);
INSERT IGNORE INTO VRK.Vigencia (Id, DataInicial, DataFinal) VALUES (87001, '2027-01-01', '2027-12-31');
INSERT IGNORE INTO VRK.Frequencia (Id, Descricao, Segunda, Terca, Quarta, Quinta, Sexta, Sabado, Domingo, Feriado)
  VALUES (87001, 'Dias úteis', 1, 1, 1, 1, 1, 0, 0, 'Excluir'),
         (87002, 'Fim de semana e feriados', 0, 0, 0, 0, 0, 1, 1, 'Incluir');
INSERT IGNORE INTO VRK.FrequenciaVigencia (Id, Frequencia_Id, Vigencia_Id) VALUES (87001, 87001, 87001),
  (87002, 87002, 87001);
INSERT IGNORE INTO VRK.VendaBilhete (Id, TipoBilhete_Codigo, TipoBilhete_Id, Confirmado, MenuVendaTipo,
  DescontoTipo, DescontoValor, PermitirDescontoFaixaEtaria) VALUES
  (87010, 'D1', 87010, 1, 'Menu como item individual', 0, 10, 1),
  (87011, 'D2', 87011, 1, 'Menu como item individual', 0, 15, 0);
INSERT IGNORE INTO VRK.VendaBilheteFrequencia (Id, VendaBilhete_Id, Frequencia_Id) VALUES (87010, 87010, 87001),
  (87011, 87011, 87002);
INSERT IGNORE INTO VRK.VendaBilheteDescontoFaixaEtaria (Id, VendaBilhete_Id, IdadeInicial, IdadeFinal, Percentagem)
  VALUES (87001, 87010, 0, 11, 50), (87002, 87010, 60, 200, 40);

-- A reservation holding seat 01 of the 20:00 outbound of line 4000 on 2027-07-27 until
-- the departure: a ticket on that seat overwrites it only with PodeSobreporReserva.
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Sentido, Saida, HorInic,
  Viagem, HorPart, TipoBilh, SitBilh, Poltrona, CodAgExt, CodOrig, CodDes, CodEmb, Desemb, NomePass) VALUES
  (87004, '00001', '00001', '   RESERVA', '  001', '0000087004', '4000', '1', '2027-07-27', '20:00:00',
   '2027-07-27', '20:00:00', '04', 'N', '01', '0001', '0001', '0120', '0001', '0120', 'Reserva de demonstração');
