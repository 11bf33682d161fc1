-- Additional fares of a stretch of a line for a vehicle type in force on a date, in id
-- order (Id, Descricao, Valor); no row when there are none.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsTarifaAdicional_DS(
  IN pLinha VARCHAR(10), IN pOrigem VARCHAR(10), IN pDestino VARCHAR(10), IN pTipoVeiculo INT,
  IN pDataOperacao DATE)
BEGIN
  SELECT TarifaAdicional.Id, TarifaAdicional.Descricao, TarifaAdicional.Valor
    FROM TarifaAdicional
    JOIN Linha ON Linha.Id = TarifaAdicional.Linha_Id
    JOIN Seccionamento Emb ON Emb.Id = TarifaAdicional.Embarque_Id
    JOIN Seccionamento Des ON Des.Id = TarifaAdicional.Desembarque_Id
   WHERE Linha.Codigo = pLinha AND Emb.Codigo = pOrigem AND Des.Codigo = pDestino
     AND TarifaAdicional.TipoVeiculo_Id = pTipoVeiculo
     AND TarifaAdicional.DataInicial <= IFNULL(pDataOperacao, CURRENT_DATE)
   ORDER BY TarifaAdicional.Id;
END //
DELIMITER ;
