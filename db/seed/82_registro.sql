-- Demo data of the sale recording: an open sale of the demo operator, reservations on
-- seats 21 to 24 of the demo trip (line 1000, 2027-06-15 07:30), the demo agency's
-- voucher company, card-programme account and open cash movement, a passenger with CPF
-- and a normal and a blocked wallet, and the parameters the writers read. Ids 82000-82999.
-- Idempotent: reloading changes nothing.

INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('TipoBilheteNaoPontuaFidelidade', '05,09,17'),
  ('SeccNaoCobraRemarcacaoPass', '');

INSERT IGNORE INTO VRK.Venda (Id, Tipo, Confirmada, DataOperacao, DataRegistro, HoraRegistro, Seccionamento_Id,
                              Pessoa_Id_Vendedor, Usuarios_Id)
  VALUES (82001, 5, 0, '2026-12-01', '2026-12-01', '09:00:00', 1, 3001, 3002);

-- Reservations of the demo trip: valid "04", departed "04", a departed one held by an ALP
-- authorisation, and a "RESERVA"/"99999" one.
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Sentido, Saida, HorInic,
                                  Viagem, HorPart, Poltrona, CodEmb, Desemb, TipoBilh, SitBilh, Tarifa, NomePass)
  VALUES (82001, '00001', '00001', '       BPE', '    1', '0000082001', '1000', '1', '2027-06-15', '07:30:00',
          '2027-06-15', '07:00:00', '21', '0001', '0002', '04', 'N', 0, 'Reserva válida'),
         (82002, '00001', '00001', '       BPE', '    1', '0000082002', '1000', '1', '2027-06-15', '07:30:00',
          '2020-01-01', '07:00:00', '22', '0001', '0002', '04', 'N', 0, 'Reserva vencida'),
         (82003, '00001', '00001', '       BPE', '    1', '0000082003', '1000', '1', '2027-06-15', '07:30:00',
          '2020-01-01', '07:00:00', '23', '0001', '0002', '04', 'N', 0, 'Reserva ALP'),
         (82004, '00001', '00001', '   RESERVA', '99999', '0000082004', '1000', '1', '2027-06-15', '07:30:00',
          '2027-06-15', '07:00:00', '24', '0001', '0002', '01', 'N', 0, 'Reserva antiga');
INSERT IGNORE INTO VRK.ALPPassagemReserva (Id, MSGPA50_Id) VALUES (82001, 82003);

-- The demo agency issues its vouchers under the demo company.
INSERT IGNORE INTO VRK.SeccionamentoAgenciadora (Id, Seccionamento_Id, Pessoa_Id_Empresa) VALUES (82001, 1, 2201);

INSERT IGNORE INTO VRK.SeccionamentoCartaoKacard (Id, Seccionamento_Id, Ativo, CartaoNumero, Token)
  VALUES (82001, 1, 1, '************1234', 'demo-token');

INSERT IGNORE INTO VRK.MovimentoFinanceiro (Id, Seccionamento_Id, Usuario_Id, DataHoraAbertura)
  VALUES (82001, 1, 3002, '2026-12-01 08:00:00');

INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, EmailWeb) VALUES
  (82001, 'Passageira Demonstração', 'Passageira', 'Passageira@Exemplo.com'),
  (82002, 'Cliente Bloqueado', 'Bloqueado', NULL);
INSERT IGNORE INTO VRK.PessoaFisica (Id, Pessoa_Id, CPF) VALUES (82001, 82001, '52998224725');
INSERT IGNORE INTO VRK.CarteiraDigital (Id, Pessoa_Id) VALUES (82001, 82001), (82002, 82002);
INSERT IGNORE INTO VRK.CarteiraDigitalSituacao (Id, CarteiraDigital_Id, Usuario_Id, Situacao, Obs, Observacao) VALUES
  (82001, 82001, 3002, 'Normal', 'Demonstração', 'Demonstração'),
  (82002, 82002, 3002, 'Normal', 'Demonstração', 'Demonstração'),
  (82003, 82002, 3002, 'Bloqueado', 'Demonstração', 'Demonstração');
