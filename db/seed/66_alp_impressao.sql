-- Demo ALPs for the print packets (built on 64_alp.sql and 65_alp_atendimento.sql),
-- issued at 0001 by the demo agent for customer 64001:
--   66801 "Agência", confirmed and served: itinerary 0001 -> 0120 of two seats (80,00 and
--         5,00 boarding tax) issued as tickets 66801 and 66802 (the second through the
--         web agency 9999 as a BP-e, with 3,00 intermediation), and an itinerary between
--         the RavuvOdu stations 6501 and 6502 served outside (left out of the totals);
--         its counterpart at 0001 closes it, so `ReciboContraPartida` prints it;
--   66802 "Agência", confirmed and refunded in cash with the expense charged;
--   66803 "Televenda", confirmed, paid by a card transaction whose receipt is "A\B",
--         with a payment link.
-- Customer 64001 belongs to the company group of person 66801 (CNPJ 11.222.333/0001-81).
-- Ids 66801-66899. Idempotent.

INSERT IGNORE INTO VRK.Alp (Id, Tipo, Emissor, Informatizada, Numero, Idoso, DataOperacao, DataRegistro,
  HoraRegistro, Confirmada, Seccionamento_Id_AgenciaEmitente, Seccionamento_Id_AgenciaDestino,
  Pessoa_Id_AgenteEmitente, Pessoa_Id_Cliente, Pessoa_Nome_Destino, Pessoa_Docto_Destino, DataValidade,
  ValorDespesa, ValorDinheiro) VALUES
  (66801, 'Agência', NULL, 1, 66801, 0, '2026-11-25', '2026-11-25', '09:00:00', 1, 1, 1, 3001, 64001,
   'Beatriz Impressão', '11122233344', '2027-12-31', 2.00, 30.00),
  (66802, 'Agência', NULL, 1, 66802, 0, '2026-11-25', '2026-11-25', '09:30:00', 1, 1, 1, 3001, 64001,
   'Bruno Devolução', NULL, '2027-12-31', 2.00, 0.00),
  (66803, 'Televenda', NULL, 1, 66803, 0, '2026-11-25', '2026-11-25', '10:00:00', 1, 1, 1, 3001, 64001,
   'Bianca Televenda', NULL, '2027-12-31', 0.00, 0.00);

INSERT IGNORE INTO VRK.AlpPassagem (Id, Alp_Id, Quantidade, Seccionamento_Id_Origem, Seccionamento_Id_Destino,
  Viagem_Id, Tarifa, Seguro, TaxaEmbarque, IntermediacaoValor) VALUES
  (66801, 66801, 2, 1, 2203, 4001, 80.00, 0.00, 5.00, 0.00),
  (66802, 66801, 1, 65001, 65002, NULL, 40.00, 0.00, 0.00, NULL),
  (66803, 66802, 1, 1, 2203, 4001, 80.00, 0.00, 5.00, NULL),
  (66804, 66803, 1, 1, 2203, 4001, 80.00, 0.00, 5.00, NULL);
INSERT IGNORE INTO VRK.AlpPassagemRecurso (Id, AlpPassagem_Id, Seccionamento_Id_Embarque,
  Seccionamento_Id_Desembarque) VALUES
  (66801, 66801, 1, 2203), (66802, 66802, 65001, 65002), (66803, 66803, 1, 2203), (66804, 66804, 1, 2203);
INSERT IGNORE INTO VRK.AlpPassagemRavuvOdu (Id, ALPPassagem_Id) VALUES (66801, 66802);

INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Sentido, Saida, HorInic,
  Viagem, HorPart, Poltrona, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Agencia, Categ, TipoBilh, SitBilh, Tarifa,
  Seguro, TaxaEmb, Pedagio, Balsa, Venda, NomePass) VALUES
  (66801, '00001', '00001', '       BPE', '    1', '0000066801', '4000', '1', '2027-08-19', '08:00:00',
   '2027-08-19', '08:00:00', '30', '0001', '0120', '0001', '0120', '0001', '0001', '01', '03', 'N', 80.00, 0.00,
   5.00, 0.00, 0.00, '2026-11-26', 'Beatriz Impressão'),
  (66802, '00001', '00001', '       BPE', '    1', '0000066802', '4000', '1', '2027-08-19', '08:00:00',
   '2027-08-19', '08:00:00', '31', '0001', '0120', '0001', '0120', '9999', '9999', '01', '15', 'N', 80.00, 0.00,
   5.00, 0.00, 0.00, '2026-11-26', 'Bento Impressão');
INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, IntermediacaoValor) VALUES (66801, 66802, 3.00);
INSERT IGNORE INTO VRK.ALPPassagemEmitida (Id, ALPPassagem_Id, MSGPA50_Id) VALUES
  (66801, 66801, 66801), (66802, 66801, 66802);
INSERT IGNORE INTO VRK.Venda (Id, Confirmada) VALUES (66801, 1);
INSERT IGNORE INTO VRK.VendaItem (Id, Venda_Id, MSGPA50_Id) VALUES (66801, 66801, 66801), (66802, 66801, 66802);
INSERT IGNORE INTO VRK.VendaItemBPE (Id, Venda_Id, MSGPA50_Id) VALUES (66801, 66801, 66801), (66802, 66801, 66802);
INSERT IGNORE INTO VRK.AlpContraPartida (Id, Alp_Id, Pessoa_Id_AgenteEmitente, Seccionamento_Id_AgenciaEmitente,
  Informatizada, DataOperacao, DataRegistro, HoraRegistro, DataCaixa) VALUES
  (66801, 66801, 3001, 1, 1, '2026-11-26', '2026-11-26', '15:00:00', '2026-11-26');

INSERT IGNORE INTO VRK.AlpDevolucao (Id, Alp_Id, Situacao, DataCaixa, DataOperacao, DataRegistro, HoraRegistro,
  Usuario_Id, Obs, Pessoa_Id_AgenteEmitente, Seccionamento_Id_AgenciaEmitente, CobrarValorDespesa) VALUES
  (66801, 66802, 1, '2026-11-27', '2026-11-27', '2026-11-27', '11:00:00', 3002, 'Desistência', 3001, 1, 1);

INSERT IGNORE INTO VRK.AcertoTEF (Id, Descricao, DataRegistro, HoraRegistro, NSU, ALP_Id, Valor, TipoCartao,
  Comprovante) VALUES
  (66801, 'Crédito à vista', '2026-11-25', '10:05:00', '668001', 66803, 85.00, 1, 'A\B');
INSERT IGNORE INTO VRK.AlpAcertoTEF (Id, ALP_Id, AcertoTEF_Id) VALUES (66801, 66803, 66801);
INSERT IGNORE INTO VRK.AlpRecebimento (Id, ALP_Id, CodigoRecebimento, ComprovanteTEF) VALUES
  (66801, 66803, '668001', 'A\B');
INSERT IGNORE INTO VRK.AlpPagamentoLink (Id, Alp_Id, Link, LinkCurto, DataHoraCriacao, DataHoraExpiracao) VALUES
  (66801, 66803, 'https://pagamento.velumar.example/link/66803', 'https://l.velumar.example/66803',
   '2026-11-25 10:00:00', '2026-11-25 10:40:00');

INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Tipo) VALUES
  (66801, 'Grupo Empresarial Demonstração', 'Grupo Demonstração', 'Juridica');
INSERT IGNORE INTO VRK.PessoaJuridica (Id, Pessoa_Id, CNPJ) VALUES (66801, 66801, '11222333000181');
INSERT IGNORE INTO VRK.PessoaColigada (Id, Pessoa_Id, Pessoa_Id_Coligada) VALUES (66801, 64001, 66801);
