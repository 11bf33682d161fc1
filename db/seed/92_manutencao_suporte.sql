-- Demo data of the support screen: the BP-e states with their names (contingency off), the
-- reservation series a web ticket issued from an ALP goes back to, a web ticket of
-- November 2019 and an internet ticket without a sale, a pending sale and a TEF code to
-- correct. Idempotent: reloading changes nothing.

INSERT IGNORE INTO BPe.UF (Id, Sigla, CodigoIBGE, Nome) VALUES (92001, 'AC', 12, 'Acre'), (92002, 'RO', 11, 'Rondônia');
INSERT IGNORE INTO BPe.WebService (Id, UF_CodigoIBGE, ContingenciaManual) VALUES (92002, 11, 0);

INSERT IGNORE INTO VRK.SerieBilheteContador (Id, Agencia, Empresa, Modelo, Serie, UltimoBilhete)
  VALUES (92001, '9998', '00001', 'RESERVA', '92', 0);

INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Sentido, Saida, HorInic,
  Viagem, HorPart, Venda, Hora, TipoBilh, SitBilh, Poltrona, CodAgExt, Agencia, CodOrig, CodDes, CodEmb, Desemb,
  NomePass) VALUES
  (92001, '00001', '00001', '       BPE', '    1', '0000092001', '0001', 'I', '2019-12-02', '08:00:00', '2019-12-02',
   '08:00:00', '2019-11-20', '10:15:00', '15', 'N', '07', '9998', '9998', '0001', '0120', '0001', '0120',
   'Passageiro Web Novembro'),
  (92002, '00001', '00001', '       BPE', '    1', '0000092002', '0001', 'I', '2027-12-02', '08:00:00', '2027-12-02',
   '08:00:00', '2027-11-20', '11:30:00', '15', 'N', '08', '9998', '9998', '0001', '0120', '0001', '0120',
   'Passageiro Internet Sem Venda');

-- The pending sale and its TEF settlement belong to the web agency and a closed cash, so no
-- counter screen lists them.
INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro)
  VALUES (92001, 0, 'Venda', NULL, '2027-11-20');
INSERT IGNORE INTO VRK.AcertoTEF (Id, Descricao, Venda_Id, Valor, CodigoAutorizacao, QtdParcela, TipoCartao,
    TipoTransacao, Agencia, DataRegistro, DataCaixa)
  VALUES (92001, 'VISA CREDITO', 92001, 45, 'T92001', 1, 1, 'VENDA', '9998', '2027-11-20', '2027-11-20');
