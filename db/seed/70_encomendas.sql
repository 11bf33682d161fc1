-- Demo data of the parcels on line 4000 of the schedules' demo (trip 4001 of 2027-06-15,
-- agencies 0001, 0045 and 0120): distance bands of 100 and 200 km, a promotion stored
-- from Varginha (0200) to Campinas (0045) and an inactive one, a sender with a 10 %
-- standing discount, a confirmed authorised discount (code 70001) for another sender on
-- 0001 -> 0120, and parcels: 70001 with legs of 60 and 50 km, 70002 released ("Saída"),
-- 70003 picked up, 70004 returned; packaging models. Ids from 70001. Idempotent.

-- Kilometres the stand-in Func_LinhaKmTotal answers for line 4000.
INSERT IGNORE INTO VRK.LinhaKmTrecho (Id, Linha_Codigo, Seccionamento_Codigo_Inicial, Seccionamento_Codigo_Final, Km) VALUES
  (70001, '4000', '0001', '0045', 60), (70002, '4000', '0045', '0120', 50), (70003, '4000', '0001', '0120', 110),
  (70004, '4000', '0120', '0200', 120), (70005, '4000', '0045', '0200', 170);
INSERT IGNORE INTO VRK.ItinerarioLinha (Id, Linha_Id, SeccionamentoInicial_Id, SeccionamentoFinal_Id) VALUES
  (70001, 4001, 1, 2202), (70002, 4001, 2202, 2203);
INSERT IGNORE INTO VRK.KmPisoTrecho (Id, ItinerarioLinha_Id, Km) VALUES (70001, 70001, 60), (70002, 70002, 50);

INSERT IGNORE INTO VRK.EncomendaTarifa (Id, Km, Valor) VALUES (70001, 100, 25.55), (70002, 200, 40.00);
INSERT IGNORE INTO VRK.EncomendaTarifaPromocional (Id, Seccionamento_Id_Inicial, Seccionamento_Id_Final, Valor, Ativo) VALUES
  (70001, 4001, 2202, 19.90, 1), (70002, 1, 4001, 9.90, 0);

INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Telefone1, Tipo, eCliente) VALUES
  (70001, 'Rita Remetente', 'Rita', '1134340001', 'Fisica', 1),
  (70002, 'Sérgio Remetente', 'Sérgio', '1134340002', 'Fisica', 1),
  (70003, 'Tânia Destinatária', 'Tânia', '1134340003', 'Fisica', 1);
INSERT IGNORE INTO VRK.PessoaFisica (Id, Pessoa_Id, CPF) VALUES
  (70001, 70001, '529.982.247-25'), (70002, 70002, '153.509.460-56'), (70003, 70003, '748.318.090-03');
INSERT IGNORE INTO VRK.EncomendaClienteDesconto (Id, Pessoa_Id, Percentual) VALUES (70001, 70001, 10);
INSERT IGNORE INTO VRK.EncomendaDescontoAutorizado (Id, Percentual, Pessoa_Id_Cliente, Seccionamento_Id_Inicial, Seccionamento_Id_Final, Confirmada) VALUES
  (70001, 15, 70002, 1, 2203, 1);

-- Parcels issued at 0001 by the demo operator (person 3001).
INSERT IGNORE INTO VRK.Encomenda (Id, DataRegistro, HoraRegistro, Seccionamento_Id_AgenciaEmitente, Pessoa_Id_AgenteEmitente,
    Pessoa_Id_Remetente, Pessoa_Id_Destinatario, Pessoa_Docto_Destinatario, Pessoa_Nome_Destinatario,
    Pessoa_Telefone_Destinatario, Confirmada, FormaPagamento, Objeto, ValorDeclarado, ValorTarifa, Cortesia, Obs) VALUES
  (70001, '2027-06-14', '09:00:00', 1, 3001, 70001, 70003, NULL, NULL, NULL, 1, 'Dinheiro', 'Documentos', 100, 36, 0, NULL),
  (70002, '2027-06-14', '09:10:00', 1, 3001, 70001, NULL, '123456', 'Ugo Livre', '1134349999', 1, 'Dinheiro', 'Caixa', 50, 22.995, 0, NULL),
  (70003, '2027-06-14', '09:20:00', 1, 3001, 70002, NULL, '654321', 'Vera Livre', NULL, 1, 'Dinheiro', 'Envelope', 0, 40, 0, NULL),
  (70004, '2027-06-14', '09:30:00', 1, 3001, 70002, 70003, NULL, NULL, NULL, 1, 'Dinheiro', 'Sacola', 0, 40, 0, 'Devolvida');
INSERT IGNORE INTO VRK.EncomendaExpedicao (Id, Encomenda_Id, Viagem_Id, Seccionamento_Id_Inicial, Seccionamento_Id_Final) VALUES
  (70001, 70001, 4001, 1, 2202), (70002, 70001, 4001, 2202, 2203),
  (70003, 70002, 4001, 1, 2203), (70004, 70003, 4001, 1, 2203), (70005, 70004, 4001, 1, 2203);
INSERT IGNORE INTO VRK.EncomendaMovimento (Id, Encomenda_Id, Seccionamento_id, Tipo) VALUES
  (70001, 70002, 1, 'Saída'), (70002, 70003, 2203, 'Entrada');
INSERT IGNORE INTO VRK.EncomendaRetirada (Id, Encomenda_Id, DataRegistro, HoraRegistro, Usuario_Id) VALUES
  (70001, 70003, '2027-06-15', '15:00:00', 3002);
INSERT IGNORE INTO VRK.EncomendaDevolucao (Id, Encomenda_Id, Pessoa_Id_AgenteEmitente, DataRegistro, HoraRegistro, Motivo) VALUES
  (70001, 70004, 3001, '2027-06-14', '11:00:00', 'Desistência do remetente');
INSERT IGNORE INTO VRK.EncomendaPagamento (Id, Encomenda_Id, Tipo, Valor) VALUES (70001, 70001, 'Dinheiro', 36);

INSERT IGNORE INTO VRK.EncomendaEmbalagem (Id, Modelo, Descricao, Valor, Ativo) VALUES
  (70001, 'Caixa P', 'Caixa de papelão 20x20x20', 4.50, 1), (70002, 'Caixa M', 'Caixa de papelão 40x30x30', 7.00, 1),
  (70003, 'Envelope', 'Envelope plástico', 1.50, 0);
