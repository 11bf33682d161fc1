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

-- A cancelled ticket of the same product (number 96) with a history line, and the
-- confirmed cancellation write-off of its form (confirmed by the demo operator), so
-- BuscarHistorico with situation "Cancelada" ends with the write-off block.
INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, TipoBilh, SitBilh, Tarifa, Venda, Hora,
                                  CodAgExt, NomePass, Sentido, CodOrig, CodDes) VALUES
  (63502, '00001', '     EST62', '   62', '0000000096', '01', 'C', 75.00, '2026-02-04', '09:30:00', '0001',
   'Passageiro Cancelamento', '1', '0001', '0045');
INSERT IGNORE INTO DaROD.MSATA63 (Id, cCodigo, cMod, cSerie, cBilhet, cOrdem, mOp) VALUES
  (63503, '00001', '     EST62', '   62', '0000000096', '01', 'Vendida na agência 0001 em 04/02/2026');
INSERT IGNORE INTO VRK.BaixaEstoque (Id, Seccionamento_Id, DataBaixa, HoraBaixa, Confirmada, Obs, Motivo) VALUES
  (63501, 1, '2026-02-04', '11:00:00', 1, 'Cancelada a pedido do passageiro', 'Cancelamento');
INSERT IGNORE INTO VRK.BaixaEstoqueItem (Id, BaixaEstoque_Id, Produto_Id, NumeroInicial, NumeroFinal) VALUES
  (63501, 63501, 62501, 96, 96);
INSERT IGNORE INTO Historico.Historico (Id, Operacao, Entidade, Chave, Atributo, Valor, DataOperacao, HoraOperacao,
                                        Usuario) VALUES
  (63501, 'Alteração', 'BaixaEstoque', 63501, 'Confirmada', '1', '2026-02-04', '11:00:00', 3002);
