-- Ticket look-ups: a refunded ticket of the demo form product EST62 (number 95) with two
-- history lines, its confirmed refund slip and an agency discount and a discount item.
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, TipoBilh, SitBilh, Tarifa, Venda, Hora,
                                  CodAgExt, NomePass, Sentido, CodOrig, CodDes) VALUES
  (63501, '00001', '     EST62', '   62', '0000000095', '01', 'D', 75.00, '2026-02-02', '09:00:00', '0001',
   'Passageiro Devolução', '1', '0001', '0045');
INSERT IGNORE INTO DaROD.MSATA63 (Id, cCodigo, cMod, cSerie, cBilhet, cOrdem, mOp) VALUES
  (63501, '00001', '     EST62', '   62', '0000000095', '01', 'Vendida na agência 0001 em 02/02/2026'),
  (63502, '00001', '     EST62', '   62', '0000000095', '02', 'Devolvida na agência 0001 em 03/02/2026');
INSERT IGNORE INTO DaROD.DevolvePassagem (Id, Guia, DataDevolucao, Confirmada, Passageiro, Endereco, Bairro,
                                          Localidade, UF, RG, OrgExp, Telefone, Operador, Agencia) VALUES
  (63501, '63501', '2026-02-03', 1, 'Passageiro Devolução', 'Rua Um, 100', 'Centro', 'Campinas', 'SP',
   '123456789', 'SSP', '1933334444', '0001', '0001');
INSERT IGNORE INTO DaROD.DevolvePassagemItem (Id, DevolvePassagem_Id, Empresa, Modelo, Serie, Bilhete) VALUES
  (63501, 63501, '00001', 'EST62', '62', '0000000095');
INSERT IGNORE INTO DaROD.DescontoAgencia (Id, Empresa, Modelo, Serie, Bilhete, Valor, TipoDesconto, NumeroRecibo,
                                          Agencia, Funcionario, DataGravou, HoraGravou) VALUES
  (63501, '00001', '     EST62', '   62', '0000000095', 5.00, 1, 63501, '0001', '0001', '2026-02-02', '09:00:00');
INSERT IGNORE INTO DaROD.Desconto (Id, Agencia, DataGravacao, HoraGravacao) VALUES
  (63501, '0001', '2026-02-02', '09:00:00');
INSERT IGNORE INTO DaROD.DescontoItem (Id, Desconto_Id, Empresa, Modelo, Serie, Bilhete, Tipo, ValorDesconto) VALUES
  (63501, 63501, '00001', '     EST62', '   62', '0000000095', 'Recurso', 2.50);
